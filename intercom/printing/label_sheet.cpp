/*
 * Lays out and prints button labels, either as a sheet of one-line labels or as one large label
 * with several rows. printLabelSheet prepares the painter, then hands each text and a shared
 * LabelCursor to printOneLine, or the first rows to printLarge. Both compute a frame in
 * millimetres from the cursor, break the page if the frame reaches too low, shrink the font until
 * the text fits, and centre it. The cursor advances only after a label is drawn, so empty texts
 * take up no place.
 */
#include "label_sheet.h"

#include "label_file.h"
#include "page_painter.h"
#include "print_scale.h"
#include "print_target.h"

#include <QPainter>

#include <algorithm>
#include <numeric>

namespace {

using namespace LabelSheet;

// Starts a new page when a frame reaching down to `bottom` would end less than `marginMm` above
// the bottom of the printable area; the caller then places the label again.
bool needsNewPage(PrintTarget &target, const PrintScale &s, int bottom, double marginMm)
{
    const double pageMm = s.mm(target.printableDots().height());
    return s.mm(bottom) > pageMm - marginMm;
}

void startPage(PrintTarget &target, LabelCursor &cursor)
{
    // The new page and the reset belong together: a cursor left at its old row would put the next
    // frame just as low again.
    target.newPage();
    cursor.reset();
}

// Black bold text on the white ground the engine gives every text; frames need a clear brush.
void prepareJob(QPainter &p)
{
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::black);
    p.setFont(PagePainter::font(LabelSheet::kStartPoints, true));
}

QRect oneLineFrame(const PrintScale &s, const LabelLayout &l, const LabelCursor &c)
{
    const double left = c.column * l.columnPitchMm + kOriginMm;
    const double top = c.row * l.rowPitchMm + kOriginMm;
    return s.rectMm(left, top, left + l.widthMm, top + l.heightMm);
}

void printOneLine(PrintTarget &target, const PrintScale &s, const LabelLayout &l, LabelCursor &cursor, const QString &text)
{
    QRect frame = oneLineFrame(s, l, cursor);
    // The page test comes first: even an empty text moves the sheet on to a new page.
    if (needsNewPage(target, s, frame.top() + frame.height(), kBottomMarginMm)) {
        startPage(target, cursor);
        // The old frame was computed from the cursor before its reset, so it has to be computed
        // again.
        frame = oneLineFrame(s, l, cursor);
    }
    // Returning before advance leaves the place free for the next text, so the sheet closes up
    // without gaps.
    if (text.isEmpty())
        return;
    QPainter &p = target.painter();
    PagePainter::drawFrame(p, frame);
    QFont font = PagePainter::font(kStartPoints, true);
    // The text is fitted to the label's width alone; its height is used only for centring below.
    font.setPointSize(PagePainter::fitFontPoints(p, font, text, kStartPoints, s.dots(l.widthMm)));
    p.setFont(font);
    const double width = l.widthMm * s.dotsPerMm();
    const double height = l.heightMm * s.dotsPerMm();
    const int x = static_cast<int>((width - PagePainter::textWidth(p, font, text)) / 2 + frame.left());
    const int y = static_cast<int>((height - PagePainter::textHeight(p, font, text)) / 2 + frame.top());
    PagePainter::drawText(p, x, y, text);
    cursor.advance();
}

QRect largeFrame(const PrintScale &s, const LabelCursor &c)
{
    const double column = c.column * kLargeColumnPitchMm;
    const double row = c.row * kLargeRowPitchMm;
    return s.rectMm(column + kOriginMm, row + kOriginMm, column + kLargeRightMm, row + kLargeBottomMm);
}

void printLarge(PrintTarget &target, const PrintScale &s, LabelCursor &cursor, const QStringList &rows)
{
    QRect frame = largeFrame(s, cursor);
    if (needsNewPage(target, s, frame.top() + frame.height(), kLargeBottomMarginMm)) {
        startPage(target, cursor);
        frame = largeFrame(s, cursor);
    }
    // A large label is skipped only when all its rows are empty; a single empty row keeps its
    // place among the others.
    if (std::all_of(rows.begin(), rows.end(), [](const QString &r) { return r.isEmpty(); }))
        return;
    QPainter &p = target.painter();
    PagePainter::drawFrame(p, frame);
    const QFont base = PagePainter::font(kLargeStartPoints, true);
    const QList<int> points = fitLabelLines(p, base, rows, kLargeStartPoints, kLargeMaxWidthMm * s.dotsPerMm(),
                                            kLargeHeightLimitMm * s.dotsPerMm());
    QList<int> widths, heights;
    for (int i = 0; i < rows.size(); ++i) {
        QFont f = base;
        f.setPointSize(points[i]);
        widths << PagePainter::textWidth(p, f, rows[i]);
        heights << PagePainter::textHeight(p, f, rows[i]);
    }
    // The height the rows leave free is shared out in quarters, which for three rows means equal
    // space above, between and below. With an area of 100 dots and rows of 20 the gap is 40, and
    // the rows start at 10, 40 and 70.
    const double gap = kLargeTextAreaMm * s.dotsPerMm() - std::accumulate(heights.begin(), heights.end(), 0);
    int above = 0;
    for (int i = 0; i < rows.size(); ++i) {
        QFont f = base;
        f.setPointSize(points[i]);
        p.setFont(f);
        const int x = static_cast<int>((kLargeCentringWidthMm * s.dotsPerMm() - widths[i]) / 2 + frame.left());
        const int y = static_cast<int>(frame.top() + kLargeTopMarginMm * s.dotsPerMm() + (i + 1) * gap / 4 + above);
        PagePainter::drawText(p, x, y, rows[i]);
        // Added after drawing, so each row is offset by the heights of the rows before it.
        above += heights[i];
    }
    cursor.advance();
}

} // namespace

// Shrinks the lines in two alternating steps: first single lines that are too wide, one point at a
// time, then all lines together while their total height is too large. It ends because each
// further round lowers at least one size and no size is taken below kLowestFontPoints.
QList<int> fitLabelLines(QPainter &painter, const QFont &font, const QStringList &lines, int startPoints, double maxWidth,
                         double heightLimit)
{
    QList<int> points(lines.size(), startPoints);
    // Reads points[i] at the time of the call, so each measurement uses the size reached so far.
    const auto measure = [&](int i, bool height) {
        QFont f = font;
        f.setPointSize(points[i]);
        return height ? PagePainter::textHeight(painter, f, lines[i]) : PagePainter::textWidth(painter, f, lines[i]);
    };
    for (;;) {
        bool changed = false;
        for (int i = 0; i < lines.size() && !changed; ++i) {
            if (points[i] > PagePainter::kLowestFontPoints && measure(i, false) > maxWidth) {
                --points[i];
                changed = true;
            }
        }
        // Height is not looked at until no line can or need be narrowed further.
        if (changed)
            continue;
        // A limit of zero or less switches the height test off.
        if (heightLimit <= 0)
            break;
        int total = 0;
        for (int i = 0; i < lines.size(); ++i)
            total += measure(i, true);
        if (total <= heightLimit)
            break;
        // Lines shrink together here, so their size differences remain until one reaches the
        // lowest size.
        for (int &pt : points) {
            if (pt > PagePainter::kLowestFontPoints) {
                --pt;
                changed = true;
            }
        }
        // All lines are at the lowest size; they are returned even though they are still too tall,
        // since looping on would change nothing.
        if (!changed)
            break;
    }
    return points;
}

LabelLayout labelLayout(const QString &labelCode, bool oneButton)
{
    // oneButton matters for code "1" alone; the other codes ignore it.
    if (labelCode == QLatin1String("1"))
        return oneButton ? LabelLayout{55, 35, kLargeColumnPitchMm, kLargeRowPitchMm, true} : LabelLayout{55, 15, 70, 20};
    if (labelCode == QLatin1String("2"))
        return {52, 14, 70, 20};
    if (labelCode == QLatin1String("3"))
        return {45, 16, 69, 15};
    // Any other code, an empty one included, gets this layout.
    return {56, 12.5, 69, 15};
}

QList<int> labelPrintOrder()
{
    QList<int> order;
    const int rows = LabelFile::kTexts / 2;
    // Pairs each text of the first half with its partner in the second: 24 texts give 0, 12, 1, 13
    // and so on up to 11, 23.
    for (int k = 0; k < rows; ++k)
        order << k << k + rows;
    return order;
}

void printLabelSheet(PrintTarget &target, const QStringList &texts, const LabelLayout &layout)
{
    // The horizontal resolution serves both directions, so heights are right only where dots are
    // square.
    const PrintScale s(target.dotsPerInchX());
    prepareJob(target.painter());
    LabelCursor cursor;
    if (layout.large) {
        QStringList rows;
        // value(i) gives an empty row when the list is shorter than the label.
        for (int i = 0; i < kLargeRows; ++i)
            rows << texts.value(i);
        printLarge(target, s, cursor, rows);
        return;
    }
    // One cursor runs through the whole loop, so each label's place depends on how many were drawn
    // before it on the page.
    for (int i : labelPrintOrder())
        printOneLine(target, s, layout, cursor, texts.value(i));
}
