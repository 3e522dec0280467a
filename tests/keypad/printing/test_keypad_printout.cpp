/*
 * Prints the keypad's settings into a recording target and checks the texts, their order and their
 * places on the page. print() flattens all recorded pages into one list in print order; find(),
 * beside() and lines() then search that list by text and by column. The columns come from a layout
 * calculated for the same target, so expected and printed places share one scale. A test that
 * needs another paper size or resolution sets up the target, and changes settings or texts, before
 * it prints.
 */
#include "gui_app.h"
#include "ini_file.h"
#include "keypad_printout.h"
#include "page_painter.h"
#include "print_scale.h"
#include "recording_print_target.h"
#include "report_pager.h"

#include <QLocale>

#include <gtest/gtest.h>

#include <optional>

// Lets GoogleTest show a QString as readable text in a failure. It stands outside the unnamed
// namespace because argument-dependent lookup searches QString's own, the global one.
static void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A fixed date keeps the header's text independent of the day the test runs.
const QDate kDate(2026, 3, 1);
const QString kPrintCommand = QStringLiteral("Tisk nastavení");

// One recorded text with the page it is on, counted from 0.
struct Placed {
    int page = 0;
    RecordedText text;
};

class KeypadPrintoutTest : public ::testing::Test {
protected:
    // Qt needs a GUI application before fonts can be measured and text painted.
    void SetUp() override { guiTestApp(); }

    void print(std::optional<RecordingPrintTarget> &into)
    {
        // A target the test has set up is kept; otherwise a default one is made.
        if (!into)
            into.emplace();
        PrintKeypadSettings(*into, settings, texts, printCommand, kDate);
        // The list is rebuilt from all recorded pages, so every lookup below is valid only after a
        // print.
        placed.clear();
        for (size_t p = 0; p < into->pages().size(); ++p)
            for (const RecordedText &t : into->pages()[p].texts)
                placed.push_back({int(p), t});
    }
    void print() { print(target); }

    ReportPager::Layout layout() const
    {
        // Dereferences the target, so it may be called only once a target exists.
        return ReportPager::layoutFor(PrintScale(target->dotsPerInchX()), target->printableDots());
    }
    std::optional<Placed> find(const QString &text) const
    {
        // Returns the first exact match in print order. Some labels occur more than once, such as
        // "Doba sepnutí:", and only the earliest of them is found this way.
        for (const Placed &p : placed)
            if (p.text.text == text)
                return p;
        return std::nullopt;
    }
    // What is printed in the value column on the line of `label`.
    QString beside(const Placed &label) const
    {
        // A value belongs to a label when it has the same page, the same top and the value
        // column's x. All three are compared exactly, so a value even one dot off its line counts
        // as not printed.
        for (const Placed &p : placed)
            if (p.page == label.page && p.text.top == label.text.top && p.text.x == layout().valueX)
                return p.text.text;
        return QStringLiteral("<nothing>");
    }
    QString beside(const QString &label) const
    {
        // Reports a missing label by name, so a failed comparison tells it apart from a label
        // without a value.
        const std::optional<Placed> l = find(label);
        return l ? beside(*l) : QStringLiteral("<no label %1>").arg(label);
    }
    // The labels printed at the label column, in print order, with their values.
    QList<QPair<QString, QString>> lines() const
    {
        QList<QPair<QString, QString>> out;
        for (const Placed &p : placed)
            if (p.text.x == layout().labelX)
                out.append({p.text.text, beside(p)});
        return out;
    }
    QString caption(const char *control) const { return texts.controlText("Main", QString::fromLatin1(control)); }

    KeypadSettings settings;
    KeypadTexts texts;
    QString printCommand = kPrintCommand;
    std::optional<RecordingPrintTarget> target;
    std::vector<Placed> placed;
};

} // namespace

TEST_F(KeypadPrintoutTest, EveryGroupPrintsItsRowsInWindowOrder)
{
    settings.setListIndex("ComboBox1", 13);
    settings.setListIndex("ComboBox4", 2);
    settings.setListIndex("ComboBox7", 15);
    settings.setListIndex("ComboBox8", 9);
    settings.setFlag("CheckBox1", true);
    settings.setFlag("CheckBox2", true);
    settings.setFlag("CheckBox3", false);
    settings.setCode(1, "1234");
    settings.setCode(10, "99887766");
    settings.setCode(11, "05");
    print();

    // Each code group numbers its rows from 1, so code 11 stands beside the second "1" and code 10
    // beside the first "10". Index 13 prints as its list text 25, not as the index. In all there
    // are 13 setting rows and 20 code rows.
    const QList<QPair<QString, QString>> expected = {
        {"Doba sepnutí:", "25"}, {"Režim spínace:", "On-Off"}, {"Doba mezi impulsy:", "5"},
        {"Doba sepnutí:", "5"}, {"Doba pred sepnutím:", "0.5"},
        {"Doba sepnutí:", "5"}, {"Doba držení tlacítka:", "10"}, {"Reaguje na rozpojení", "Ano"},
        {"Připojení ArdoDoorPhone", "Ano"}, {"Ovládá spínač v ArdoDoorPhone", "Ne"},
        {"Čas mezi stisky tlačítek [sec] :", "10"}, {" Zvuková signalizace ", "Ne"}, {"Optická signalizace LED", "Ano"},
        {"1", "1234"}, {"2", ""}, {"3", ""}, {"4", ""}, {"5", ""}, {"6", ""}, {"7", ""}, {"8", ""}, {"9", ""},
        {"10", "99887766"},
        {"1", "05"}, {"2", ""}, {"3", ""}, {"4", ""}, {"5", ""}, {"6", ""}, {"7", ""}, {"8", ""}, {"9", ""}, {"10", ""},
    };
    QList<QPair<QString, QString>> printed = lines();
    // An empty value draws nothing.
    for (auto &line : printed)
        if (line.second == "<nothing>")
            line.second.clear();
    EXPECT_EQ(printed, expected);

    QStringList headings;
    for (const Placed &p : placed) {
        // The header's date starts in the same column as the headings, so the size of 10 points is
        // needed to tell them apart.
        if (p.text.x != layout().headingX || p.text.points != 10)
            continue;
        headings << p.text.text;
        EXPECT_TRUE(p.text.bold && p.text.italic && p.text.underline) << p.text.text.toStdString();
    }
    EXPECT_EQ(headings, (QStringList{caption("LMDGroupBox2"), caption("LMDGroupBox5"), caption("LMDGroupBox6"),
                                     caption("LMDGroupBox3"), caption("LMDGroupBox4"), caption("Hesla1"),
                                     caption("LMDGroupBox1")}));
    ASSERT_EQ(target->pages().size(), 1u) << "the keypad's settings fit on one A4 page";
}

TEST_F(KeypadPrintoutTest, TheSecondDoorPhoneRowIsTheOutgoingButtonsOwnSetting)
{
    // The door phone is off, its outgoing button box on: the row says so, not the door phone again.
    settings.setFlag("CheckBox5", true);
    // CheckBox2 is left at its default, which is off, so the two rows must differ; a row that
    // repeated the door phone's value would print "Ne" twice.
    print();
    EXPECT_EQ(beside(caption("CheckBox2")), "Ne");
    EXPECT_EQ(beside(caption("CheckBox5")), "Ano");
}

TEST_F(KeypadPrintoutTest, TheHeaderAndTheFirstHeadingStandWhereTheLayoutPutsThem)
{
    // A printer of 300 dpi whose printable area is 200 × 287 mm.
    const PrintScale s(300);
    // Set before printing, so that print() keeps it and layout() calculates with its 300 dpi.
    target.emplace(300, QSize(s.dots(200), s.dots(287)));
    print();
    const ReportPager::Layout l = layout();

    const std::optional<Placed> title = find("Tisk nastavení ArdoKeyBoard");
    ASSERT_TRUE(title);
    EXPECT_EQ(title->text.points, 12);
    EXPECT_TRUE(title->text.bold);
    const int titleWidth = PagePainter::textWidth(target->painter(), PagePainter::font(12, true), title->text.text);
    // The title is centred on the value column, not on the page: half its width lies to the left
    // of valueX. The width is measured with the same font of 12 points, bold.
    EXPECT_EQ(title->text.x, l.valueX - titleWidth / 2);
    // One line below the 10 mm mark. Title, date and page number share this top.
    const int headerTop = s.dots(10) + l.lineStep;
    EXPECT_EQ(title->text.top, headerTop);

    const std::optional<Placed> date = find(QLocale().toString(kDate, QLocale::ShortFormat));
    ASSERT_TRUE(date);
    EXPECT_EQ(date->text.x, s.dots(14));
    EXPECT_EQ(date->text.top, headerTop);
    const std::optional<Placed> page = find("   Pg.- 1 -");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->text.top, headerTop);

    // Two lines, 3 mm and a line below the header.
    const std::optional<Placed> heading = find(caption("LMDGroupBox2"));
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->text.top, headerTop + 3 * l.lineStep + s.dots(3));
    EXPECT_EQ(heading->text.x, s.dots(14));
    const std::optional<Placed> first = find(caption("Label24"));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->text.x, s.dots(20));
    EXPECT_EQ(first->text.top, heading->text.top + 2 * l.lineStep) << "the second row of the first group";
    // 52 characters of a label on a 200 mm wide page.
    EXPECT_EQ(l.labelChars, 52);
}

TEST_F(KeypadPrintoutTest, LongCaptionsAreCutToTheLabelColumnButCodeLabelsAreNot)
{
    const QByteArray longText(70, 'W');
    // The three long texts become one row label, one check box caption and one group heading,
    // which lets the test compare cut and uncut texts in one print.
    texts = KeypadTexts::fromFile(IniFile::fromBytes("[TAB2]\r\n201=" + longText + "\r\n219=" + longText +
                                                     "\r\n3=" + longText + "\r\n"));
    print();
    const int limit = layout().labelChars;
    // If the limit reached 70 characters nothing would be cut, and the checks below would prove
    // nothing.
    ASSERT_LT(limit, 70);
    int cut = 0;
    for (const Placed &p : placed) {
        if (p.text.text.startsWith("WWW") && p.text.x == layout().labelX) {
            EXPECT_EQ(p.text.text.size(), limit);
            ++cut;
        }
    }
    EXPECT_EQ(cut, 2) << "the switching time's label and the check box's caption";
    // A heading is not cut.
    EXPECT_TRUE(find(QString::fromLatin1(longText)));
    EXPECT_TRUE(find("10"));
    // The cut label keeps clear of the value column, in a smaller size where it must.
    for (const Placed &p : placed) {
        if (p.text.x == layout().labelX) {
            // W is among the widest letters, so the cut by character count alone may still be too
            // wide. The width is therefore measured in the size that was really used for the
            // label.
            const int w = PagePainter::textWidth(target->painter(), PagePainter::font(p.text.points, p.text.bold), p.text.text);
            EXPECT_LT(p.text.x + w, layout().valueX) << p.text.text.toStdString();
        }
    }
}

TEST_F(KeypadPrintoutTest, YesAndNoComeFromTheLanguage)
{
    texts = KeypadTexts::fromFile(IniFile::fromBytes("[Message]\r\n153=Yes\r\n154=No\r\n"));
    // CheckBox3 keeps its default, which is on, so one print shows both words.
    settings.setFlag("CheckBox4", false);
    print();
    EXPECT_EQ(beside(caption("CheckBox3")), "Yes");
    EXPECT_EQ(beside(caption("CheckBox4")), "No");
    EXPECT_FALSE(find("Ano"));
}

TEST_F(KeypadPrintoutTest, AContinuationPageHasNoProgramNameInItsHeaderAndEveryPageItsFrame)
{
    // A5 landscape printable height: the rows do not fit on one page.
    const PrintScale s(600);
    // Only 130 mm high instead of 287, with the width unchanged, so the columns stay comparable
    // while the rows run over to a second page.
    target.emplace(600, QSize(s.dots(200), s.dots(130)));
    printCommand = "&Print";
    print();
    ASSERT_GE(target->pages().size(), 2u);
    const ReportPager::Layout l = layout();

    for (size_t p = 0; p < target->pages().size(); ++p) {
        // Each page must carry exactly one frame, in the same place, although the header differs
        // between the first page and the next.
        const std::vector<QRect> frames = target->pages()[p].frames();
        ASSERT_EQ(frames.size(), 1u) << "page " << p + 1;
        EXPECT_EQ(frames[0], l.frame);
    }

    const std::optional<Placed> first = find("Print ArdoKeyBoard");
    ASSERT_TRUE(first) << "the hot-key mark is not printed";
    EXPECT_EQ(first->page, 0);
    // The width is measured with the ampersand although it is not drawn, so the visible title
    // stands slightly left of the true centre.
    const int markedWidth = PagePainter::textWidth(target->painter(), PagePainter::font(12, true), "&Print ArdoKeyBoard");
    EXPECT_EQ(first->text.x, l.valueX - markedWidth / 2) << "centred as the caption with its mark";

    // The lookup compares whole texts, so the first page's longer title does not match and this
    // finds the continuation header.
    const std::optional<Placed> second = find("Print");
    ASSERT_TRUE(second);
    EXPECT_EQ(second->page, 1);
    // A continuation header stands at 15 mm, without the extra line step the first page's header
    // has.
    EXPECT_EQ(second->text.top, s.dots(15));
    EXPECT_EQ(second->text.points, 12);
    const std::optional<Placed> number = find("   Pg.- 2 -");
    ASSERT_TRUE(number);
    EXPECT_EQ(number->page, 1);
    EXPECT_EQ(number->text.top, s.dots(15));
    int ardoOnSecond = 0;
    // The condition counts as 0 or 1, which makes the sum the number of texts on page 2 that
    // contain the name.
    for (const Placed &p : placed)
        ardoOnSecond += p.page == 1 && p.text.text.contains("ArdoKeyBoard");
    EXPECT_EQ(ardoOnSecond, 0);

    // Nothing is printed below the bottom limit, and the last code is on the last page.
    for (const Placed &p : placed)
        EXPECT_LT(p.text.top, l.bottomLimit) << p.text.text.toStdString();
    // All 13 setting rows and 20 code rows are there, so none was lost or repeated at the page
    // break.
    EXPECT_EQ(lines().size(), 33);
}
