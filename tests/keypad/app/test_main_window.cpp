/*
 * Drives Tarnel's main window as a user would and compares its controls, its recorded dialogs and
 * the files in the scratch folder. The tests follow the language and colour choice into Tarnel.ini
 * and back, the question asked at closing, the start of VorixSet, and settings files that come
 * from the command line or from another start. Answers and file names have to be queued before the
 * call that asks for them, as an empty queue means No or a cancelled file dialog. What the window
 * asks after its start-up conversation appears only once pastStartUp has moved the virtual clock
 * on.
 */
#include "tarnel_window.h"

#include "about_window.h"
#include "colour_window.h"
#include "comm_window.h"
#include "intro_window.h"
#include "kdi_records.h"
#include "keypad_config.h"
#include "program_version.h"

#include <QAction>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {

// Menu entries are looked up by object name, which stays the same when a language changes the
// captions. An unknown name gives a null pointer, which the tests use without checking.
class MainWindowTest : public TarnelWindowTest {
protected:
    static QAction *item(TForm1 &w, const char *name) { return w.menuBar()->findChild<QAction *>(name); }
    static QMenu *menu(TForm1 &w, const char *name) { return w.menuBar()->findChild<QMenu *>(name); }
    // Hidden entries are left out, so an empty list means that the menu offers no language.
    static QStringList languageItems(TForm1 &w)
    {
        QStringList out;
        for (QAction *a : menu(w, "Jazyk1")->actions())
            if (a->isVisible())
                out << a->text();
        return out;
    }
    // Position among the visible entries, or -1 when the caption is not there: with Cesky, Deutsch
    // and English, Cesky is 0.
    static int languageEntry(TForm1 &w, const QString &caption)
    {
        return int(languageItems(w).indexOf(caption));
    }
    // Read from disk on each call, so a test can compare the file before and after a step.
    QString ini() const { return QString::fromLatin1(folder.read("Tarnel.ini")); }
};

// A settings file: the values of New with the first ones replaced.
QByteArray settingsFile(const QList<QByteArray> &first)
{
    QList<QByteArray> values = kdiNewValues();
    // Given values beyond the length of New are appended, which makes the file longer than a
    // normal one.
    for (int i = 0; i < first.size(); ++i) {
        if (i < values.size())
            values[i] = first[i];
        else
            values << first[i];
    }
    return kdiFile(values);
}

} // namespace

TEST_F(MainWindowTest, AFirstStartWithoutLanguageFilesShowsTheCzechBuiltInTexts)
{
    auto w = open();
    EXPECT_EQ(w->windowTitle(), "Tarnel V" + ProgramVersionText().left(4));
    EXPECT_EQ(menu(*w, "Soubor1")->title(), "Soubor");
    EXPECT_EQ(item(*w, "Read1")->text(), "Načíst");
    EXPECT_EQ(item(*w, "isk1")->text(), "Tisk nastavení");
    EXPECT_EQ(w->tabs()->tabText(0), "Nastavení");
    EXPECT_EQ(w->tabs()->tabText(1), "Hesla spínač");
    EXPECT_EQ(control<QLabel>(*w, "Label28")->text(), "Čas mezi stisky tlačítek [sec] :");
    EXPECT_EQ(w->commWindow()->findChild<QLabel *>("Label1")->text(), "Probíhá komunikace");
    EXPECT_EQ(w->statusPanels().value(1), "Soubor: ");
    EXPECT_EQ(w->tabs()->currentIndex(), 0);
    // The folder holds no language files, so there is nothing to choose from.
    EXPECT_EQ(languageItems(*w), QStringList());
    // English.lng is recorded as the language although the file does not exist and the built-in
    // Czech texts are showing.
    EXPECT_EQ(ini(), "[Setup]\r\nLang=English.lng\r\n") << "the first start writes Tarnel.ini";
    EXPECT_TRUE(dialogs.messages.isEmpty()) << "no language file on a first start is no error";
}

TEST_F(MainWindowTest, LanguageAndColourSwitchAndAreRememberedAtCloseWhileConfigIniStaysAsItWas)
{
    folder.seedProgramFolder();
    // Names another language than the ones Tarnel uses here, so a mix-up of the two ini files
    // would show on either side.
    const QByteArray vorixConfig = "[Setup]\r\nLang=Deutsch.lng\r\nIntercom=2\r\nCOM=1\r\nCOMname=ttyUSB0\r\n";
    folder.write("Config.ini", vorixConfig);
    auto w = open();
    EXPECT_EQ(languageItems(*w), (QStringList{"Cesky", "Deutsch", "English"}));
    EXPECT_EQ(item(*w, "Read1")->text(), "Read parameters") << "the first start reads English.lng";

    w->chooseLanguage(languageEntry(*w, "Cesky"));
    // The key VorixSet's read command shares.
    EXPECT_EQ(item(*w, "Read1")->text(), "Načíst parametry");
    EXPECT_EQ(control<QGroupBox>(*w, "LMDGroupBox2")->title(), "Spínač v klávesnici");

    // The clicks are queued beforehand because Barvy1Click must have handled them by the time it
    // returns: the colours are checked right after it, and the test runs no events in between.
    QTimer::singleShot(0, w.get(), [&] {
        TForm5 *colours = w->colourWindow();
        QTest::mouseClick(colours->findChild<QLabel *>("Label4"), Qt::LeftButton);
        colours->findChild<QPushButton *>("BitBtn1")->click();
    });
    w->Barvy1Click();
    const QColor violet(183, 184, 241);
    // The chosen colour has to reach the other windows too, not just the main one.
    for (QWidget *window : std::initializer_list<QWidget *>{w.get(), w->aboutWindow(), w->colourWindow(), w->commWindow(),
                                                             w->introWindow()})
        EXPECT_EQ(window->palette().color(QPalette::Window), violet) << window->objectName().toStdString();

    pastStartUp(*w);
    // No answer is queued, so a question at closing gets No; language and colour are written all
    // the same.
    EXPECT_TRUE(w->close());
    EXPECT_EQ(ini(), "[Setup]\r\nLang=Cesky.lng\r\nK-Color=4\r\nPort=USB\r\n");
    EXPECT_EQ(folder.read("Config.ini"), vorixConfig) << "nothing Tarnel writes changes what VorixSet reads";

    // Forgets the first window's dialogs before the second start in the same folder.
    dialogs = {};
    auto again = open();
    EXPECT_EQ(item(*again, "Read1")->text(), "Načíst parametry");
    EXPECT_EQ(again->palette().color(QPalette::Window), violet);
    // Clicking Label4 is stored as K-Color=4 and comes back as colour number 4.
    EXPECT_EQ(again->colourNumber(), 4);
}

TEST_F(MainWindowTest, TheLanguageMenuListsElevenFiles)
{
    // Makes L00 to L11, one file more than the menu takes, so L11 is the one left out.
    for (int i = 0; i < 12; ++i)
        folder.write(QStringLiteral("L%1.lng").arg(i, 2, 10, QLatin1Char('0')), "[Menu]\r\n9=Read\r\n");
    auto w = open();
    const QStringList items = languageItems(*w);
    ASSERT_EQ(items.size(), 11);
    EXPECT_EQ(items.first(), "L00");
    EXPECT_EQ(items.last(), "L10");
}

TEST_F(MainWindowTest, TheCloseQuestionSavesOnYesAndKeepsTheWindowOnCancel)
{
    folder.write("site.kdi", settingsFile({"0", "1", "1", "1", "13"}));
    auto w = open(true, folder.file("site.kdi"));
    pastStartUp(*w);
    // Drops what start-up may have shown, so that the next comparison sees the close question
    // alone.
    dialogs.messages.clear();

    dialogs.answers = {QMessageBox::Cancel};
    EXPECT_FALSE(w->close());
    EXPECT_EQ(dialogs.messages, QStringList{"Uložit soubor|Chcete uložit data s nastavením?"});
    EXPECT_EQ(ini(), "[Setup]\r\nLang=English.lng\r\n") << "a close called off writes nothing";

    // Yes: Save as opens with the current file preset; cancelling it keeps the window open.
    dialogs.answers = {QMessageBox::Yes};
    // No file name is queued, so the file dialog returns an empty one, which counts as cancelled.
    EXPECT_FALSE(w->close());
    EXPECT_EQ(dialogs.presetNames, QStringList{folder.file("site.kdi")});

    // Yes, and a new name: the file is written, then the window closes.
    dialogs.answers = {QMessageBox::Yes};
    dialogs.files = {folder.file("kept.kdi")};
    EXPECT_TRUE(w->close());
    // The values loaded from site.kdi come out byte for byte the same under the new name.
    EXPECT_EQ(folder.read("kept.kdi"), settingsFile({"0", "1", "1", "1", "13"}));
    EXPECT_TRUE(ini().contains("Lang=English.lng"));
    EXPECT_TRUE(dialogs.started.isEmpty());
}

TEST_F(MainWindowTest, TheIntercomItemClosesFirstAndThenStartsVorixSetFromTheProgramFolder)
{
    folder.seedProgramFolder();
    // A language file naming another program changes the caption, not the program started.
    folder.write("English.lng", "[Info]\r\n1=IntercomSet\r\n[Menu]\r\n48=/bin/sh\r\n");
    auto w = open();
    QAction *intercom = item(*w, "Ardo1");
    EXPECT_EQ(intercom->text(), "IntercomSet");
    // The entry shows only where the configurator is installed and executable, so the expected
    // value depends on the machine running the test.
    EXPECT_EQ(intercom->isVisible(), QFileInfo(intercomConfiguratorPath()).isExecutable());

    dialogs.answers = {QMessageBox::Cancel};
    // Called directly instead of through the menu entry, which may be hidden here.
    w->Ardo1Click();
    EXPECT_TRUE(w->isVisible());
    EXPECT_TRUE(dialogs.started.isEmpty()) << "a close called off starts nothing";

    // No closes without saving, and only a window that has really closed starts the other program.
    dialogs.answers = {QMessageBox::No};
    w->Ardo1Click();
    EXPECT_FALSE(w->isVisible());
    EXPECT_EQ(dialogs.started, QStringList{intercomConfiguratorPath()});
    EXPECT_TRUE(intercomConfiguratorPath().endsWith("/VorixSet"));
}

TEST_F(MainWindowTest, AFileOnTheCommandLineOpensAndSkipsTheOpenQuestion)
{
    // The fifth value goes to ComboBox1, where 19 shows as 99, and the fourteenth is the code in
    // Edit1.
    folder.write("site.kdi", settingsFile({"1", "1", "0", "0", "19", "2", "5", "5", "0", "5", "15", "9", "1", "4321"}));
    auto w = open(true, folder.file("site.kdi"));
    EXPECT_EQ(list(*w, "ComboBox1"), "99");
    EXPECT_EQ(list(*w, "ComboBox4"), "On-Off");
    EXPECT_TRUE(checked(*w, "CheckBox5"));
    EXPECT_EQ(code(*w, 1), "4321");
    EXPECT_EQ(w->statusPanels().value(1), "Soubor: site.kdi");
    pastStartUp(*w);
    // Checked after start-up, because that is when the question about opening a file would have
    // come.
    EXPECT_EQ(dialogs.messages, QStringList());
}

TEST_F(MainWindowTest, ABadCommandLineFileSaysWhyAndTheWindowKeepsTheDefaults)
{
    // 700 bytes are 14 whole records of 50, so reading stops at record 15; a complete file has 33
    // * 50 = 1650 bytes.
    folder.write("cut.kdi", settingsFile({"1"}).left(700));
    folder.write("settings.txt", settingsFile({"1"}));
    // The bare name a.kdi is answered as if no file had been chosen, a wrong extension as another
    // kind of file, and a file cut short with the place where it ends.
    const struct {
        QString argument;
        QString message;
    } cases[] = {
        {"a.kdi", "Ardo Keyboard|Není vybrán soubor"},
        {folder.file("settings.txt"), "Ardo Keyboard|Vybrán jiný soubor"},
        {folder.file("cut.kdi"), "Ardo Keyboard|Read error in " + folder.file("cut.kdi") +
                                     ": the file ends in record 15 of 33; a keypad settings file has 1650 bytes"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.argument.toStdString());
        dialogs = {};
        // Each window leaves a Tarnel.ini behind. Removing it makes every pass a first start,
        // where a missing language file raises no message of its own.
        QFile::remove(folder.file("Tarnel.ini"));
        auto w = open(true, c.argument);
        EXPECT_EQ(dialogs.messages, QStringList{c.message});
        EXPECT_FALSE(checked(*w, "CheckBox1"));
        EXPECT_EQ(w->currentFile(), "");
        pastStartUp(*w);
        // As no file was loaded, the usual question about opening one still follows after
        // start-up.
        EXPECT_EQ(dialogs.messages.last(), "Otevřít soubor|Chcete načíst soubor s nastavením?");
        w->close();
    }
}

TEST_F(MainWindowTest, AnotherStartHandsItsFileToTheRunningWindow)
{
    folder.write("other.kdi", settingsFile({"1", "1", "1", "1", "3"}));
    auto w = open();
    // Switches the box off from its default, so a reset to the defaults would switch it on again
    // and be noticed.
    control<QCheckBox>(*w, "CheckBox4")->click();
    w->startedAgain(QString());
    EXPECT_FALSE(checked(*w, "CheckBox4")) << "without a file the window stays as it is";
    // No such file was written; the name alone is enough for the refusal, before anything is read
    // or reset.
    w->startedAgain(folder.file("notes.txt"));
    EXPECT_FALSE(checked(*w, "CheckBox4")) << "another kind of file does not reset the window";
    EXPECT_EQ(dialogs.messages, QStringList{"Ardo Keyboard|Vybrán jiný soubor"});
    // A file of the right kind replaces the values at once and becomes the current file.
    w->startedAgain(folder.file("other.kdi"));
    EXPECT_EQ(list(*w, "ComboBox1"), "3");
    EXPECT_EQ(w->currentFile(), folder.file("other.kdi"));
}
