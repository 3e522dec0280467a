/*
 * Follows settings files and print jobs through the commands of TForm1: open, save, save as and
 * print. SetUp() writes site.kdi, which most tests open or replace. The fixture's dialogs object
 * stands in for the user, handing out file names and answers in order and recording messages and
 * preset names, and saved files are compared byte for byte with what kdiFile() builds. Printing
 * goes through the printDialog callback, which returns the target to draw on; one test records the
 * pages, another sends them through the system dialog into a PDF.
 */
#include "tarnel_window.h"

#include "kdi_records.h"
#include "print_dialog.h"
#include "print_target.h"
#include "recording_print_target.h"

#include <QAction>
#include <QApplication>
#include <QPrintDialog>
#include <QTimer>
#include <QFile>
#include <QMenuBar>
#include <QTest>

namespace {

// Lays the given values over those of New from the first position on. Values beyond the end of
// New's list are appended, so a test can add codes after the settings.
QList<QByteArray> newValues(const QList<QByteArray> &first)
{
    QList<QByteArray> values = kdiNewValues();
    for (int i = 0; i < first.size(); ++i) {
        if (i < values.size())
            values[i] = first[i];
        else
            values << first[i];
    }
    return values;
}

// A print job whose pages outlive it: the window ends the job when its command ends.
class KeptRecording : public RecordingPrintTarget {
public:
    // The vector must outlive the job, because it is filled in the destructor.
    explicit KeptRecording(std::vector<RecordedPage> &out) : m_out(out) {}
    // Runs before the base class is destroyed, so pages() is still complete when it is copied.
    ~KeptRecording() override { m_out = pages(); }

private:
    std::vector<RecordedPage> &m_out;
};

class WindowFilesTest : public TarnelWindowTest {
protected:
    void SetUp() override
    {
        // Positions, not shown values: 13 at index 4 is "25" in ComboBox1, 1 at index 5 is "2
        // impulses", and 9 at index 11 is "10" in ComboBox8. Index 13 is the first code, 1234.
        folder.write("site.kdi", kdiFile(newValues({"1", "1", "0", "1", "13", "1", "5", "5", "0", "5", "15", "9", "0", "1234"})));
    }
    QStringList messages() const { return dialogs.messages; }
};

} // namespace

TEST_F(WindowFilesTest, OpenShowsTheFileOrSaysWhyNot)
{
    auto w = open();
    dialogs.files = {folder.file("site.kdi")};
    w->Otevrit1Click();
    EXPECT_EQ(dialogs.messages, QStringList());
    EXPECT_EQ(list(*w, "ComboBox1"), "25");
    EXPECT_EQ(list(*w, "ComboBox4"), "2 impulses");
    EXPECT_EQ(list(*w, "ComboBox8"), "10");
    EXPECT_TRUE(checked(*w, "CheckBox1"));
    EXPECT_FALSE(checked(*w, "CheckBox3"));
    EXPECT_EQ(code(*w, 1), "1234");
    EXPECT_EQ(w->statusPanels().value(1), "Soubor: site.kdi");

    // A record takes 50 bytes (33 × 50 = 1650), so 1200 bytes hold 24 whole records and the file
    // ends at record 25.
    folder.write("cut.kdi", folder.read("site.kdi").left(1200));
    folder.write("word.kdi", kdiFile(newValues({"0", "0", "0", "0", "five"})));
    // The cases run in order on one window. A damaged settings file leaves site.kdi as the current
    // file, while a file of another kind or a cancelled dialog clears the name. The displayed
    // settings survive all four.
    const struct {
        QString chosen;
        QString message;
        QString currentAfter;
    } cases[] = {
        // A damaged file is not taken as the file Save writes to.
        {folder.file("cut.kdi"),
         "Ardo Keyboard|Read error in " + folder.file("cut.kdi") + ": the file ends in record 25 of 33; a keypad settings "
                                                                   "file has 1650 bytes",
         folder.file("site.kdi")},
        {folder.file("word.kdi"),
         "Ardo Keyboard|Read error in " + folder.file("word.kdi") + ": record 5 (CoB1:) holds \"five\", which is no list position",
         folder.file("site.kdi")},
        {folder.file("notes.txt"), "Ardo Keyboard|Vybraný soubor není soubor pro nastavení ArdoDoorPhone", ""},
        {QString(), "Ardo Keyboard|Nebyl vybrán žádný soubor", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        dialogs.messages.clear();
        dialogs.files = {c.chosen};
        w->Otevrit1Click();
        EXPECT_EQ(dialogs.messages, QStringList{c.message});
        EXPECT_EQ(list(*w, "ComboBox1"), "25") << "nothing changes";
        EXPECT_EQ(code(*w, 1), "1234");
        EXPECT_EQ(w->currentFile(), c.currentAfter);
    }
}

TEST_F(WindowFilesTest, SaveAsAsksBeforeReplacingAndSaveWritesToTheFileOpened)
{
    auto w = open();
    QTest::keyClicks(control(*w, "Edit3"), "555");
    control<QComboBox>(*w, "ComboBox7")->setCurrentIndex(11);
    // An existing name: No asks again with no name preset, Yes replaces.
    dialogs.files = {folder.file("site.kdi"), folder.file("site.kdi")};
    // One answer for each file name above: No leads back to the file dialog, and Yes to the second
    // question lets the write go ahead.
    dialogs.answers = {QMessageBox::No, QMessageBox::Yes};
    EXPECT_TRUE(w->Ulozitjako1Click());
    EXPECT_EQ(dialogs.messages, (QStringList{"Dotaz systému|Soubor již existuje, chcete ho přepsat?",
                                             "Dotaz systému|Soubor již existuje, chcete ho přepsat?"}));
    EXPECT_EQ(dialogs.presetNames, (QStringList{"", ""}));
    QList<QByteArray> values = newValues({"0", "0", "1", "1", "5", "0", "5", "5", "0", "5", "11"});
    // Fills up to 33 records with empty values; the code of Edit3 then goes to index 12 + 3 = 15.
    values.resize(33);
    values[15] = "555";
    EXPECT_EQ(folder.read("site.kdi"), kdiFile(values));
    EXPECT_EQ(w->statusPanels().value(1), "Soubor: site.kdi");

    // Save writes there without a dialog.
    dialogs = {};
    // CheckBox3 is on in New, so this click turns it off and record index 2 becomes 0.
    control<QCheckBox>(*w, "CheckBox3")->click();
    w->Ulozit1Click();
    // No preset name was recorded, which shows that no file dialog was opened.
    EXPECT_TRUE(dialogs.presetNames.isEmpty());
    values[2] = "0";
    EXPECT_EQ(folder.read("site.kdi"), kdiFile(values));

    // A cancelled dialog writes nothing.
    EXPECT_FALSE(w->Ulozitjako1Click());
    EXPECT_EQ(folder.read("site.kdi"), kdiFile(values));
}

TEST_F(WindowFilesTest, SaveWithoutAFileAsksForOneAndAFailedWriteSaysWhyAndKeepsTheOldFile)
{
    auto w = open();
    dialogs.files = {folder.file("new.kdi")};
    w->Ulozit1Click();
    // With no current file Save takes the way of Save as, and the dialog starts with an empty
    // name.
    EXPECT_EQ(dialogs.presetNames, QStringList{""});
    EXPECT_EQ(folder.read("new.kdi"), kdiFile(kdiNewValues()));

    dialogs = {};
    // The parent folder does not exist, so the file cannot be created.
    dialogs.files = {folder.file("no-such-folder/x.kdi")};
    EXPECT_FALSE(w->Ulozitjako1Click());
    ASSERT_EQ(dialogs.messages.size(), 1);
    EXPECT_TRUE(dialogs.messages[0].startsWith("Ardo Keyboard|Cannot create " + folder.file("no-such-folder/x.kdi")))
        << dialogs.messages[0].toStdString();
}

TEST_F(WindowFilesTest, PrintDrawsTheSettingsOnThePrintJobTheDialogGives)
{
    auto w = open();
    dialogs.files = {folder.file("site.kdi")};
    w->Otevrit1Click();
    QString title;
    std::vector<RecordedPage> pages;
    // Stands in for the print dialog. The window receives ownership of the target and has to
    // destroy it before the command returns, since only the destructor of KeptRecording fills
    // pages.
    w->printDialog = [&](const QString &jobTitle) -> std::unique_ptr<PrintTarget> {
        title = jobTitle;
        return std::make_unique<KeptRecording>(pages);
    };
    QAction *print = w->menuBar()->findChild<QAction *>("isk1");
    w->isk1Click();
    EXPECT_EQ(title, "ArdoKeyBoard print");
    ASSERT_EQ(pages.size(), 1u);
    EXPECT_TRUE(pages[0].find("Tisk nastavení ArdoKeyBoard"));
    EXPECT_TRUE(pages[0].find("1234"));
    EXPECT_TRUE(pages[0].find("2 impulses"));
    EXPECT_EQ(pages[0].frames().size(), 1u);
    EXPECT_TRUE(print->isEnabled());

    // A null target is how a cancelled dialog looks to the window.
    w->printDialog = [](const QString &) { return std::unique_ptr<PrintTarget>(); };
    w->isk1Click();
    EXPECT_TRUE(print->isEnabled()) << "a cancelled dialog prints nothing and leaves the command usable";
}

TEST_F(WindowFilesTest, TheSystemPrintDialogPrintsIntoAPdfFile)
{
    auto w = open();
    dialogs.files = {folder.file("site.kdi")};
    w->Otevrit1Click();
    SystemPrintDialog dialog(w.get());
    const QString path = folder.file("site.pdf");
    // Set before the dialog opens, so that the job goes into a file and needs no installed
    // printer.
    dialog.printer().setOutputFormat(QPrinter::PdfFormat);
    dialog.printer().setOutputFileName(path);
    w->printDialog = [&dialog](const QString &title) { return dialog.exec(title); };
    QString offered;
    // isk1Click() blocks while the modal dialog is open. The timer is therefore queued beforehand
    // and fires inside the dialog's own event loop, where it reads the offered file name and
    // accepts.
    QTimer::singleShot(0, [&offered] {
        auto *shown = qobject_cast<QPrintDialog *>(QApplication::activeModalWidget());
        if (!shown)
            return;
        // The name counts only if the dialog kept the PDF format; otherwise offered stays empty
        // and the comparison with path fails.
        offered = shown->printer()->outputFormat() == QPrinter::PdfFormat ? shown->printer()->outputFileName() : QString();
        shown->accept();
    });
    w->isk1Click();
    EXPECT_EQ(offered, path);
    EXPECT_EQ(dialog.printer().docName(), "ArdoKeyBoard print");
    const QByteArray pdf = folder.read("site.pdf");
    // A PDF file begins with this signature; the size below is a rough lower bound for a page with
    // content.
    EXPECT_TRUE(pdf.startsWith("%PDF"));
    EXPECT_GT(pdf.size(), 2000);
}
