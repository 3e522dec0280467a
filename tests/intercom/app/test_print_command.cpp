/*
 * Tests the main window's print command from the menu action to the printed text. The fixture runs
 * the window on an unpaced demo and replaces the print dialog with a callback, which notes the
 * cursor and the command's state at that moment and returns a job drawing into a recording. The
 * tests trigger the action, then compare the recorded pages and the log with what the window
 * shows. The last test bypasses the command and drives the system dialog itself, printing into a
 * PDF file.
 */
#include "main_window.h"

#include "print_dialog.h"
#include "print_target.h"
#include "qt_app.h"
#include "recording_print_target.h"
#include "settings_printout.h"
#include "temp_folder.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPrintDialog>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <optional>

namespace {

// A print job that draws into a recording the test keeps.
class RecordedJob : public PrintTarget {
public:
    // Keeps a reference, so the recording must outlive the job; in return its pages stay readable
    // after the job is gone.
    explicit RecordedJob(RecordingPrintTarget &recording) : m_recording(recording) {}
    QPainter &painter() override { return m_recording.painter(); }
    bool newPage() override { return m_recording.newPage(); }
    QSize printableDots() const override { return m_recording.printableDots(); }
    int dotsPerInchX() const override { return m_recording.dotsPerInchX(); }

private:
    RecordingPrintTarget &m_recording;
};

// What the print dialog saw when the command showed it.
struct DialogCall {
    QString jobTitle;
    // Both defaults are the opposite of what the tests expect while the dialog is up.
    bool busyCursor = false;
    bool commandEnabled = true;
};

class PrintCommand : public ::testing::Test {
protected:
    // Waits until the demo intercom has answered, since the tests compare panel texts with the
    // printout. A failed ASSERT here makes GoogleTest skip the test body.
    void SetUp() override
    {
        // A QApplication must exist before the first widget is built.
        testApp();
        folder.seedProgramFolder();
        TForm1::Options options;
        options.programFolder = folder.path();
        options.demo = true;
        options.pacedDemo = false;
        window = std::make_unique<TForm1>(options);
        // Answers No at once, so no modal box can block the run.
        window->messageBox = [](QMessageBox::Icon, const QString &, const QString &, QMessageBox::StandardButtons,
                                QMessageBox::StandardButton) { return QMessageBox::No; };
        window->openCableWindow = [] {};
        window->printDialog = [this](const QString &jobTitle) -> std::unique_ptr<PrintTarget> {
            // Sampled inside the callback because the cursor and the enabled state are back to
            // normal once trigger() returns, as the tests check afterwards.
            const QCursor *cursor = QApplication::overrideCursor();
            calls.push_back({jobTitle, cursor && cursor->shape() == Qt::WaitCursor, print()->isEnabled()});
            if (!confirm)
                return nullptr;
            // Must come before the job, which refers to the object held in the optional. After a
            // cancel the optional stays empty, and that is how a test sees that nothing was drawn.
            recording.emplace();
            return std::make_unique<RecordedJob>(*recording);
        };
        window->show();
        ASSERT_TRUE(waitUntil([this] { return panel(1).startsWith("Firmware: 2"); }, 4000)) << "the demo intercom answers";
        // Without a running log, the search for "Print: " would find nothing whatever the command
        // did.
        ASSERT_TRUE(window->program().log().StartLog());
    }

    QAction *print() const { return window->findChild<QAction *>("Print1"); }
    QString panel(int i) const { return window->findChild<QLabel *>(QStringLiteral("StatusPanel%1").arg(i))->text(); }
    QString log() const { return QString::fromLatin1(folder.read("LOG_comm_file.TXT")); }
    // Searches the pages in order and returns the first match, or null if no page has the text.
    // The recording must exist, so callers assert it first; the result points into it.
    const RecordedText *printed(const QString &text) const
    {
        for (const RecordedPage &page : recording->pages())
            if (const RecordedText *t = page.find(text))
                return t;
        return nullptr;
    }

    // Declared before the window, so the folder is destroyed after it.
    TempFolder folder;
    std::unique_ptr<TForm1> window;
    bool confirm = true;
    std::vector<DialogCall> calls;
    std::optional<RecordingPrintTarget> recording;
};

TEST_F(PrintCommand, ACancelledDialogPrintsAndLogsNothing)
{
    confirm = false;
    print()->trigger();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_TRUE(calls[0].busyCursor);
    EXPECT_FALSE(calls[0].commandEnabled);
    EXPECT_FALSE(recording);
    EXPECT_FALSE(log().contains("Print: "));
    EXPECT_TRUE(print()->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

TEST_F(PrintCommand, AConfirmedDialogPrintsWhatTheWindowShowsAndLogsIt)
{
    // Typed and not yet left: the printout takes the field as it stands.
    window->selectNode(11);
    auto *edit = window->findChild<QLineEdit *>("Edit59");
    edit->setFocus();
    edit->selectAll();
    // The keys replace the selected text. No Enter or focus change follows, so "125 ms" in the
    // printout proves that the unfinished edit was taken.
    QTest::keyClicks(edit, "125");

    print()->trigger();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].jobTitle, "VorixSet print");
    EXPECT_TRUE(calls[0].busyCursor);
    EXPECT_FALSE(calls[0].commandEnabled);
    EXPECT_TRUE(log().contains("Print: VorixSet print\r\n")) << log().toStdString();
    EXPECT_TRUE(print()->isEnabled());
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    ASSERT_TRUE(recording);
    ASSERT_GE(recording->pages().size(), 2u);
    for (const RecordedPage &page : recording->pages())
        EXPECT_EQ(page.frames().size(), 1u);
    EXPECT_TRUE(printed("Print VorixSet"));
    const RecordedText *firmware = printed(panel(1));
    ASSERT_TRUE(firmware) << "status-bar panel 1: " << panel(1).toStdString();
    EXPECT_TRUE(printed(panel(3)));
    EXPECT_TRUE(printed(window->connection().controller().dayMode() ? "DAY" : "NIGHT"));
    EXPECT_TRUE(printed("125 ms"));
    EXPECT_TRUE(printed(window->findChild<QComboBox *>("ComboBox16")->currentText()));
}

TEST_F(PrintCommand, PrintsInTheWindowsLanguage)
{
    int deutsch = -1;
    // The position in this list is the index chooseLanguage takes, so the language is looked up by
    // its label instead of assuming a fixed position.
    for (int i = 0; i < 3; ++i)
        if (window->findChild<QAction *>(QStringList{"az11", "a11", "a21"}[i])->text() == "Deutsch")
            deutsch = i;
    ASSERT_GE(deutsch, 0);
    window->chooseLanguage(deutsch);

    print()->trigger();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].jobTitle, "VorixSet-Ausdruck");
    EXPECT_TRUE(log().contains("Print: VorixSet-Ausdruck\r\n"));
    ASSERT_TRUE(recording);
    EXPECT_TRUE(printed(print()->text() + " VorixSet"));
    EXPECT_TRUE(printed("Grundparameter"));
}

TEST_F(PrintCommand, TheSystemDialogPrintsIntoAPdfFile)
{
    SystemPrintDialog dialog(window.get());
    const QString path = folder.file("settings.pdf");
    dialog.printer().setOutputFileName(path);
    QString offered;
    // exec blocks in its own event loop, so the callback is queued first and runs once that loop
    // is going and the dialog is the active modal widget.
    QTimer::singleShot(0, [&offered] {
        auto *shown = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        if (!shown)
            return;
        // Any format other than PDF leaves this empty, which fails the comparison with the path
        // below.
        offered = shown->printer()->outputFormat() == QPrinter::PdfFormat ? shown->printer()->outputFileName() : QString();
        shown->accept();
    });
    std::unique_ptr<PrintTarget> job = dialog.exec("VorixSet print");
    EXPECT_EQ(offered, path);
    ASSERT_TRUE(job);
    EXPECT_EQ(dialog.printer().docName(), "VorixSet print");
    PrintoutWindowState state;
    state.printCommand = "Print";
    PrintSettings(*job, window->program().settings(), window->program().texts(), state, QDate(2026, 3, 1));
    // A PDF is complete only when painting on the printer has ended, so the job is destroyed
    // before the file is read.
    job.reset();
    EXPECT_TRUE(folder.read("settings.pdf").startsWith("%PDF"));
}

} // namespace
