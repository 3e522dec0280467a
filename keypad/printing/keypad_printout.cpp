#include "keypad_printout.h"

#include "page_painter.h"
#include "print_target.h"
#include "report_pager.h"

#include <QList>

namespace {

constexpr int kLinePoints = 9;
constexpr int kHeadingPoints = 10;
// Below the first page's header: two lines, then this much, then a line to the first heading.
constexpr int kHeaderLines = 2;
constexpr double kFirstHeadingGapMm = 3;
// Kept free before the value column and inside the frame: a caption too wide for its column
// (a language's long text, a printer face wider than the layout assumed) prints smaller.
constexpr double kColumnGapMm = 1.5;

enum class Kind {
    Heading, // a group's caption
    List,    // a label's caption, the list's text
    Flag,    // a check box's caption, yes or no
    Code,    // the number of a code, the code
};

struct Row {
    Kind kind;
    const char *caption; // the control whose caption is printed
    const char *value;   // the control whose value is printed
    int number = 0;      // Code: the code's number (1–20); its label is 1–10 in each group
};

QList<Row> reportRows()
{
    QList<Row> rows = {
        {Kind::Heading, "LMDGroupBox2", nullptr},
        {Kind::List, "Label21", "ComboBox1"},
        {Kind::List, "Label24", "ComboBox4"},
        {Kind::List, "Label25", "ComboBox5"},
        {Kind::Heading, "LMDGroupBox5", nullptr},
        {Kind::List, "Label22", "ComboBox2"},
        {Kind::List, "Label26", "ComboBox6"},
        {Kind::Heading, "LMDGroupBox6", nullptr},
        {Kind::List, "Label23", "ComboBox3"},
        {Kind::List, "Label27", "ComboBox7"},
        {Kind::Flag, "CheckBox1", "CheckBox1"},
        {Kind::Heading, "LMDGroupBox3", nullptr},
        {Kind::Flag, "CheckBox2", "CheckBox2"},
        // The original printed CheckBox2's value here again; the row is the setting of the
        // group's other box, whether the outgoing button drives the door phone's relay.
        {Kind::Flag, "CheckBox5", "CheckBox5"},
        {Kind::Heading, "LMDGroupBox4", nullptr},
        {Kind::List, "Label28", "ComboBox8"},
        {Kind::Flag, "CheckBox3", "CheckBox3"},
        {Kind::Flag, "CheckBox4", "CheckBox4"},
        {Kind::Heading, "Hesla1", nullptr},
    };
    for (int n = 1; n <= KeypadSettings::kCodesPerRelay; ++n)
        rows.append({Kind::Code, nullptr, nullptr, n});
    rows.append({Kind::Heading, "LMDGroupBox1", nullptr});
    for (int n = KeypadSettings::kCodesPerRelay + 1; n <= KeypadSettings::kCodeCount; ++n)
        rows.append({Kind::Code, nullptr, nullptr, n});
    return rows;
}

class KeypadReport {
public:
    KeypadReport(PrintTarget &target, const KeypadSettings &settings, const KeypadTexts &texts,
                 const QString &printCommand, const QDate &date)
        : m_settings(settings),
          m_texts(texts),
          m_pager(target, date, KeypadPrintout::firstPageTitle(printCommand)),
          m_painter(target.painter())
    {
        const QString first = KeypadPrintout::firstPageTitle(printCommand);
        const QString firstCentring = printCommand + QLatin1String(KeypadPrintout::kTitleSuffix);
        const QString later = KeypadPrintout::pageTitle(printCommand);
        // Continuation pages carry the caption alone, without the program's name.
        m_pager.setHeaderDrawer([=](ReportPager &pager, int page) {
            if (page == 1)
                pager.drawHeader(first, firstCentring);
            else
                pager.drawHeader(later, printCommand);
        });
    }

    void print()
    {
        m_pager.begin();
        for (int i = 0; i < kHeaderLines; ++i)
            m_pager.newLine();
        m_pager.advance(m_pager.scale().dots(kFirstHeadingGapMm));
        m_pager.newLine();
        for (const Row &row : reportRows())
            printRow(row);
        m_pager.finish();
    }

private:
    const ReportPager::Layout &layout() const { return m_pager.layout(); }
    int frameRight() const { return layout().frame.x() + layout().frame.width(); }

    QString caption(const char *control) const
    {
        return m_texts.controlText(QLatin1String(KeypadWindow::kMain), QLatin1String(control));
    }

    // `text` from `x`, in a smaller size when it would reach into the gap before `right`.
    void fitted(int x, int right, const QString &text, QFont font)
    {
        const int room = right - m_pager.scale().dots(kColumnGapMm) - x;
        font.setPointSize(PagePainter::fitFontPoints(m_painter, font, text, font.pointSize(), room));
        m_painter.setFont(font);
        PagePainter::drawText(m_painter, x, m_pager.y(), text);
    }

    void line(const QString &label, const QString &value)
    {
        fitted(layout().labelX, layout().valueX, label, PagePainter::font(kLinePoints));
        fitted(layout().valueX, frameRight(), value, PagePainter::font(kLinePoints));
        m_pager.newLine();
    }

    QString yesNo(bool on) const { return m_texts.text(on ? KeypadText::kYes : KeypadText::kNo); }

    void printRow(const Row &row)
    {
        switch (row.kind) {
        case Kind::Heading:
            fitted(layout().headingX, frameRight(), caption(row.caption),
                   PagePainter::font(kHeadingPoints, true, true, true));
            m_pager.newLine();
            return;
        case Kind::List:
            line(m_pager.cutCaption(caption(row.caption)), m_settings.listText(QLatin1String(row.value)));
            return;
        case Kind::Flag:
            line(m_pager.cutCaption(caption(row.caption)), yesNo(m_settings.flag(QLatin1String(row.value))));
            return;
        case Kind::Code: {
            const int label = (row.number - 1) % KeypadSettings::kCodesPerRelay + 1;
            line(QString::number(label), m_settings.code(row.number));
            return;
        }
        }
    }

    const KeypadSettings &m_settings;
    const KeypadTexts &m_texts;
    ReportPager m_pager;
    QPainter &m_painter;
};

} // namespace

QString KeypadPrintout::pageTitle(const QString &printCommand)
{
    QString out;
    for (qsizetype i = 0; i < printCommand.size(); ++i) {
        // "&&" stands for one "&"; a single "&" marks the hot key.
        if (printCommand.at(i) == u'&') {
            if (i + 1 < printCommand.size() && printCommand.at(i + 1) == u'&')
                out += printCommand.at(++i);
            continue;
        }
        out += printCommand.at(i);
    }
    return out;
}

QString KeypadPrintout::firstPageTitle(const QString &printCommand)
{
    return pageTitle(printCommand) + QLatin1String(kTitleSuffix);
}

void PrintKeypadSettings(PrintTarget &target, const KeypadSettings &settings, const KeypadTexts &texts,
                         const QString &printCommand, const QDate &date)
{
    KeypadReport(target, settings, texts, printCommand, date).print();
}
