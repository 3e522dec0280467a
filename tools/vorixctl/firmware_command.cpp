/*
 * Sends a firmware image to the intercom, or with --check only tells whether the image would be
 * accepted. The options and the image are examined before the user is asked, and the user is asked
 * before the path is opened. Two event loops follow: the first waits for a status reply, the
 * second runs until the upgrade reports its end. The callbacks leave their results in local
 * variables, from which the final line and the exit status are made.
 */
#include "firmware_command.h"

#include "command_support.h"
#include "comm_log.h"
#include "configurator.h"
#include "device_connection.h"
#include "firmware_upgrade.h"
#include "hex_loader.h"
#include "program_folder.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

namespace {

// The status reply tells whether the older firmware wants "F" before "x"; it comes within one
// exchange time-out.
constexpr qint64 kStatusWaitMs = CommController::kExchangeTimeoutMs + 1000;

const TextKey kFileError = HexFile::kFileErrorText;

// The last line on stdout is what the window shows; the image and the question refused send nothing.
int refuse(Console &io, const QString &text)
{
    io.out << oneLine(text).simplified() << Qt::endl;
    return Exit::kUsage;
}

} // namespace

int runFirmware(const Arguments &args, Console &io)
{
    if (args.positionals.size() != 1)
        return usageError(io, QStringLiteral("name the HEX file: vorixctl firmware FILE.hex"));
    // Stays empty without --method, which leaves the choice to the model's template further down.
    std::optional<FirmwareMethod> method;
    if (args.hasValue("method")) {
        const QString m = args.value("method");
        if (m == QLatin1String("bootloader"))
            method = FirmwareMethod::Bootloader;
        else if (m == QLatin1String("handshake"))
            method = FirmwareMethod::Handshake;
        else
            return usageError(io, QStringLiteral("--method takes bootloader or handshake"));
    }
    const bool checkOnly = args.has("check");
    const int paths = int(args.hasValue("port")) + int(args.has("usb")) + int(args.has("demo"));
    // A check needs no intercom, so the number of paths named does not matter then.
    if (!checkOnly && paths != 1)
        return usageError(io, QStringLiteral("name the intercom with one of --port DEVICE, --usb or --demo, or give --check"));

    Configurator program(args.hasValue("folder") ? args.value("folder") : ProgramFolder::resolve(QStringLiteral("VorixSet")));
    if (Status s = program.open(); !s)
        return usageError(io, s.error());
    program.setMessageSink([](const QString &, const QString &, MessageIcon) {});
    if (const std::optional<QString> refused = applyModelOption(args, program))
        return usageError(io, *refused);
    program.loadModelDefaults();
    program.applyTemplate();
    // This is what the defaults and the template were loaded for: it picks the method when none
    // was given, shapes the question to the user and is passed on to the upgrade.
    const bool chipSet = program.settings().templateState().chipSet;
    if (!method)
        method = FirmwareUpgrade::methodFor(chipSet);
    const auto texts = [&program](const TextKey &k) { return program.texts().resolve(k); };

    const QString path = args.positionals.first();
    const std::optional<HexImage> image = LoadHexFile(path);
    if (!image)
        return refuse(io, texts(kFileError));

    if (checkOnly) {
        // Both methods are tried so that both counts can be printed, but only the chosen one
        // decides. An image that fails as packets still passes the check when the method is
        // Bootloader.
        const FirmwareUpgrade::Check pages = FirmwareUpgrade::check(*image, FirmwareMethod::Bootloader);
        const FirmwareUpgrade::Check packets = FirmwareUpgrade::check(*image, FirmwareMethod::Handshake);
        const FirmwareUpgrade::Check &chosen = *method == FirmwareMethod::Bootloader ? pages : packets;
        if (chosen.code != UpgradeResult::kSuccess)
            return refuse(io, FirmwareUpgrade::resultText(chosen.code, texts));
        io.out << "pages " << pages.pages << " packets " << packets.packets << Qt::endl;
        return Exit::kOk;
    }
    // Refused images send nothing, not even the question.
    if (const FirmwareUpgrade::Check c = FirmwareUpgrade::check(*image, *method); c.code != UpgradeResult::kSuccess)
        return refuse(io, FirmwareUpgrade::resultText(c.code, texts));
    const FirmwareUpgrade::Question question = FirmwareUpgrade::confirmation(chipSet, texts);
    if (!askOnTerminal(args, io, question.caption, question.text))
        return usageError(io, QStringLiteral("not confirmed: nothing was sent (answer yes, or give --yes)"));

    if (args.has("log")) {
        if (Status s = program.log().StartLog(); !s)
            return usageError(io, s.error());
    }
    // Made with or without --log; only starting and ending the log depend on that option.
    UpgradeCommLog::entered(program.log());
    UpgradeCommLog::source(program.log(), QFileInfo(path).absoluteFilePath());

    bool statusSeen = false;
    ControllerView view;
    view.statusReceived = [&statusSeen](const StatusReply &) { statusSeen = true; };
    QtScheduler scheduler;
    // Declared after the program, the scheduler and the view it is given, and so destroyed before
    // them.
    DeviceConnection connection(program, scheduler, view,
                                args.has("demo") ? DeviceConnection::Kind::Demo : DeviceConnection::Kind::Hardware);
    Status opened = connection.loadDemoState();
    if (opened)
        opened = args.hasValue("port") ? connection.openCom(args.value("port")) : connection.openUsb();
    if (!opened) {
        io.err << "vorixctl: " << oneLine(opened.error()).simplified() << Qt::endl;
        return Exit::kDiffer;
    }
    CommController &controller = connection.controller();

    // The status first, as the window's status timer would have asked it.
    controller.start(0);
    // This only arranges how the wait ends, by the reply or by the time limit. The waiting itself
    // is done by exec() on the next line.
    quitWhen(scheduler, [&statusSeen] { return statusSeen; }, kStatusWaitMs);
    QCoreApplication::exec();
    // The upgrade has the line to itself from here, as the window stops the main window's timers.
    controller.stop();
    // The upgrade needs the controller's version flag, so it is not begun without a reply. No part
    // of the image has been sent at this point, yet the status is that of a failed exchange,
    // because the input was not at fault.
    if (!statusSeen) {
        io.out << oneLine(texts(TextKey{"Message", 9})).simplified() << Qt::endl;
        return Exit::kDiffer;
    }
    LinkPort *port = connection.activePort();

    const bool progress = isTerminal(stderr);
    int lastPercent = -1;
    FirmwareOutcome outcome;
    QStringList messages;
    FirmwareView fw;
    if (progress) {
        fw.setFineProgress = [&](int position, int maximum) {
            // A maximum of 0 shows 0 % and avoids a division by zero. Otherwise position 37 of 148
            // gives 3700 / 148 = 25 %, and values past the maximum are held at 100.
            const int percent = maximum > 0 ? qBound(0, position * 100 / maximum, 100) : 0;
            if (percent != lastPercent)
                io.err << "\r" << percent << " %" << Qt::flush;
            lastPercent = percent;
        };
    }
    fw.showMessage = [&messages](const QString &m) { messages << m; };
    // The outcome is copied out before quit(), since the code after the loop builds the last line
    // and the exit status from it.
    fw.ended = [&outcome](const FirmwareOutcome &o) {
        outcome = o;
        QCoreApplication::quit();
    };
    FirmwareUpgrade upgrade(scheduler, *port, program.programFolder(), texts, fw);
    // The upgrade holds only the port, so reopening the cable is lent to it as a callback on the
    // connection, which outlives it.
    upgrade.setCableReopener([&connection] { return connection.link().ReopenCable(); });
    upgrade.start(*image, *method, chipSet, controller.versionFlag());
    // The upgrade may be over before start() returns. Its quit() has then met no running loop and
    // is lost, and exec() would wait for an end that has already been reported.
    if (upgrade.running())
        QCoreApplication::exec();
    if (progress && lastPercent >= 0)
        io.err << "\r" << Qt::flush;
    UpgradeCommLog::left(program.log());
    UpgradeCommLog::upgradeDone(program.log());
    if (args.has("log"))
        program.log().EndLog();

    io.out << oneLine(outcome.finalText).simplified() << Qt::endl;
    if (outcome.success)
        return Exit::kOk;
    // Depends on the order of the result codes: those from kWrongAddressInHex up to, but not
    // including, kTooManyErrors count as faults of the image. They give the usage status, like a
    // refusal before sending; other failures count as a failed exchange. A code inserted into that
    // range changes the exit status.
    const bool imageRefused = outcome.code >= UpgradeResult::kWrongAddressInHex && outcome.code < UpgradeResult::kTooManyErrors;
    return outcome.refusedBeforeSending || imageRefused ? Exit::kUsage : Exit::kDiffer;
}
