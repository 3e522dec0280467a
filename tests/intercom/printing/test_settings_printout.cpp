/*
 * Prints intercom settings to a target that records texts and frames, then checks what was printed
 * and at which dot. A test changes the fixture's settings, texts or window state and calls
 * print(), which runs PrintSettings() and flattens the recorded pages into one list. The lookups
 * find() and beside() search that list, so they show the latest print only. Expected positions
 * come mostly from ReportPager's layout for the same target, which must therefore exist before
 * layout() or width() is called.
 */
#include "gui_app.h"
#include "ini_file.h"
#include "page_painter.h"
#include "print_scale.h"
#include "recording_print_target.h"
#include "report_pager.h"
#include "settings_printout.h"
#include "shown_texts.h"

#include <QDir>

#include <gtest/gtest.h>

#include <optional>

// GoogleTest finds this by argument-dependent lookup, so it has to stand in the global namespace
// where QString lives, outside the unnamed one below. The quotes make leading and trailing blanks
// visible in failure messages.
static void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// A fixed date keeps the printed result independent of the day the tests run.
const QDate kDate(2026, 3, 1);

// A text as printed, with its page (0-based).
struct Placed {
    int page = 0;
    RecordedText text;
};

// A file that fails to load does not stop the test here: default-built texts are returned, and a
// wrong caption shows up later in the test's own expectations.
LanguageTexts languageFile(const char *name)
{
    const Result<IniFile> file = IniFile::load(QDir(VORIX_PROGRAM_DIR).filePath(QString::fromLatin1(name)));
    return file.ok() ? LanguageTexts::fromFile(file.value()) : LanguageTexts();
}

// Every setting away from its default and every telephone number filled, as a busy intercom's
// memory holds them.
IntercomSettings fullSettings()
{
    IntercomSettings s;
    s.setModelNames({"Vorix 1-99", "Vorix Compact 10"});
    const SettingsSchema &schema = s.schema();
    // The position in the schema is also the index the settings take, so one i serves both the
    // definition and the value being set.
    for (int i = 0; i < schema.count(); ++i) {
        const SettingDef &d = schema.settings()[i];
        switch (d.kind) {
        case SettingKind::Choice: s.setIndexAt(i, int(d.members.size()) - 1); break;
        case SettingKind::Flag: s.setIndexAt(i, d.defaultValue == "1" ? 0 : 1); break;
        case SettingKind::List: s.setIndexAt(i, s.itemCount(i) - 1); break;
        case SettingKind::Text:
            // The record number makes the telephone number: record 7 gives "00420541000007". Other
            // texts are filled with sevens up to their maximum length, the widest content they can
            // hold.
            s.setTextAt(i, d.filter == KeyFilter::Number ? QStringLiteral("00420%1").arg(541000000 + d.record)
                                                         : QString(d.maxLength, u'7'));
            break;
        }
    }
    return s;
}

// Inputs are members that a test may change before printing; the recorded target and the placed
// texts are the results. A test may print repeatedly, as each run replaces the results of the one
// before.
class SettingsPrintout : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Qt needs a GUI application object before fonts can be used and text measured, so this
        // comes ahead of any printing.
        guiTestApp();
        settings.setModelNames({"Vorix 1-99", "Vorix Compact 10"});
        settings.setIndex("ComboBox16", 0);
    }

    const std::vector<Placed> &print(RecordingPrintTarget &target)
    {
        PrintSettings(target, settings, texts, window, kDate);
        // Without this, texts from an earlier print in the same test would still be found.
        placed.clear();
        for (size_t p = 0; p < target.pages().size(); ++p)
            for (const RecordedText &t : target.pages()[p].texts)
                placed.push_back({int(p), t});
        return placed;
    }
    const std::vector<Placed> &print()
    {
        // A new target drops the pages of the last print. Tests that need a certain resolution or
        // paper size emplace their own target and call the other overload, which leaves it in
        // place.
        target.emplace();
        return print(*target);
    }
    // Reads the current target, so it is valid only once a target has been emplaced. The result
    // changes with the target's resolution and printable area.
    ReportPager::Layout layout() const { return ReportPager::layoutFor(PrintScale(target->dotsPerInchX()), target->printableDots()); }

    // Matches the whole text exactly and returns the first hit, in page order and then in
    // recording order. The result is a copy, so it outlives the next print().
    std::optional<Placed> find(const QString &text) const
    {
        for (const Placed &p : placed)
            if (p.text.text == text)
                return p;
        return std::nullopt;
    }
    // The text printed on the line of `caption`, starting at `x`.
    QString beside(const QString &caption, int x) const
    {
        // Only the first occurrence of the caption counts, and the value must match its page, its
        // top and x to the dot. The two bracketed results tell a missing caption from a missing
        // value, and tests also use "<nothing>" as an expected result.
        const std::optional<Placed> c = find(caption);
        if (!c)
            return QStringLiteral("<no caption %1>").arg(caption);
        for (const Placed &p : placed)
            if (p.page == c->page && p.text.top == c->text.top && p.text.x == x)
                return p.text.text;
        return QStringLiteral("<nothing>");
    }
    // Looks in the texts as they are now, so a test that switches language must assign `texts`
    // before asking for a caption.
    QString caption(const char *control) const { return texts.controlText("Main", QString::fromLatin1(control)); }
    // Measures with the target's own painter at the recorded size and weight, so a text that was
    // shrunk is measured as it was printed.
    int width(const RecordedText &t)
    {
        return PagePainter::textWidth(target->painter(), PagePainter::font(t.points, t.bold), t.text);
    }

    IntercomSettings settings;
    LanguageTexts texts;
    // The first text begins the page title, the next two share a line under the status heading,
    // and the flag selects DAY or NIGHT.
    PrintoutWindowState window{"Print", "Firmware: 2.31", "Reset: 12", true};
    // Optional, because the target is built anew for a print instead of being reused.
    std::optional<RecordingPrintTarget> target;
    std::vector<Placed> placed;
};

TEST_F(SettingsPrintout, CaptionsStandAt20MmAndValuesInTheValueColumn)
{
    // A printer of 300 dpi whose printable area is 200 × 287 mm.
    const PrintScale s(300);
    target.emplace(300, QSize(s.dots(200), s.dots(287)));
    print(*target);
    const double wmm = target->printableDots().width() / s.dotsPerMm();
    // With 200 mm of width this is (200 - 20) / 2 + 18, about 108 mm. The width is taken back from
    // whole dots, so it can differ slightly from 200, and the result is cut to a whole dot.
    const int valueX = int(s.dotsPerMm() * ((wmm - 20) / 2 + 18));

    const std::optional<Placed> mode = find("47 Mode");
    ASSERT_TRUE(mode);
    EXPECT_EQ(mode->text.x, s.dots(20));
    EXPECT_DOUBLE_EQ(mode->text.points, 9);
    EXPECT_FALSE(mode->text.bold);
    EXPECT_EQ(beside("47 Mode", valueX), "DAY/NIGHT mode (switchable)");

    const std::optional<Placed> heading = find("Basic parameters");
    ASSERT_TRUE(heading);
    EXPECT_EQ(heading->text.x, s.dots(14));
    EXPECT_TRUE(heading->text.bold && heading->text.italic && heading->text.underline);
    EXPECT_DOUBLE_EQ(heading->text.points, 10);
    // Lines follow each other 5 mm apart: the heading, GroupBox1, then GroupBox2.
    EXPECT_EQ(mode->text.top - heading->text.top, 2 * s.dots(5));

    // The first section begins 3 mm and a line below the first page's header.
    const std::optional<Placed> title = find("Print VorixSet");
    const std::optional<Placed> first = find("Select intercom");
    ASSERT_TRUE(title && first);
    EXPECT_EQ(first->text.top - title->text.top, s.dots(3) + s.dots(5));
    EXPECT_EQ(beside("Intercom model:", valueX), "Vorix 1-99");
}

TEST_F(SettingsPrintout, ValuesReadAsTheWindowShowsThem)
{
    settings.select("RadioButton31");
    settings.setIndex("ComboBox17", 0);
    settings.setText("Edit10", "0.5");
    settings.setFlag("CheckBox3", false);
    settings.setFlag("CheckBox7", true);
    // An index of -1 leaves the list with nothing selected, which the " mA" case below relies on.
    settings.setIndex("ComboBox14", -1);
    settings.setText("Edit7", "");
    print();
    const int v = layout().valueX;
    struct Case {
        const char *caption; // control whose caption begins the line
        QString value;
    };
    const Case cases[] = {
        {"GroupBox11", caption("RadioButton31")},
        {"Label61", "0.5 min"},         // a list with its unit
        {"Label20", "0.5 s"},           // an edit with its unit
        {"Label62", "2"},               // no unit
        {"CheckBox3", "-"},
        {"CheckBox7", "X"},
        {"Label68", "6"},               // a list by its item's text, not its index
        {"Label97", " mA"},             // nothing selected: an empty text and the unit
        {"Label6", "<nothing>"},        // an empty edit prints nothing
        {"Label89", "-10 dBm"},
        {"Label85", "-9 dB"},
        {"Label13", "55"},
    };
    // Captions are looked up cut to the label width, as marked ones are printed. Shorter ones pass
    // through left() unchanged, so a caption that prints whole belongs in this table only if it
    // fits.
    for (const Case &c : cases)
        EXPECT_EQ(beside(caption(c.caption).left(layout().labelChars), v), c.value) << c.caption;
}

TEST_F(SettingsPrintout, MarkedCaptionsAreCutToTheLabelWidthOthersPrintWhole)
{
    const QString longText = QStringLiteral("Ein sehr langer Text, der weit über die Breite der Bezeichnungsspalte hinausgeht");
    // The same long text is given to two controls, so the only difference left is whether the
    // caption is marked. The ü lies within the first 52 characters and must come through decoding
    // intact for either lookup to match.
    texts = LanguageTexts::fromFile(IniFile::fromBytes(
        ("[Page1]\r\n14=" + longText + "\r\n[Page10]\r\n5=" + longText + "\r\n").toLatin1()));
    // 200 mm printable: ((200 - 30) / 2) / 75 × 46 = 52.1, so 52 characters.
    const PrintScale s(600);
    target.emplace(600, QSize(s.dots(200), s.dots(287)));
    print(*target);
    ASSERT_EQ(layout().labelChars, 52);

    // The text has 80 characters, so the cut falls inside it and the colon added at the end is
    // lost as well.
    const QString cut = (longText + ":").left(52);     // Label10, marked
    const QString whole = "506 " + longText + ":";     // Label75, not marked
    EXPECT_TRUE(find(cut));
    EXPECT_FALSE(find(longText + ":"));
    ASSERT_TRUE(find(whole));
    // Printed whole, a caption wider than the label column is printed smaller, clear of the value.
    const RecordedText shrunk = find(whole)->text;
    EXPECT_LT(shrunk.points, 9);
    EXPECT_LT(shrunk.x + width(shrunk), layout().valueX);
    // The code relay caption is longer than the label width in English too.
    EXPECT_TRUE(find(caption("CheckBox13").left(52)));
    EXPECT_TRUE(find(caption("Label259").left(52))) << "short marked captions stay whole";
    EXPECT_TRUE(find(caption("Label259"))->text.bold);
}

TEST_F(SettingsPrintout, ALongValueIsPrintedSmallerInsideTheFrame)
{
    // This button's caption is too wide at 9 points for the room between the value column and the
    // frame.
    settings.select("RadioButton41");
    print();
    const QString value = caption("RadioButton41");
    const std::optional<Placed> shown = find(value);
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text.x, layout().valueX);
    EXPECT_LT(shown->text.points, 9);
    EXPECT_LT(shown->text.x + width(shown->text), layout().frame.right());
    EXPECT_DOUBLE_EQ(find(caption("Label7"))->text.points, 9) << "short texts keep their size";
}

TEST(ShownTexts, AnOptionGroupWithNoTickedButtonShowsItsLastCaption)
{
    const QStringList captions = {"Not activated", "1 pulse", "2 pulses"};
    // Three captions make 0 to 2 the valid range; -1 and 3 lie just outside it on either side, and
    // both fall back to the last caption.
    const std::pair<int, const char *> cases[] = {
        {0, "Not activated"}, {1, "1 pulse"}, {2, "2 pulses"}, {-1, "2 pulses"}, {3, "2 pulses"},
    };
    for (auto [ticked, shown] : cases)
        EXPECT_EQ(ShownTexts::choiceText(captions, ticked), shown) << ticked;
    EXPECT_EQ(ShownTexts::withoutHotKey("&Print"), "Print");
    // A doubled ampersand stands for a real one and is kept as a single "&"; a lone one marks the
    // hot key and is dropped.
    EXPECT_EQ(ShownTexts::withoutHotKey("Save && &print"), "Save & print");
}

TEST_F(SettingsPrintout, NumberSectionsLeaveOutButtonsWithoutNumbers)
{
    // The pair holds the setting names for a button's two number columns. Button 1 gets only the
    // first, button 12 only the second and button 99 both, so a line must appear when either is
    // filled.
    settings.setText(SettingsSchema::buttonNumbers(1).first, "0123456");
    settings.setText(SettingsSchema::buttonNumbers(12).second, "*77#");
    settings.setText(SettingsSchema::buttonNumbers(99).first, "111");
    settings.setText(SettingsSchema::buttonNumbers(99).second, "222");
    print();
    const ReportPager::Layout l = layout();

    EXPECT_EQ(beside("Button  1", l.firstNumberX), "0123456");
    EXPECT_EQ(beside("Button  1", l.secondNumberX), "<nothing>");
    EXPECT_EQ(beside("Button 12", l.firstNumberX), "<nothing>");
    EXPECT_EQ(beside("Button 12", l.secondNumberX), "*77#");
    EXPECT_EQ(beside("Button 99", l.firstNumberX), "111");
    EXPECT_EQ(beside("Button 99", l.secondNumberX), "222");
    EXPECT_EQ(find("Button 99")->text.x, l.labelX);
    // These buttons share their sections with the filled ones, so the omission is decided for each
    // button and not for the section as a whole.
    for (const char *absent : {"Button  2", "Button 11", "Button 91"})
        EXPECT_FALSE(find(absent)) << absent;

    // Each section's heading carries the column titles, underlined.
    EXPECT_EQ(beside("Buttons 91-99", l.firstNumberX), "Day / Group1");
    EXPECT_EQ(beside("Buttons 91-99", l.secondNumberX), "Night / Group2");
    EXPECT_TRUE(find("Day / Group1")->text.underline);
    // Button 12 follows its heading directly.
    EXPECT_EQ(find("Button 12")->text.top - find("Buttons 11-20")->text.top, l.lineStep);
}

TEST_F(SettingsPrintout, WithoutNumbersTheTenSectionsPrintTheirHeadingsOnly)
{
    print();
    int headings = 0, buttons = 0, columnTitles = 0;
    for (const Placed &p : placed) {
        // Each comparison adds 0 or 1. The trailing blank keeps the two counts apart: "Buttons
        // 1-10" does not begin with "Button ".
        headings += p.text.text.startsWith("Buttons ");
        buttons += p.text.text.startsWith("Button ");
        columnTitles += p.text.text == "Day / Group1" || p.text.text == "Night / Group2";
    }
    EXPECT_EQ(headings, 10);
    EXPECT_EQ(buttons, 0);
    // Ten headings with two column titles each.
    EXPECT_EQ(columnTitles, 20);
    // The last heading stands a line below the one before it.
    EXPECT_EQ(find("Buttons 91-99")->text.top - find("Buttons 81-90")->text.top, layout().lineStep);
}

TEST_F(SettingsPrintout, AFullReportRunsOverPagesEachFramedWithItsHeader)
{
    settings = fullSettings();
    print();
    const ReportPager::Layout l = layout();
    const PrintScale s(target->dotsPerInchX());
    const size_t pages = target->pages().size();
    ASSERT_GE(pages, 5u) << "every button has its numbers";

    for (size_t p = 0; p < pages; ++p) {
        const RecordedPage &page = target->pages()[p];
        ASSERT_EQ(page.frames().size(), 1u) << "page " << p + 1;
        EXPECT_EQ(page.frames().front(), l.frame);
        // The label counts pages from 1 while p counts from 0, and its three leading blanks are
        // part of the text being matched.
        const RecordedText *label = page.find(QStringLiteral("   Pg.- %1 -").arg(p + 1));
        ASSERT_TRUE(label) << "page " << p + 1;
        const RecordedText *title = page.find("Print VorixSet");
        ASSERT_TRUE(title) << "page " << p + 1;
        // With 5 mm lines both come to 15 mm, but a sum of two values rounded to dots can differ
        // by a dot from one rounded value, so each page is checked with its own formula.
        EXPECT_EQ(title->top, p == 0 ? s.dots(10) + l.lineStep : s.dots(15));
        for (const RecordedText &t : page.texts)
            EXPECT_LT(t.top, l.bottomLimit) << t.text.toStdString() << " on page " << p + 1;
    }
    // Every button is printed, and nothing twice.
    for (int b = 1; b <= 99; ++b) {
        // The number is padded with blanks to three characters: 7 gives "Button  7" and 12 gives
        // "Button 12".
        const QString label = QStringLiteral("Button%1").arg(b, 3);
        int count = 0;
        for (const Placed &p : placed)
            count += p.text.text == label;
        EXPECT_EQ(count, 1) << b;
    }
    // A continuation page's first line stands a line and 3 mm below its header.
    int firstLine = INT_MAX;
    // Texts at 15 mm are the header, so the smallest top below them is the page's first line. If
    // nothing followed the header, INT_MAX would remain and fail the comparison.
    for (const RecordedText &t : target->pages()[1].texts)
        if (t.top > s.dots(15))
            firstLine = std::min(firstLine, t.top);
    EXPECT_EQ(firstLine, s.dots(15) + l.lineStep + s.dots(3));
}

TEST_F(SettingsPrintout, SectionsFollowTheNavigationTreeWithTheStatusSecond)
{
    settings.setNavBlank(12, true);
    print();
    QStringList headings;
    // Headings are recognised by their italic type, so this list holds them in the order they were
    // printed.
    for (const Placed &p : placed)
        if (p.text.italic)
            headings << p.text.text;
    QStringList expected;
    // Of the 26 nodes, node 12 is left out and the status heading is put in right after node 0,
    // which gives 26 expected headings.
    for (int node = 0; node < 26; ++node) {
        if (node != 12)
            expected << caption(QStringLiteral("TreeView1.node%1").arg(node).toLatin1().constData());
        if (node == 0)
            expected << "Status:";
    }
    EXPECT_EQ(headings, expected);
    // A node the model's template blanks has no heading, but its settings are printed.
    EXPECT_TRUE(find(caption("Label89")));
}

TEST_F(SettingsPrintout, StatusShowsThePanelsAndDayOrNightInAnyLanguage)
{
    struct Case {
        const char *language;
        bool day;
        const char *shown;
    };
    // The expected words are the same for both languages: DAY and NIGHT stay in English even when
    // the caption beside them is German.
    const Case cases[] = {{"English.lng", true, "DAY"}, {"English.lng", false, "NIGHT"},
                          {"Deutsch.lng", true, "DAY"}, {"Deutsch.lng", false, "NIGHT"}};
    for (const Case &c : cases) {
        texts = languageFile(c.language);
        window.dayMode = c.day;
        print();
        const ReportPager::Layout l = layout();
        const std::optional<Placed> heading = find("Status:");
        ASSERT_TRUE(heading) << c.language;
        EXPECT_EQ(beside("Firmware: 2.31", l.valueX), "Reset: 12");
        EXPECT_EQ(find("Firmware: 2.31")->text.top, heading->text.top + l.lineStep);
        const QString mode = caption("Label60") + ":";
        EXPECT_EQ(beside(mode, l.valueX), c.shown) << c.language;
        // An empty line ends the section.
        const std::optional<Placed> next = find(caption("TreeView1.node1"));
        ASSERT_TRUE(next);
        EXPECT_EQ(next->text.top, find(mode)->text.top + 2 * l.lineStep);
    }
}

TEST_F(SettingsPrintout, GermanCaptionsAndTitleComeFromTheLanguageFile)
{
    texts = languageFile("Deutsch.lng");
    // The texts must already be German here, since caption() reads them. The ampersand in front
    // stands for a menu's hot key and must not reach the title.
    window.printCommand = "&" + caption("Print1");
    print();
    EXPECT_TRUE(find("Drucken VorixSet")) << "the Print command's caption without its hot key, then Message 24";
    EXPECT_TRUE(find("Grundparameter"));
    EXPECT_TRUE(find("Relais 1"));
    EXPECT_TRUE(find("47 Betriebsart"));
    EXPECT_EQ(beside("47 Betriebsart", layout().valueX), "TAG/NACHT-Betrieb (umschaltbar)");
    EXPECT_FALSE(find("Basic parameters"));
}

TEST_F(SettingsPrintout, ScheduleAndExternalCodesLines)
{
    // The four fields are the hour and minute of Sunday's day, then of its night: "06" and "30"
    // print as "06:30", "22" and "15" as " - 22:15". Saturday is left alone and prints 00:00.
    settings.setText("Edit63", "06");
    settings.setText("Edit64", "30");
    settings.setText("Edit65", "22");
    settings.setText("Edit66", "15");
    settings.setText("Edit22", "4711");
    settings.setText("Edit52", "990");
    print();
    const ReportPager::Layout l = layout();
    // 26 mm right of the day's column, or further where the day's title is wider.
    const int titleWidth = PagePainter::textWidth(target->painter(), PagePainter::font(9), "Beginning of the day");
    const int night = l.valueX + std::max(PrintScale(target->dotsPerInchX()).dots(26), titleWidth);

    EXPECT_EQ(beside("00 Sunday", l.valueX), "06:30");
    EXPECT_EQ(beside("00 Sunday", night), " - 22:15");
    EXPECT_EQ(beside("06 Saturday", night), " - 00:00");
    const std::optional<Placed> titles = find("Beginning of the day");
    ASSERT_TRUE(titles);
    EXPECT_EQ(titles->text.x, l.valueX);
    EXPECT_EQ(find(" - Beginning of the night")->text.x, night);
    EXPECT_EQ(find("00 Sunday")->text.top, titles->text.top + l.lineStep);

    // Per validity class: the class and its one-pulse box, codes 1-5, the class and its
    // two-pulse box, code "*".
    const std::optional<Placed> group = find("321 Valid 24 hours a day");
    ASSERT_TRUE(group);
    int star = -1;
    for (const Placed &p : placed)
        if (p.text.text == "*" && p.text.top > group->text.top && star < 0)
            star = p.text.top;
    // Counting down from the group's line: five codes, then the class again with its two-pulse
    // box, then the star, which makes seven lines.
    EXPECT_EQ(star, group->text.top + 7 * l.lineStep);
    EXPECT_EQ(beside("321 Valid 24 hours a day", l.valueX), "1 pulse");
    int starLineValues = 0;
    // The number must stand at the star's height in the value column exactly once; finding it
    // elsewhere on the printout would not count.
    for (const Placed &p : placed)
        starLineValues += p.text.top == star && p.text.x == l.valueX && p.text.text == "4711";
    EXPECT_EQ(starLineValues, 1);
    EXPECT_TRUE(find("990"));
}

} // namespace
