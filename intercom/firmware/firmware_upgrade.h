#pragma once

#include "bootloader_upload.h"
#include "firmware_image.h"
#include "firmware_log.h"
#include "handshake_upload.h"
#include "hex_loader.h"
#include "loader_hand_over.h"
#include "result.h"
#include "scheduler.h"
#include "text_key.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>

class CommLog;
class LinkPort;

enum class FirmwareMethod { Bootloader, Handshake };

// How an upgrade ended, as the window presents it and vorixctl reports it.
struct FirmwareOutcome {
    bool success = false;
    // Refused before a byte reached the intercom: nothing was handed over, nothing erased.
    bool refusedBeforeSending = false;
    // Bootloader: the result code (0, 1–14, 100 + code, or an image refusal); handshake: -1.
    int code = -1;
    // What the window shows last: the success message or the result text (bootloader), Label1's
    // final text (handshake), one line.
    QString finalText;
};

// What an upgrade shows while it runs; the upgrade window, a terminal or a test fills in what it
// needs.
struct FirmwareView {
    std::function<void(const QString &)> setStatusText;             // Label1
    std::function<void(Label1Colour)> setStatusColour;               // handshake states
    std::function<void(BootloaderView::Colour)> setStepBarColour;    // bootloader attempts
    std::function<void(int position, int maximum)> setFineProgress;  // ProgressBar1
    std::function<void(int position, int maximum)> setCoarseProgress; // ProgressBar2
    std::function<void(int packet, int character)> showWaiting;      // Label4, Label5
    // A message box; the upgrade goes on with its ending when this returns.
    std::function<void(const QString &)> showMessage;
    // The firmware log is closed by now; the window loads it into Memo2.
    std::function<void(const FirmwareOutcome &)> ended;
};

// One firmware upgrade, from the loaded HEX image to the intercom's restart, shared by the upgrade
// window and `vorixctl firmware`: it checks the image before anything is sent, hands the intercom
// over to its loader, runs the upload of the chosen method and writes LOG_FW_file.TXT.
class FirmwareUpgrade {
public:
    // The Message keys of the window's texts.
    static constexpr TextKey kSuccessText{"Message", 28};
    static constexpr TextKey kSuccessAdvice{"Message", 88};
    static constexpr TextKey kFailureAdvice1{"Message", 38};
    static constexpr TextKey kFailureAdvice2{"Message", 39};
    static constexpr TextKey kSentCaption{"Message", 36};
    static constexpr TextKey kReceivedCaption{"Message", 37};

    FirmwareUpgrade(Scheduler &scheduler, LinkPort &port, const QString &programFolder,
                    std::function<QString(const TextKey &)> texts, FirmwareView view);
    ~FirmwareUpgrade();
    FirmwareUpgrade(const FirmwareUpgrade &) = delete;
    FirmwareUpgrade &operator=(const FirmwareUpgrade &) = delete;

    // What the image amounts to for a method, checked as the upload would check it; nothing is sent.
    struct Check {
        int code = UpgradeResult::kSuccess;
        int pages = 0;   // entries of the page list
        int packets = 0; // last packet index, terminator included
    };
    // The bootloader's memory map is known only after identification; before it the larger part
    // is assumed, and the upload checks again with the map the intercom reports before erasing.
    static Check check(const HexImage &image, FirmwareMethod method, const MemoryMap &map = {});

    // The bootloader for models whose template sets ChipSet, else the character handshake.
    static FirmwareMethod methodFor(bool chipSet)
    {
        return chipSet ? FirmwareMethod::Bootloader : FirmwareMethod::Handshake;
    }

    // The question asked before an upload: how long it takes by the model's chip set, what not
    // to do meanwhile, and whether to go on.
    struct Question {
        QString caption;
        QString text; // lines joined with "\n"
    };
    static Question confirmation(bool chipSet, const std::function<QString(const TextKey &)> &texts);

    // The result text of a code in one line, as vorixctl prints it.
    static QString resultText(int code, const std::function<QString(const TextKey &)> &texts);

    // Starts the upgrade; a refused image ends it at once (through `ended`) with nothing sent.
    void start(const HexImage &image, FirmwareMethod method, bool chipSet, bool versionFlag);
    bool running() const { return m_running; }
    const FirmwareLog &log() const { return m_log; }
    // Reopens the USB cable after a failed read (bootloader upload); the serial path never needs it.
    void setCableReopener(std::function<bool()> reopen) { m_reopen = std::move(reopen); }
    // The bootloader waits this long after the hand-over before it listens.
    void setBootloaderStartPause(qint64 ms) { m_bootStartPauseMs = ms; }

private:
    void finish(const FirmwareOutcome &outcome);
    void refuse(int code);
    void startBootloader(const HexPageList &pages);
    void startHandshake(const HexPacketList &packets);

    Scheduler &m_scheduler;
    LinkPort &m_port;
    std::function<QString(const TextKey &)> m_texts;
    FirmwareView m_view;
    FirmwareLog m_log;
    std::function<bool()> m_reopen;
    std::optional<qint64> m_bootStartPauseMs;
    std::unique_ptr<LoaderHandOver> m_handOver;
    std::unique_ptr<BootloaderUpload> m_boot;
    std::unique_ptr<HandshakeUpload> m_hand;
    bool m_running = false;
    std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};
