#include "settings_printout.h"

#include "page_painter.h"
#include "print_target.h"
#include "report_pager.h"
#include "shown_texts.h"

#include <QList>

#include <algorithm>

namespace {

constexpr int kLinePoints = 9;
constexpr int kHeadingPoints = 10;
// Space kept free before the next column and inside the frame. A text that would run into it is
// printed smaller: the printer's face may be wider than the one the column widths were made for,
// and a language's long caption or a long option caption must neither hide under the value nor
// leave the frame.
constexpr double kColumnGapMm = 1.5;
// Before the first section, below the first page's header.
constexpr double kFirstSectionGapMm = 3;
// The schedule's night column stands this far right of the value column.
constexpr double kNightColumnMm = 26;
constexpr int kScheduleDays = 7;
constexpr int kNumberPages = 10;
constexpr int kButtonsPerPage = 10;
constexpr int kLastButton = 99;
constexpr int kStatusSection = -1;

enum class Kind {
    Heading,        // a navigation node's text; `number` is the node, the status heading when -1
    Status,         // the status bar's panels and the day/night mode
    Line,           // caption of control `caption`, value of setting `value`
    CaptionPair,    // caption of control `caption`, then the caption of control `value`
    CodeLine,       // external code label `number`, value of setting `value`
    GroupTitle,     // caption of control `caption` alone, in bold
    ScheduleTitles, // the day's and the night's beginning above their columns
    ScheduleDay,    // day `number` (0 Sunday) with its two times
    Numbers,        // telephone-number page `number` (1-10)
};

struct Row {
    Kind kind = Kind::Line;
    QString caption;
    QString value;
    int number = 0;
    bool cut = false;  // the caption is cut to the label column's characters
    bool bold = false; // the caption is bold
};

Row row(Kind kind, const QString &caption = {}, const QString &value = {}, int number = 0)
{
    Row r;
    r.kind = kind;
    r.caption = caption;
    r.value = value;
    r.number = number;
    return r;
}
Row heading(int node) { return row(Kind::Heading, {}, {}, node); }
Row line(const char *caption, const char *value) { return row(Kind::Line, caption, value); }
Row cutLine(const char *caption, const char *value)
{
    Row r = line(caption, value);
    r.cut = true;
    return r;
}
// An option group or a check box prints its own caption.
Row choice(const char *group) { return line(group, group); }
Row cutCheck(const char *box) { return cutLine(box, box); }
Row groupTitle(const char *box) { return row(Kind::GroupTitle, box); }

QString edit(int n) { return QStringLiteral("Edit%1").arg(n); }

// One relay's external codes: per validity class a line naming its one-pulse box and five
// codes, then a line naming its two-pulse box and the sixth code.
void externalCodes(QList<Row> &rows, const char *const (&classes)[3][3], int firstEdit)
{
    int n = firstEdit;
    for (const auto &c : classes) {
        rows << row(Kind::CaptionPair, c[0], c[1]);
        for (int k = 1; k <= 5; ++k)
            rows << row(Kind::CodeLine, {}, edit(n++), k);
        rows << row(Kind::CaptionPair, c[0], c[2]);
        rows << row(Kind::CodeLine, {}, edit(n++), 6);
    }
}

QList<Row> reportRows()
{
    QList<Row> r;
    r << heading(0) << line("Label124", "ComboBox16");
    r << heading(kStatusSection) << row(Kind::Status);
    r << heading(1) << choice("GroupBox1") << choice("GroupBox2") << choice("GroupBox3") << choice("GroupBox4")
      << cutLine("Label10", "Edit1");
    r << heading(2) << line("Label13", "Edit2") << line("Label14", "Edit3") << line("Label15", "Edit4")
      << line("Label16", "Edit5");
    r << heading(3) << choice("GroupBox8") << choice("GroupBox9") << choice("GroupBox10");
    r << heading(4) << cutLine("Label17", "Edit6");
    r << heading(5) << choice("GroupBox11") << line("Label6", "Edit7") << line("Label18", "Edit8")
      << line("Label19", "Edit9") << line("Label20", "Edit10") << line("Label21", "Edit11") << cutCheck("CheckBox1")
      << choice("GroupBox13");
    r << heading(6);
    const char *const relay1[3][3] = {{"GroupBox18", "GroupBox173", "GroupBox174"},
                                      {"GroupBox19", "GroupBox175", "GroupBox176"},
                                      {"GroupBox17", "GroupBox171", "GroupBox172"}};
    externalCodes(r, relay1, 17);
    r << heading(7) << cutCheck("CheckBox13") << groupTitle("GroupBox31") << cutLine("Label255", "Edit53")
      << cutLine("Label256", "Edit281") << groupTitle("GroupBox32") << cutLine("Label257", "Edit291")
      << cutLine("Label258", "Edit292");
    Row otherModes = cutLine("Label259", "Edit293");
    otherModes.bold = true;
    r << otherModes;
    r << heading(8) << choice("GroupBox14") << line("Label7", "Edit12") << line("Label8", "Edit13")
      << line("Label12", "Edit14") << line("Label22", "Edit15") << line("Label23", "Edit16") << cutCheck("CheckBox2")
      << choice("GroupBox15");
    r << heading(9);
    const char *const relay2[3][3] = {{"GroupBox20", "GroupBox201", "GroupBox202"},
                                      {"GroupBox21", "GroupBox204", "GroupBox203"},
                                      {"GroupBox22", "GroupBox205", "GroupBox206"}};
    externalCodes(r, relay2, 35);
    r << heading(10) << groupTitle("GroupBox23") << cutLine("Label61", "ComboBox17") << cutLine("Label62", "Edit54")
      << cutLine("Label63", "Edit55") << cutLine("Label64", "Edit56") << cutLine("Label65", "Edit57")
      << cutLine("Label66", "Edit58") << groupTitle("GroupBox24") << line("Label67", "ComboBox1")
      << line("Label68", "ComboBox2") << line("Label69", "ComboBox3");
    r << heading(11) << line("Label72", "Edit59") << line("Label73", "Edit60") << line("Label74", "Edit61")
      << line("Label75", "Edit62") << line("Label83", "ComboBox4") << line("Label84", "ComboBox5")
      << line("Label85", "ComboBox6");
    r << heading(12) << groupTitle("GroupBox26") << line("Label86", "ComboBox7") << line("Label87", "ComboBox8")
      << line("Label88", "ComboBox9") << line("Label89", "ComboBox10") << groupTitle("GroupBox27")
      << cutCheck("CheckBox3") << cutCheck("CheckBox4") << line("Label91", "ComboBox11")
      << line("Label92", "ComboBox12") << line("Label93", "ComboBox13") << line("Label97", "ComboBox14");
    r << heading(13) << cutCheck("CheckBox5") << groupTitle("GroupBox28") << row(Kind::ScheduleTitles);
    for (int d = 0; d < kScheduleDays; ++d)
        r << row(Kind::ScheduleDay, {}, {}, d);
    r << heading(14) << groupTitle("GroupBox29") << line("Label122", "ComboBox15") << cutCheck("CheckBox7")
      << cutCheck("CheckBox8") << cutCheck("CheckBox9") << groupTitle("GroupBox30") << cutCheck("CheckBox6")
      << cutCheck("CheckBox10") << cutCheck("CheckBox11") << cutCheck("CheckBox12") << cutCheck("CheckBox14");
    r << heading(15) << line("Label124", "ComboBox16") << line("Label123", "Edit91");
    for (int p = 1; p <= kNumberPages; ++p)
        r << row(Kind::Numbers, {}, {}, p);
    return r;
}

class SettingsReport {
public:
    SettingsReport(PrintTarget &target, const IntercomSettings &settings, const LanguageTexts &texts,
                   const PrintoutWindowState &window, const QDate &date)
        : m_shown(settings, texts),
          m_window(window),
          m_pager(target, date, SettingsPrintout::pageTitle(texts, window.printCommand)),
          m_painter(target.painter())
    {
    }

    void print()
    {
        m_pager.begin();
        for (const Row &row : reportRows())
            printRow(row);
        m_pager.finish();
    }

private:
    const ReportPager::Layout &layout() const { return m_pager.layout(); }

    void text(int x, const QString &text, const QFont &font)
    {
        m_painter.setFont(font);
        PagePainter::drawText(m_painter, x, m_pager.y(), text);
    }

    // A line's text from `x` to at most the gap before `right`.
    void fitted(int x, int right, const QString &text, QFont font)
    {
        const int room = right - m_pager.scale().dots(kColumnGapMm) - x;
        font.setPointSize(PagePainter::fitFontPoints(m_painter, font, text, kLinePoints, room));
        this->text(x, text, font);
    }
    int frameRight() const { return layout().frame.x() + layout().frame.width(); }
    void caption(int x, const QString &text, bool bold = false)
    {
        fitted(x, layout().valueX, text, PagePainter::font(kLinePoints, bold));
    }

    void settingLine(const QString &captionText, const QString &value, bool bold = false)
    {
        caption(layout().labelX, captionText, bold);
        fitted(layout().valueX, frameRight(), value, PagePainter::font(kLinePoints));
        m_pager.newLine();
    }

    void sectionHeading(const QString &title)
    {
        if (m_firstHeading) {
            m_pager.advance(m_pager.scale().dots(kFirstSectionGapMm));
            m_pager.newLine();
            m_firstHeading = false;
        }
        text(layout().headingX, title, PagePainter::font(kHeadingPoints, true, true, true));
    }

    // The night's column of the schedule: 26 mm right of the day's, or right of the day's title
    // where that is wider, so the two titles do not run into each other.
    int nightX()
    {
        const QString dayTitle = m_shown.caption(QStringLiteral("Label107"));
        const int titleWidth = PagePainter::textWidth(m_painter, PagePainter::font(kLinePoints), dayTitle);
        return layout().valueX + std::max(m_pager.scale().dots(kNightColumnMm), titleWidth);
    }

    QString time(int hourEdit) const
    {
        return m_shown.value(edit(hourEdit)) + QString::fromLatin1(PageLiterals::kTimeSeparator)
            + m_shown.value(edit(hourEdit + 1));
    }

    void printRow(const Row &row)
    {
        const QFont plain = PagePainter::font(kLinePoints);
        switch (row.kind) {
        case Kind::Heading:
            sectionHeading(row.number == kStatusSection ? QString::fromLatin1(SettingsPrintout::kStatusHeading)
                                                          : m_shown.nodeText(row.number));
            m_pager.newLine();
            return;
        case Kind::Status:
            settingLine(m_window.firmwarePanel, m_window.resetPanel);
            settingLine(m_shown.caption(QStringLiteral("Label60")) + u':',
                        QString::fromLatin1(m_window.dayMode ? SettingsPrintout::kDay : SettingsPrintout::kNight));
            m_pager.newLine();
            return;
        case Kind::Line: {
            const QString caption = m_shown.caption(row.caption);
            settingLine(row.cut ? m_pager.cutCaption(caption) : caption, m_shown.valueWithUnit(row.value),
                        row.bold);
            return;
        }
        case Kind::CaptionPair:
            settingLine(m_shown.caption(row.caption), m_shown.caption(row.value));
            return;
        case Kind::CodeLine:
            settingLine(PageLiterals::externalCodeLabel(row.number), m_shown.value(row.value));
            return;
        case Kind::GroupTitle:
            fitted(layout().labelX, frameRight(), m_shown.caption(row.caption), PagePainter::font(kLinePoints, true));
            m_pager.newLine();
            return;
        case Kind::ScheduleTitles:
            text(layout().valueX, m_shown.caption(QStringLiteral("Label107")), plain);
            fitted(nightX(), frameRight(), QStringLiteral(" - ") + m_shown.caption(QStringLiteral("Label106")), plain);
            m_pager.newLine();
            return;
        case Kind::ScheduleDay: {
            const int firstEdit = 63 + 4 * row.number;
            caption(layout().labelX, m_shown.caption(QStringLiteral("Label%1").arg(99 + row.number)));
            text(layout().valueX, time(firstEdit), plain);
            text(nightX(), QStringLiteral(" - ") + time(firstEdit + 2), plain);
            m_pager.newLine();
            return;
        }
        case Kind::Numbers:
            numbers(row.number);
            return;
        }
    }

    // A heading with the column titles on its line, then each button with a number.
    void numbers(int page)
    {
        sectionHeading(m_shown.nodeText(15 + page));
        const QFont titles = PagePainter::font(kLinePoints, false, false, true);
        text(layout().firstNumberX, m_shown.caption(QStringLiteral("Heading1.%1").arg(page)), titles);
        text(layout().secondNumberX, m_shown.caption(QStringLiteral("Heading2.%1").arg(page)), titles);
        m_pager.newLine();

        const QFont plain = PagePainter::font(kLinePoints);
        const int first = (page - 1) * kButtonsPerPage + 1;
        for (int b = first; b < first + kButtonsPerPage && b <= kLastButton; ++b) {
            const auto [dayControl, nightControl] = SettingsSchema::buttonNumbers(b);
            const QString day = m_shown.value(dayControl);
            const QString night = m_shown.value(nightControl);
            if (day.isEmpty() && night.isEmpty())
                continue;
            const QString label = m_shown.caption(QStringLiteral("ButtonLabel%1").arg(b));
            fitted(layout().labelX, layout().firstNumberX, label, plain);
            fitted(layout().firstNumberX, layout().secondNumberX, day, plain);
            fitted(layout().secondNumberX, frameRight(), night, plain);
            m_pager.newLine();
        }
    }

    ShownTexts m_shown;
    const PrintoutWindowState &m_window;
    ReportPager m_pager;
    QPainter &m_painter;
    bool m_firstHeading = true;
};

} // namespace

QString SettingsPrintout::jobTitle(const LanguageTexts &texts)
{
    return texts.resolve(kJobTitle);
}

QString SettingsPrintout::logLine(const LanguageTexts &texts)
{
    return QStringLiteral("Print: ") + jobTitle(texts);
}

QString SettingsPrintout::pageTitle(const LanguageTexts &texts, const QString &printCommand)
{
    return ShownTexts::withoutHotKey(printCommand) + texts.resolve(kTitleSuffix);
}

void PrintSettings(PrintTarget &target, const IntercomSettings &settings, const LanguageTexts &texts,
                   const PrintoutWindowState &window, const QDate &date)
{
    SettingsReport(target, settings, texts, window, date).print();
}
