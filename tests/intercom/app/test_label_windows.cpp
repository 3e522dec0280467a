/*
 * Tests the two label windows, TForm14 for text sheets and TForm5 for labels with pictures, and
 * the menu command that picks one of them. A common fixture starts a program in a temporary folder
 * and replaces message boxes, file dialogs and printing with queues and recorders. The tests then
 * press the windows' buttons and check shown fields, written files and recorded print pages. Modal
 * windows are handled by whenShown, which must be armed before the call that opens the window. The
 * last test runs the main window itself and checks that the intercom is not polled while a label
 * window is open.
 */
#include "button_count_window.h"
#include "configurator.h"
#include "label_sheet_window.h"
#include "main_window.h"
#include "picture_label_window.h"

#include "comm_controller.h"
#include "device_connection.h"
#include "label_file.h"
#include "picture_label_file.h"
#include "print_scale.h"
#include "qt_app.h"
#include "recording_print_target.h"
#include "temp_folder.h"

#include <QAction>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <numeric>

namespace {

// Runs `act` once `window` shows, from inside its modal loop.
void whenShown(QWidget *window, std::function<void()> act)
{
    // The timer is a child of the window, so if the window never shows, the timer and the stored
    // action go when the window does.
    auto *timer = new QTimer(window);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, window, act = std::move(act)] {
        if (!window->isVisible())
            return;
        timer->stop();
        // deleteLater keeps the timer, and with it the running action, alive until control is back
        // in the event loop that called it. The action may therefore open nested modal loops.
        timer->deleteLater();
        act();
    });
    timer->start(5);
}

// Numbers start at 1 like the fields, so "Typed" gives "Typed 1" at index 0.
QStringList numberedTexts(const char *prefix)
{
    QStringList texts;
    for (int i = 1; i <= LabelFile::kTexts; ++i)
        texts << QStringLiteral("%1 %2").arg(QLatin1String(prefix)).arg(i);
    return texts;
}

// A label window on a program of its own, its dialogs answered from lists.
class LabelWindowTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApp();
        folder.seedProgramFolder();
        program = std::make_unique<Configurator>(folder.path());
        ASSERT_TRUE(program->startUp(false).ok());
    }

    // A template because both label windows offer the same three hooks. The callbacks refer to the
    // fixture, and an empty queue of files acts like a cancelled dialog.
    template <typename Window>
    void answer(Window &w)
    {
        w.messageBox = [this](QMessageBox::Icon, const QString &, const QString &text, QMessageBox::StandardButtons,
                              QMessageBox::StandardButton) {
            messages << text;
            return QMessageBox::Ok;
        };
        w.fileDialog = [this](bool save, const QString &title, const QString &filter, const QString &start) {
            dialogs << QString(save ? "save|" : "open|") + title + "|" + filter + "|" + start;
            return files.isEmpty() ? QString() : files.takeFirst();
        };
        w.print = [this](const QString &title, const std::function<void(PrintTarget &)> &draw) {
            jobTitles << title;
            // A cancelled print returns before drawing and leaves `printed` as it was; a confirmed
            // one replaces it with a fresh recording.
            if (!printConfirmed)
                return false;
            printed = std::make_unique<RecordingPrintTarget>();
            draw(*printed);
            return true;
        };
    }
    // Sets the code directly in the template state, so a test can choose the label layout without
    // switching the intercom model.
    void setLabelCode(const char *code) { program->settings().templateState().labelCode = QString::fromLatin1(code); }

    template <typename Window>
    static QLineEdit *edit(Window &w, int n) { return w.template findChild<QLineEdit *>(QStringLiteral("Edit%1").arg(n)); }
    template <typename Window>
    static QStringList shownTexts(Window &w)
    {
        QStringList out;
        for (int n = 1; n <= LabelFile::kTexts; ++n)
            out << edit(w, n)->text();
        return out;
    }
    template <typename Window>
    static void fill(Window &w, const QStringList &texts)
    {
        // value() gives an empty string past the end, so a short list clears the remaining fields.
        for (int n = 1; n <= LabelFile::kTexts; ++n)
            edit(w, n)->setText(texts.value(n - 1));
    }

    TempFolder folder;
    std::unique_ptr<Configurator> program;
    QStringList messages;
    QStringList dialogs;
    QStringList files;
    QStringList jobTitles;
    bool printConfirmed = true;
    std::unique_ptr<RecordingPrintTarget> printed;
};

class LabelSheetWindowTest : public LabelWindowTest {
protected:
    // The question window is built on the sheet's own flag, which is how a click there changes
    // what sheet->oneButtonFlag() returns. The sheet in turn needs the question window set before
    // it is shown for code "1".
    void SetUp() override
    {
        LabelWindowTest::SetUp();
        sheet = std::make_unique<TForm14>(*program);
        buttonCount = std::make_unique<TForm7>(sheet->oneButtonFlag());
        sheet->setButtonCountWindow(buttonCount.get());
        sheet->applyTexts(program->texts());
        buttonCount->applyTexts(program->texts());
        answer(*sheet);
    }
    // Shows the sheet for the model's label code; for "1" the question window gets `choice`.
    void showSheet(const char *choice = nullptr)
    {
        // Armed before show(), because the question is asked during show() and blocks it until a
        // radio button is clicked.
        if (choice)
            whenShown(buttonCount.get(), [this, choice] { buttonCount->findChild<QRadioButton *>(choice)->click(); });
        sheet->show();
        sheet->hide();
    }
    std::vector<int> visibleFields() const
    {
        std::vector<int> out;
        for (int n = 1; n <= LabelFile::kTexts; ++n) {
            // isHidden() tells whether the field itself was hidden. isVisible() would be false for
            // every field here, since showSheet has already hidden the sheet.
            if (!edit(*sheet, n)->isHidden())
                out.push_back(n);
        }
        return out;
    }

    // Members are destroyed in reverse order, so the question window goes first, while the sheet's
    // flag that it works on still exists.
    std::unique_ptr<TForm14> sheet;
    std::unique_ptr<TForm7> buttonCount;
};

TEST_F(LabelSheetWindowTest, OpenReadsATvlFileAndRefusesWhatIsNot)
{
    // The names are stored one byte per character; the byte E1 must come back as "á" in "Novák".
    folder.write("sheet.TVL", "[N]\r\n1=Nov\xE1k\r\n13=Svoboda\r\n24=Last\r\n");
    folder.write("lower.tvl", "[N]\r\n2=lower case\r\n");
    folder.write("sheet.txt", "[N]\r\n1=not a label file\r\n");
    // The length is given because the text contains zero bytes: seven characters up to the equals
    // sign plus three zeros make 10. Without it the array would end at the first zero.
    folder.write("broken.TVL", QByteArray("[N]\r\n1=\0\0\0", 10));
    folder.write("other.TVL", "[Setup]\r\nLang=English.lng\r\n");
    folder.write("abcd.TVL", "[N]\r\n5=eight characters\r\n");
    const QString cwd = QDir::currentPath();
    // Lets the bare name "abcd.TVL" be found. The current folder belongs to the whole process, so
    // it is put back at the end.
    QDir::setCurrent(folder.path());

    // Key n of the file belongs at index n - 1, so key 13 fills opened[12].
    QStringList opened(LabelFile::kTexts);
    opened[0] = "Novák";
    opened[12] = "Svoboda";
    opened[23] = "Last";
    QStringList lower(LabelFile::kTexts);
    lower[1] = "lower case";
    QStringList eight(LabelFile::kTexts);
    eight[4] = "eight characters";
    const QStringList typed = numberedTexts("Typed");
    // The limit for a name lies between 7 and 8 characters: "abc.TVL" counts as no selection,
    // while "abcd.TVL" is opened. A refused file must leave the typed texts alone.
    const struct {
        QString chosen;
        QString message;          // empty: none
        QStringList texts;        // empty: the typed texts stay
    } cases[] = {
        {folder.file("sheet.TVL"), {}, opened},
        {folder.file("lower.tvl"), {}, lower},
        {"abcd.TVL", {}, eight},
        {"", "No file selected", {}},
        {"abc.TVL", "No file selected", {}},
        {folder.file("sheet.txt"), "Selected file doesn't contain labels", {}},
        {folder.file("broken.TVL"), "binary data", {}},
        {folder.file("other.TVL"), "section [N] is missing", {}},
        {folder.file("gone.TVL"), "Cannot read " + folder.file("gone.TVL"), {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        // Typed afresh for each case, so a file that was opened earlier cannot make a later
        // refusal look right.
        fill(*sheet, typed);
        messages.clear();
        files = {c.chosen};
        sheet->Button2Click();
        if (c.message.isEmpty())
            EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
        else
            EXPECT_TRUE(messages.size() == 1 && messages[0].contains(c.message)) << messages.join('|').toStdString();
        EXPECT_EQ(shownTexts(*sheet), c.texts.isEmpty() ? typed : c.texts);
    }
    QDir::setCurrent(cwd);
    EXPECT_EQ(dialogs.value(0), "open|Open - label file|Label files for intercom (*.TVL *.tvl);;All files    *.* (*)|" + folder.path());
}

TEST_F(LabelSheetWindowTest, SaveWritesAll24TextsHiddenOnesToo)
{
    setLabelCode("1");
    showSheet("RadioButton2");
    // Only two fields are visible, yet fill() writes to the hidden ones too, so the saved file
    // shows whether hidden texts are included.
    ASSERT_EQ(visibleFields(), (std::vector<int>{1, 13}));
    fill(*sheet, numberedTexts("Name"));
    folder.write("kept.TVL", "[Other]\r\nx=1\r\n");

    const QString cwd = QDir::currentPath();
    QDir::setCurrent(folder.path());
    // Answers three clicks on Save: a cancelled dialog, a name of 8 characters, which Open would
    // accept but Save ignores without a message, and a full path that is written.
    files = {"", "abcd.TVL", folder.file("kept.TVL")};
    sheet->Button3Click();
    sheet->Button3Click();
    EXPECT_FALSE(QFile::exists(folder.file("abcd.TVL"))) << "a name of 8 characters writes nothing";
    sheet->Button3Click();
    QDir::setCurrent(cwd);
    EXPECT_TRUE(messages.isEmpty());
    EXPECT_EQ(*readLabelFile(folder.file("kept.TVL")), numberedTexts("Name"));
    // Saving into an existing file keeps its foreign section, here still at the start.
    EXPECT_TRUE(folder.read("kept.TVL").startsWith("[Other]\r\nx=1\r\n"));
    EXPECT_EQ(dialogs.value(0), "save|Save - label file|Label files for intercom (*.TVL *.tvl)|" + folder.path());

    // A file that cannot be written says why.
    QDir(folder.path()).mkdir("dir.TVL");
    // The name belongs to a folder, so it cannot be written as a file.
    files = {folder.file("dir.TVL")};
    sheet->Button3Click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains("dir.TVL")) << messages[0].toStdString();
}

TEST_F(LabelSheetWindowTest, ShowingEmptiesTheTextsAndShowsTheFieldsOfTheModel)
{
    std::vector<int> all(24);
    std::iota(all.begin(), all.end(), 1);
    const struct {
        const char *code;
        const char *choice;
        std::vector<int> visible;
        const char *hint; // nullptr: hidden
    } cases[] = {
        {"2", nullptr, all, nullptr},
        {"1", "RadioButton1", {1, 2, 3, 4}, "1 button = Large label - contains 4 rows"},
        // Any other code leaves the fields as they were.
        {"5", nullptr, {1, 2, 3, 4}, nullptr},
        {"1", "RadioButton2", {1, 13}, "2 buttons = two labels"},
        {"0", nullptr, {1, 13}, nullptr},
        {"3", nullptr, all, nullptr},
    };
    // The cases share one sheet and their order matters: code "5" must still show fields 1 to 4
    // from the case before it, and code "0" fields 1 and 13.
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.code << " " << (c.choice ? c.choice : ""));
        setLabelCode(c.code);
        fill(*sheet, numberedTexts("Old"));
        showSheet(c.choice);
        EXPECT_EQ(shownTexts(*sheet), QStringList(LabelFile::kTexts));
        EXPECT_EQ(visibleFields(), c.visible);
        auto *hint = sheet->findChild<QLabel *>("Label1");
        EXPECT_EQ(!hint->isHidden(), c.hint != nullptr);
        if (c.hint) {
            EXPECT_EQ(hint->text(), c.hint);
        }
    }
    EXPECT_EQ(sheet->windowTitle(), "Label printing");
    EXPECT_EQ(sheet->findChild<QPushButton *>("Button2")->text(), "Open");
}

TEST_F(LabelWindowTest, TypingStopsAtTheLimitButAFileTextStaysWhole)
{
    TForm14 sheet(*program);
    TForm5 pictures(*program);
    const struct {
        QLineEdit *edit;
        int limit;
    } fields[] = {{edit(sheet, 13), 25}, {edit(pictures, 7), 40}};
    for (const auto &f : fields) {
        SCOPED_TRACE(f.limit);
        // Types five characters too many: of 30 typed into the field with limit 25, 25 remain.
        QTest::keyClicks(f.edit, QString(f.limit + 5, u'x'));
        EXPECT_EQ(f.edit->text(), QString(f.limit, u'x'));

        // Set by the program, a text ten over the limit must survive whole. The plain maximum
        // length of QLineEdit would cut it. Typing may not lengthen it, but Backspace may shorten
        // it, from 35 to 34 for the first field.
        const QString fromFile = QString(f.limit + 10, u'y');
        f.edit->setText(fromFile);
        QTest::keyClicks(f.edit, QStringLiteral("zz"));
        EXPECT_EQ(f.edit->text(), fromFile) << "a longer text does not grow";
        QTest::keyClick(f.edit, Qt::Key_Backspace);
        EXPECT_EQ(f.edit->text(), fromFile.chopped(1));
        // Moving home and then to the end with marking selects the whole text, so the typed name
        // replaces it and fits the limit again.
        f.edit->home(false);
        f.edit->end(true);
        QTest::keyClicks(f.edit, QStringLiteral("Short name"));
        EXPECT_EQ(f.edit->text(), "Short name");
    }
}

TEST_F(LabelSheetWindowTest, TheQuestionIsLeftOnlyByAChoiceAndRemembersIt)
{
    // The flag is false both before the first answer and after choosing two buttons, so it does
    // not tell whether the question was answered.
    EXPECT_FALSE(sheet->oneButtonFlag());
    EXPECT_EQ(buttonCount->windowTitle(), "Number of buttons on main module");
    EXPECT_FALSE(buttonCount->windowFlags() & Qt::WindowCloseButtonHint);
    auto *one = buttonCount->findChild<QRadioButton *>("RadioButton1");
    auto *two = buttonCount->findChild<QRadioButton *>("RadioButton2");
    auto *select = buttonCount->findChild<QPushButton *>("Button1");
    EXPECT_EQ(one->text(), "1 button on main module");

    // Neither Select without a choice nor Escape leaves it.
    buttonCount->show();
    select->click();
    EXPECT_TRUE(buttonCount->isVisible());
    QTest::keyClick(buttonCount.get(), Qt::Key_Escape);
    EXPECT_TRUE(buttonCount->isVisible());
    buttonCount->close();
    EXPECT_TRUE(buttonCount->isVisible());

    // Clicking a choice answers at once; Select is needed only to confirm a mark left from an
    // earlier answer.
    one->click();
    EXPECT_FALSE(buttonCount->isVisible());
    EXPECT_TRUE(sheet->oneButtonFlag());

    // The mark stays: Select alone keeps the answer.
    buttonCount->show();
    EXPECT_TRUE(one->isChecked());
    select->click();
    EXPECT_FALSE(buttonCount->isVisible());
    EXPECT_TRUE(sheet->oneButtonFlag());

    buttonCount->show();
    two->click();
    EXPECT_FALSE(buttonCount->isVisible());
    EXPECT_FALSE(sheet->oneButtonFlag());
}

TEST_F(LabelSheetWindowTest, PrintDrawsTheSheetAndClosesTheWindowEvenWhenCancelled)
{
    setLabelCode("1");
    for (const bool confirmed : {true, false}) {
        SCOPED_TRACE(confirmed);
        printConfirmed = confirmed;
        // Cleared so that the cancelled pass cannot find the recording of the confirmed one.
        printed.reset();
        jobTitles.clear();
        // The sheet is filled once its start-up, which asks the question, is over.
        whenShown(buttonCount.get(), [this] {
            buttonCount->findChild<QRadioButton *>("RadioButton2")->click();
            // Armed from inside the question because showing the sheet empties its texts; names
            // filled in earlier would be lost. The click on Button1 then prints and closes the
            // sheet, which lets exec() return.
            whenShown(sheet.get(), [this] {
                fill(*sheet, numberedTexts("Name"));
                sheet->findChild<QPushButton *>("Button1")->click();
            });
        });
        sheet->exec();
        EXPECT_FALSE(sheet->isVisible());
        EXPECT_TRUE(sheet->findChild<QPushButton *>("Button1")->isEnabled());
        EXPECT_EQ(jobTitles, QStringList{"Label Vorix or Tavik"});
        if (confirmed) {
            ASSERT_TRUE(printed);
            // Two buttons with code "1": all 24 texts, as 55 × 15 mm labels, though two are shown.
            EXPECT_EQ(printed->pages()[0].frames().size(), 24u);
            // The rectangle is given by its edges in millimetres: 65 - 10 is the width of 55 and
            // 25 - 10 the height of 15.
            EXPECT_EQ(printed->pages()[0].frames()[0], PrintScale(1200).rectMm(10, 10, 65, 25));
        } else {
            EXPECT_FALSE(printed);
        }
    }
}

class PictureLabelWindowTest : public LabelWindowTest {
protected:
    void SetUp() override
    {
        LabelWindowTest::SetUp();
        window = std::make_unique<TForm5>(*program);
        window->applyTexts(program->texts());
        answer(*window);
        window->pictureDialog = [this](const QString &, const QString &) {
            return pictures.isEmpty() ? QString() : pictures.takeFirst();
        };
        // Three pictures for three outcomes: 100 x 40 pixels fits, 221 x 80 is one pixel wider
        // than the limit of 220 x 80, and broken.bmp starts like a bitmap but holds no image.
        QImage logo(100, 40, QImage::Format_RGB32);
        logo.fill(Qt::darkBlue);
        logo.save(folder.file("logo.png"));
        QImage large(221, 80, QImage::Format_RGB32);
        large.fill(Qt::red);
        large.save(folder.file("large.bmp"));
        folder.write("broken.bmp", "BM not a picture");
    }
    // Tests whether the control itself was hidden, as these tests never show the window and
    // isVisible() would be false throughout.
    bool shown(const char *name) const { return !window->findChild<QWidget *>(name)->isHidden(); }
    bool enabled(int n) const { return edit(*window, n)->isEnabled(); }

    std::unique_ptr<TForm5> window;
    QStringList pictures;
};

TEST_F(PictureLabelWindowTest, OpenShowsTheSizeTextsAndPicturesOfAnIdlFile)
{
    QByteArray idl = "[N]\r\n";
    for (int i = 1; i <= 24; ++i)
        idl += QByteArray::number(i) + "=Line " + QByteArray::number(i) + "\r\n";
    // Section [R] carries the size, here 3, and [F] the four panel pictures. Panel 1 gets a full
    // path and panel 3 a bare name, while an empty entry means no picture.
    folder.write("door.IDL", idl + "[R]\r\n1=3\r\n[F]\r\n1=" + folder.file("logo.png").toLocal8Bit() + "\r\n2=\r\n3=logo.png\r\n4=\r\n");
    files = {folder.file("door.IDL")};
    window->Button2Click();
    EXPECT_TRUE(messages.isEmpty()) << messages.join('|').toStdString();
    EXPECT_EQ(dialogs.value(0), "open|Open - label file|Label files for intercom (*.IDL *.idl);;All files    *.* (*)|" + folder.path());
    EXPECT_EQ(window->labelSize(), 3);
    EXPECT_TRUE(window->findChild<QRadioButton *>("RadioButton3")->isChecked());
    EXPECT_EQ(shownTexts(*window)[23], "Line 24");
    // Panels 1 and 3 show their pictures instead of lines 1-4; a relative name is found beside
    // the file.
    EXPECT_TRUE(shown("Image1") && shown("Image3"));
    EXPECT_FALSE(shown("Image2") || shown("Image4"));
    EXPECT_FALSE(shown("Edit1") || shown("Edit4") || shown("Edit13"));
    EXPECT_TRUE(shown("Edit5") && shown("Edit7"));
    // Size 3 uses lines 1-5.
    EXPECT_TRUE(enabled(5) && enabled(11));
    // Edit6, Edit12 and Edit24 are the sixth lines of panels 1, 2 and 4, one more than size 3
    // uses.
    EXPECT_FALSE(enabled(6) || enabled(12) || enabled(24));

    // Size 1 hides the picture and brings the lines back, but does not forget the picture: the
    // print at size 4 below still draws both.
    window->chooseSize(1);
    EXPECT_FALSE(shown("Image1"));
    EXPECT_TRUE(shown("Edit1"));
    EXPECT_TRUE(enabled(2));
    EXPECT_FALSE(enabled(3));

    // Printing at size 4 draws the pictures of panels 1 and 3 beside the texts.
    window->chooseSize(4);
    window->Button1Click();
    ASSERT_TRUE(printed);
    EXPECT_EQ(printed->pages()[0].pictures.size(), 2u);
    EXPECT_EQ(jobTitles, QStringList{"Label Vorix or Tavik"});
    EXPECT_TRUE(window->findChild<QPushButton *>("Button1")->isEnabled());
}

TEST_F(PictureLabelWindowTest, ADamagedOrForeignFileChangesNothing)
{
    folder.write("broken.IDL", QByteArray("[N]\r\n1=\x01\x02\x03", 10));
    // Its content would be a valid label section; the name's ending alone gets it refused.
    folder.write("door.txt", "[N]\r\n1=x\r\n");
    const QStringList typed = numberedTexts("Typed");
    const struct {
        QString chosen;
        QString message;
    } cases[] = {
        {folder.file("broken.IDL"), "binary data"},
        {folder.file("door.txt"), "Selected file doesn't contain labels"},
        {"", ""},
        {"a.IDL", ""}, // too short a name ends Open silently
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        // Size and texts are set before each case, so the two checks at the end can show that
        // neither was touched.
        window->chooseSize(2);
        fill(*window, typed);
        messages.clear();
        files = {c.chosen};
        window->Button2Click();
        if (c.message.isEmpty())
            EXPECT_TRUE(messages.isEmpty());
        else
            EXPECT_TRUE(messages.size() == 1 && messages[0].contains(c.message)) << messages.join('|').toStdString();
        EXPECT_EQ(shownTexts(*window), typed);
        EXPECT_EQ(window->labelSize(), 2);
    }
}

TEST_F(PictureLabelWindowTest, SaveWritesTheSizeTextsAndPictureNames)
{
    fill(*window, numberedTexts("Text"));
    window->chooseSize(4);
    pictures = {folder.file("logo.png")};
    window->pictureButtonClick(2);
    // The first save is cancelled and must write nothing; the second gets the path.
    files = {"", folder.file("labels.IDL")};
    window->Button3Click();
    EXPECT_FALSE(QFile::exists(folder.file("labels.IDL")));
    window->Button3Click();
    const Result<PictureLabelFile> saved = readPictureLabelFile(folder.file("labels.IDL"));
    ASSERT_TRUE(saved.ok()) << saved.error().toStdString();
    EXPECT_EQ(saved->texts, numberedTexts("Text"));
    EXPECT_EQ(saved->size, 4);
    // Panels count from 1 and the list from 0, so the picture chosen for panel 2 is the second
    // entry.
    EXPECT_EQ(saved->pictures, (QStringList{"", folder.file("logo.png"), "", ""}));
    EXPECT_EQ(dialogs.value(1), "save|Save - label file|Label files for intercom (*.IDL *.idl)|" + folder.path());
}

TEST_F(PictureLabelWindowTest, APictureTooLargeOrUnreadableIsRefusedWithOurMessage)
{
    window->chooseSize(3);
    // The cases run in order on panel 3. The refused large picture also removes the logo accepted
    // before it, so the kept name becomes empty. The flag follows the dialog, not the result: a
    // chosen file sets it even when refused, and a cancelled dialog clears it.
    const struct {
        QString chosen;
        QString message;
        QString kept;
        bool flag;
    } cases[] = {
        {folder.file("logo.png"), "", folder.file("logo.png"), true},
        {folder.file("large.bmp"), "Picture larger than 220 x 80 pixels - not used\n" + folder.file("large.bmp"), "", true},
        {folder.file("broken.bmp"), "Picture cannot be read - not used\n" + folder.file("broken.bmp"), "", true},
        {"", "", "", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.chosen.toStdString());
        messages.clear();
        pictures = {c.chosen};
        window->pictureButtonClick(3);
        EXPECT_EQ(messages, c.message.isEmpty() ? QStringList() : QStringList{c.message});
        EXPECT_EQ(window->pictureNames()[2], c.kept);
        EXPECT_EQ(window->pictureFlag(3), c.flag);
        EXPECT_EQ(shown("Image3"), !c.kept.isEmpty());
    }

    // A German language file gives the message in German.
    program->loadLanguage(folder.file("Deutsch.lng"));
    // The window gets no new applyTexts() call here, so the message has to follow the program's
    // current language.
    messages.clear();
    pictures = {folder.file("large.bmp")};
    window->pictureButtonClick(1);
    EXPECT_EQ(messages.value(0), QString::fromUtf8("Bild größer als 220 x 80 Pixel - nicht verwendet\n") + folder.file("large.bmp"));
}

TEST_F(PictureLabelWindowTest, NewEmptiesTheLabelsButKeepsThePictureFlags)
{
    window->chooseSize(4);
    fill(*window, numberedTexts("Text"));
    pictures = {folder.file("logo.png")};
    window->pictureButtonClick(1);
    window->Button9Click();
    EXPECT_EQ(window->labelSize(), 1);
    EXPECT_EQ(shownTexts(*window), QStringList(LabelFile::kTexts));
    // Four empty names, one for each panel, while the flag set by the earlier choice stays on.
    EXPECT_EQ(window->pictureNames(), QStringList(4));
    EXPECT_TRUE(window->pictureFlag(1));
    EXPECT_EQ(window->size(), QSize(550, 550));
}

class PrintLabelsCommandTest : public ::testing::Test {
protected:
    // The folder is passed in, so each case has its own Config.ini and log, and it must outlive
    // the returned window, which works in it.
    static std::unique_ptr<TForm1> open(const TempFolder &folder, int model)
    {
        testApp();
        folder.seedProgramFolder();
        folder.write("Config.ini", "[Setup]\r\nLang=English.lng\r\nLOGFILE=1\r\nIntercom=" + QByteArray::number(model) + "\r\n");
        TForm1::Options options;
        options.programFolder = folder.path();
        auto w = std::make_unique<TForm1>(options);
        w->messageBox = [](QMessageBox::Icon, const QString &, const QString &, QMessageBox::StandardButtons,
                           QMessageBox::StandardButton) { return QMessageBox::No; };
        // Replaced by an empty function so that no cable window opens during start-up.
        w->openCableWindow = [] {};
        w->show();
        QTest::qWait(20);
        return w;
    }
};

TEST_F(PrintLabelsCommandTest, TheModelsLabelCodeChoosesTheWindowAndThePollWaitsMeanwhile)
{
    // Positions in the shipped model list: the door phone ("4"), a Vorix ("2"), one without labels ("0").
    const struct {
        int model;
        const char *opened; // nullptr: none
        const char *logLine;
    } cases[] = {
        {0, "TForm5", "Print labels ArdoDoorPhone"},
        {1, "TForm14", "Print labels other"},
        {4, nullptr, nullptr},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.model);
        TempFolder folder;
        auto w = open(folder, c.model);
        CommController &controller = w->connection().controller();
        // Without a running poll at the start, finding it stopped later would prove nothing.
        ASSERT_TRUE(controller.statusTimerOn());
        QString shownWindow;
        bool pollStopped = false;
        // Both windows are watched, so opening the wrong one is recorded and closed as well
        // instead of holding the test in its modal loop.
        for (const char *name : {"TForm5", "TForm14"}) {
            auto *dialog = w->findChild<QDialog *>(name);
            ASSERT_TRUE(dialog);
            whenShown(dialog, [&, dialog, name] {
                shownWindow = name;
                // Read while the label window is open; both timers must be off for the poll to
                // count as stopped.
                pollStopped = !controller.statusTimerOn() && !controller.exchangeTimerOn();
                dialog->reject();
            });
        }
        w->findChild<QAction *>("Printlabels1")->trigger();
        QTest::qWait(20);
        EXPECT_EQ(shownWindow, c.opened ? c.opened : "");
        // For the model without labels no window opens, so the value keeps its initial false.
        EXPECT_EQ(pollStopped, c.opened != nullptr);
        EXPECT_TRUE(controller.statusTimerOn()) << "the poll runs again";
        w->program().log().StopLog();
        const QByteArray log = folder.read("LOG_comm_file.TXT");
        EXPECT_EQ(log.contains("Print labels"), c.logLine != nullptr);
        if (c.logLine) {
            EXPECT_TRUE(log.contains(c.logLine));
        }
        w->hide();
    }
}

} // namespace
