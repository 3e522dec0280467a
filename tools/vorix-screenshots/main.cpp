// Renders every page of the main window and every secondary window to PNG files, in each
// language given, on the emulated intercom. Run it under a virtual display (scripts/screenshots.sh).
#include "about_window.h"
#include "button_count_window.h"
#include "cable_window.h"
#include "difference_window.h"
#include "emulated_intercom.h"
#include "firmware_window.h"
#include "help_window.h"
#include "label_sheet_window.h"
#include "main_window.h"
#include "picture_label_window.h"
#include "program_folder.h"
#include "program_version.h"
#include "tone_window.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTreeWidget>

#include <cstdio>
#include <functional>

namespace {

// Lets queued work (status polls, layout) run for a while before a picture is taken.
void settle(int ms)
{
    // Each pass handles pending events for up to 20 ms and the clock is read only between passes,
    // so the wait can overshoot a little. The loop keeps painting, timers and queued calls going;
    // a plain sleep would freeze them.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

// A small Intel HEX image for an older intercom: 32 packets of code and the end of the area.
QByteArray demoFirmware()
{
    // The first record sets the upper 16 address bits to zero, so the addresses below count from
    // the start of memory.
    QByteArray out = ":020000040000FA\r\n";
    for (int line = 0; line < 16; ++line) {
        // Code starts at address 8, so the 16 lines cover addresses 8 to 263, which is 256 bytes.
        const int address = 8 + line * 16;
        QByteArray record;
        record += char(16);
        record += char(address >> 8);
        record += char(address & 0xFF);
        record += char(0);
        // Multiplying by 37 before masking to one byte gives a varied but repeatable pattern, so
        // every run produces the same file.
        for (int i = 0; i < 16; ++i)
            record += char((line * 16 + i) * 37 & 0xFF);
        quint8 sum = 0;
        for (char c : record)
            sum += quint8(c);
        record += char(quint8(-sum));
        out += ':' + record.toHex().toUpper() + "\r\n";
    }
    // These closing records have their checksums written out: a block of 0xFF at address 0x3C00,
    // then the end-of-file record.
    return out + ":103C0000FFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFFC4\r\n:00000001FF\r\n";
}

// A small picture for the door phone's labels, within its 220 x 80 pixels.
QString demoPicture(const QString &folder)
{
    QImage image(160, 60, QImage::Format_RGB32);
    image.fill(QColor(29, 78, 137));
    QPainter p(&image);
    p.setPen(Qt::white);
    QFont f = p.font();
    // A size in pixels rather than points keeps the lettering the same whatever the screen's
    // resolution.
    f.setPixelSize(28);
    f.setBold(true);
    p.setFont(f);
    p.drawText(image.rect(), Qt::AlignCenter, QStringLiteral("VORIX"));
    // Painting has to be finished before the image is saved, as the painter is still attached to
    // it until then.
    p.end();
    const QString path = QDir(folder).filePath(QStringLiteral("logo.png"));
    image.save(path);
    return path;
}

// These are read back with fromUtf8, so the narrow literals must be compiled to UTF-8 for the
// accented letters to survive.
const char *const kNames[] = {"Nov\u00e1kov\u00e1 Marie", "Dvo\u0159\u00e1k Jan", "Svoboda Petr", "\u010cern\u00fd Tom\u00e1\u0161",
                              "Proch\u00e1zka Karel", "Ku\u010dera Josef", "Vesel\u00fd Martin", "Hor\u00e1k Pavel"};

// The image format follows from the extension of the path. A failed write is reported on stderr
// and the run goes on with the next picture.
void save(const QPixmap &picture, const QString &path)
{
    if (!picture.save(path))
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    else
        std::printf("%s\n", qPrintable(path));
}

void save(QWidget *w, const QString &path)
{
    // grab() renders the widget itself, so the picture has no window frame, and separate top-level
    // windows such as an open menu are not in it.
    save(w->grab(), path);
}

// Runs the event loop until `done` holds, at most `ms`.
void settleUntil(const std::function<bool()> &done, int ms)
{
    // The condition is tested first, so nothing is processed when it already holds. Running out of
    // time looks the same to the caller as success, and the picture is then taken of whatever is
    // there.
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QApplication::processEvents(QEventLoop::AllEvents, 20);
}

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationVersion(ProgramVersionText());
    const QStringList args = app.arguments();
    // The first argument is the program's own name, so three are needed for an output folder and
    // at least one language.
    if (args.size() < 3) {
        std::fprintf(stderr, "usage: vorix-screenshots OUT_DIR LANGUAGE.lng...\n");
        return 2;
    }
    const QString out = args[1];
    QDir().mkpath(out);

    for (const QString &language : args.mid(2)) {
        // Each language gets a fresh folder, so settings or backups of one run cannot show up in
        // the next. It is declared before the window, so it is destroyed, and its files removed,
        // only after the window is gone.
        QTemporaryDir folder;
        ProgramFolder::seed(ProgramFolder::executableFolder(), folder.path());
        // The configuration is written and closed before the window is constructed, so its content
        // is on disk by the time the window is given the folder.
        QFile config(QDir(folder.path()).filePath(QStringLiteral("Config.ini")));
        config.open(QIODevice::WriteOnly);
        config.write("[Setup]\r\nLang=" + language.toLatin1() + "\r\nIntercom=1\r\n");
        config.close();

        TForm1::Options options;
        options.programFolder = folder.path();
        options.demo = true;
        options.backupFolder = QDir(folder.path()).filePath(QStringLiteral("Backups"));
        TForm1 window(options);
        // Message boxes are answered in code, since a modal box would wait forever with nobody at
        // the screen. No is the standing answer; the steps that need consent change it for a
        // while.
        window.messageBox = [](QMessageBox::Icon, const QString &, const QString &, QMessageBox::StandardButtons,
                               QMessageBox::StandardButton) { return QMessageBox::No; };
        window.show();
        settle(3500);
        window.connection().controller().ReadAll();
        settle(1500);

        // Only the last suffix is dropped, so CZECH.LNG gives "czech" and its pictures are named
        // like czech-page-03.png.
        const QString prefix = QFileInfo(language).completeBaseName().toLower();
        for (int node = 0; node < NavNode::kCount; ++node) {
            window.selectNode(node);
            settle(50);
            save(&window, QDir(out).filePath(QStringLiteral("%1-page-%2.png").arg(prefix).arg(node, 2, 10, QLatin1Char('0'))));
        }
        {
            // The Options menu with verify and backup, as the screen shows it over the window.
            CommController &c = window.connection().controller();
            // The reading begun above may still be running, so the controller has to be idle, with
            // nothing chained, before the menu is shown and another read started.
            settleUntil([&] { return !c.inSequence() && !c.chainPending(); }, 60000);
            window.selectNode(11);
            auto *menu = window.findChild<QMenu *>(QStringLiteral("Option1"));
            // popup() returns at once, whereas exec() would block here. The menu bar's corner is
            // in window coordinates and the action's in menu bar coordinates, so they are added
            // before mapping to the screen.
            menu->popup(window.mapToGlobal(window.menuBar()->geometry().topLeft() +
                                           window.menuBar()->actionGeometry(menu->menuAction()).bottomLeft()));
            settle(300);
            // The menu is a window of its own that may reach beyond the main one, so the screen is
            // copied over the rectangle that encloses both.
            const QRect area = window.frameGeometry().united(menu->geometry());
            save(window.screen()->grabWindow(0, area.x(), area.y(), area.width(), area.height()),
                 QDir(out).filePath(QStringLiteral("%1-options-menu.png").arg(prefix)));
            menu->hide();

            // Read all with the time it still needs beside the progress bar.
            window.findChild<QAction *>(QStringLiteral("Readall1"))->trigger();
            // The picture must be taken while reading is still under way; the wait after it lets
            // the read finish before the settings are changed.
            settle(4000);
            save(&window, QDir(out).filePath(QStringLiteral("%1-time-left.png").arg(prefix)));
            settleUntil([&] { return !c.inSequence() && !c.chainPending(); }, 60000);

            // Compare with intercom: three settings changed in the window, two of them chosen.
            IntercomSettings &s = window.program().settings();
            s.setText(QStringLiteral("Edit59"), QStringLiteral("60"));
            s.setText(SettingsSchema::buttonNumbers(1).first, QStringLiteral("0601234567"));
            s.setText(SettingsSchema::buttonNumbers(2).first, QStringLiteral("0607654321"));
            // The settings were changed directly, behind the widgets, so the window is refreshed
            // before the comparison starts.
            window.refreshFromSettings();
            window.Comparewithintercom1Click();
            settleUntil([&] { return !window.jobRunning(); }, 60000);
            DifferenceWindow *compare = window.compareWindow();
            compare->setChosen(0, true);
            compare->setChosen(1, true);
            settle(200);
            save(compare, QDir(out).filePath(QStringLiteral("%1-compare-window.png").arg(prefix)));
            compare->hide();

            // Verify after writing, on an intercom that keeps the DTMF byte wrongly.
            window.connection().demoIntercom()->addFault({EmulatedIntercom::Fault::Kind::CorruptByte, 42});
            // The write runs with every question answered Yes. The fault has to be in place before
            // it starts; afterwards both the fault and this answer are undone so that they do not
            // affect the later pictures.
            window.messageBox = [](QMessageBox::Icon, const QString &, const QString &, QMessageBox::StandardButtons,
                                   QMessageBox::StandardButton) { return QMessageBox::Yes; };
            window.findChild<QAction *>(QStringLiteral("Writeparameters1"))->trigger();
            settleUntil([&] { return !window.jobRunning(); }, 60000);
            settle(200);
            save(window.verifyWindow(), QDir(out).filePath(QStringLiteral("%1-verify-result.png").arg(prefix)));
            save(&window, QDir(out).filePath(QStringLiteral("%1-verify-status.png").arg(prefix)));
            window.verifyWindow()->hide();
            window.connection().demoIntercom()->clearFaults();
            window.messageBox = [](QMessageBox::Icon, const QString &, const QString &, QMessageBox::StandardButtons,
                                   QMessageBox::StandardButton) { return QMessageBox::No; };
        }

        // Takes a window through show, a short settling time, picture and hide. The callers apply
        // the language's texts first where a window needs them, so that they are in place when it
        // appears.
        const auto dialog = [&](QDialog *d, const char *name) {
            d->show();
            settle(100);
            save(d, QDir(out).filePath(QStringLiteral("%1-%2.png").arg(prefix, QLatin1String(name))));
            d->hide();
        };
        if (auto *cable = window.findChild<TForm22 *>())
            dialog(cable, "cable-window");
        if (auto *about = window.findChild<TForm2 *>()) {
            about->applyTexts(window.program().texts());
            dialog(about, "about-window");
        }
        if (auto *help = window.findChild<TForm3 *>()) {
            help->applyTexts(window.program().texts());
            dialog(help, "help-window");
        }
        if (auto *tones = window.findChild<TForm6 *>()) {
            tones->applyTexts(window.program().texts());
            dialog(tones, "tone-window");
        }
        if (auto *firmware = window.findChild<TForm4 *>()) {
            // The upgrade window on the older demo intercom: file loaded, mid-upload, finished.
            const QString hex = QDir(folder.path()).filePath(QStringLiteral("DEMO.HEX"));
            QFile file(hex);
            file.open(QIODevice::WriteOnly);
            file.write(demoFirmware());
            file.close();
            window.connection().controller().stop();
            firmware->applyTexts(window.program().texts());
            // A box that offers only Ok gets Ok, and one with any other set of buttons gets Yes,
            // so the upload proceeds unattended.
            firmware->messageBox = [](QMessageBox::Icon, const QString &, const QString &, QMessageBox::StandardButtons buttons,
                                      QMessageBox::StandardButton) {
                return buttons == QMessageBox::Ok ? QMessageBox::Ok : QMessageBox::Yes;
            };
            const QString name = QStringLiteral("%1-firmware-%2.png");
            firmware->show();
            firmware->loadFile(hex);
            settle(100);
            save(firmware, QDir(out).filePath(name.arg(prefix, QLatin1String("before"))));
            firmware->Button2Click();
            // One clock serves both loops, so the 60 seconds of the second count from the start of
            // the upload and include the time spent in the first.
            QElapsedTimer waited;
            waited.start();
            // Waits for the count in Label4 to reach 12, for the upload to end or for 20 seconds.
            // Text that is not a number converts to 0 and keeps the loop waiting. The short 5 ms
            // slices let it stop close to 12.
            while (firmware->uploading() && firmware->findChild<QLabel *>(QStringLiteral("Label4"))->text().toInt() < 12 &&
                   waited.elapsed() < 20000)
                QApplication::processEvents(QEventLoop::AllEvents, 5);
            save(firmware, QDir(out).filePath(name.arg(prefix, QLatin1String("during"))));
            while (firmware->uploading() && waited.elapsed() < 60000)
                QApplication::processEvents(QEventLoop::AllEvents, 20);
            settle(100);
            save(firmware, QDir(out).filePath(name.arg(prefix, QLatin1String("after"))));
            firmware->findChild<QPushButton *>(QStringLiteral("Button3"))->click();
        }
        if (auto *sheet = window.findChild<TForm14 *>()) {
            // The sheet of a model with label code "2": all 24 fields, a few names typed.
            sheet->show();
            for (int i = 0; i < int(std::size(kNames)); ++i) {
                // Names go alternately to two runs of fields: i = 0, 1, 2, 3 fill Edit1, Edit13,
                // Edit2, Edit14, and the last, i = 7, fills Edit16.
                if (auto *edit = sheet->findChild<QLineEdit *>(QStringLiteral("Edit%1").arg(i % 2 ? 13 + i / 2 : 1 + i / 2)))
                    edit->setText(QString::fromUtf8(kNames[i]));
            }
            settle(100);
            save(sheet, QDir(out).filePath(QStringLiteral("%1-label-sheet.png").arg(prefix)));
            sheet->hide();
        }
        if (auto *count = window.findChild<TForm7 *>())
            dialog(count, "button-count");
        if (auto *pictures = window.findChild<TForm5 *>()) {
            const QString logo = demoPicture(folder.path());
            // Stands in for the file chooser and must be set before the picture button is clicked.
            // The path is captured by value, so it stays valid after this block ends.
            pictures->pictureDialog = [logo](const QString &, const QString &) { return logo; };
            pictures->show();
            pictures->chooseSize(3);
            pictures->pictureButtonClick(1);
            // Entry i goes to Edit(i + 1), so "Vorix s.r.o." lands in Edit5. The empty entries
            // clear their fields rather than skip them.
            const char *const lines[] = {"", "", "", "", "Vorix s.r.o.", "", "Dvo\u0159\u00e1k Jan", "Dvo\u0159\u00e1kov\u00e1 Eva", "Byt 14", "3. patro", "Dvo\u0159\u00e1kovi"};
            for (int i = 0; i < int(std::size(lines)); ++i) {
                if (auto *edit = pictures->findChild<QLineEdit *>(QStringLiteral("Edit%1").arg(i + 1)))
                    edit->setText(QString::fromUtf8(lines[i]));
            }
            settle(100);
            save(pictures, QDir(out).filePath(QStringLiteral("%1-picture-labels.png").arg(prefix)));
            pictures->hide();
        }
        // The controller is stopped while the window that owns the connection still exists; both
        // go at the end of this pass.
        window.connection().controller().stop();
        window.hide();
    }
    return 0;
}
