/*
 * Lays out and prints up to four door phone labels, and loads and sizes the pictures on them. The
 * printing entry picks a row of the size table and passes one cursor through all panels; each
 * printed label moves it on, and a full page resets it. Within a label, lines are fitted and
 * measured first, since their heights decide the spacing. Pictures must be loaded beforehand:
 * printing takes images, not file names.
 */
#include "picture_labels.h"

#include "label_sheet.h"
#include "page_painter.h"
#include "print_scale.h"
#include "print_target.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>

#include <algorithm>

namespace {

using namespace PictureLabels;

const PictureLabelSize kSizeTable[kSizes] = {
    {2, false, 22, 30, 30, 19, 20, 0},
    {3, false, 28, 35, 35, 25, 20, 0},
    {5, true, 41, 50, 50, 38, 25, 37},
    {6, true, 56, 70, 50, 52, 30, 52},
};

// Lines 1-4 lie under the picture.
constexpr int kLinesUnderPicture = 4;

// The cursor counts labels, so column 1 starts at 75 + 10 = 85 mm.
QRect frameAt(const PrintScale &s, const PictureLabelSize &size, const LabelCursor &c)
{
    const double left = c.column * kColumnPitchMm + kOriginMm;
    const double top = c.row * size.rowPitchMm + kOriginMm;
    return s.rectMm(left, top, left + kFrameWidthMm, top + size.heightMm);
}

// The lists run parallel to the label's lines, one entry per line including empty ones, so a
// line's index serves all three.
struct Measured {
    QList<int> points;
    QList<int> widths;
    QList<int> heights;
};

Measured measure(QPainter &p, const QFont &base, const QStringList &lines, const QList<int> &points)
{
    Measured m{points, {}, {}};
    for (int i = 0; i < lines.size(); ++i) {
        QFont f = base;
        f.setPointSize(points[i]);
        m.widths << PagePainter::textWidth(p, f, lines[i]);
        m.heights << PagePainter::textHeight(p, f, lines[i]);
    }
    return m;
}

void drawLine(QPainter &p, const PrintScale &s, const QFont &base, const QRect &frame, const QString &text, int points,
              int width, double y)
{
    if (text.isEmpty())
        return;
    QFont f = base;
    f.setPointSize(points);
    p.setFont(f);
    // Half of the room left beside the text goes on its left; `width` must be measured at the same
    // `points`, or the line sits off centre.
    const int x = static_cast<int>((kFrameWidthMm * s.dotsPerMm() - width) / 2 + frame.left());
    PagePainter::drawText(p, x, static_cast<int>(y), text);
}

void printPanel(PrintTarget &target, const PrintScale &s, const PictureLabelSize &size, LabelCursor &cursor,
                const PictureLabelPanel &panel, int panelNumber)
{
    QRect frame = frameAt(s, size, cursor);
    // At size 4 the second row's frame ends at 10 + 70 + 56 = 136 mm and needs 50 mm below it, so
    // it stays on the page only if the printable height is at least about 186 mm.
    if (s.mm(frame.top() + frame.height()) > s.mm(target.printableDots().height()) - size.pageMarginMm) {
        target.newPage();
        cursor.reset();
        // The frame was worked out for the old page, so it is taken again from the reset cursor.
        frame = frameAt(s, size, cursor);
    }
    QStringList lines;
    for (int i = 0; i < size.lines; ++i)
        lines << panel.lines.value(i);
    const bool noText = std::all_of(lines.begin(), lines.end(), [](const QString &l) { return l.isEmpty(); });
    // Returning before the cursor advances lets the next panel take this place. A chosen picture
    // that has no image still gets its frame.
    if (noText && !(size.pictures && panel.pictureChosen))
        return;

    QPainter &p = target.painter();
    PagePainter::drawFrame(p, frame);
    const bool withPicture = size.pictures && !panel.picture.isNull();
    // The picture stands in place of lines 1-4: they neither print nor take part in the fitting.
    if (withPicture) {
        for (int i = 0; i < kLinesUnderPicture; ++i)
            lines[i].clear();
    }
    const QFont base = PagePainter::font(size.startPoints, true);
    // Measuring uses the fitted sizes, not the starting ones, so widths and heights match what is
    // drawn.
    const Measured m = measure(p, base, lines,
                               fitLabelLines(p, base, lines, size.startPoints, kLineMaxWidthMm * s.dotsPerMm(),
                                             size.heightLimitMm * s.dotsPerMm()));
    const double top = frame.top();

    if (withPicture) {
        const QSize mm = pictureSizeMm(panel.picture.size(), panelNumber);
        // The centring is repeated in millimetres because the picture's size is in whole
        // millimetres, not dots.
        const double leftMm = (kFrameWidthMm - mm.width()) / 2 + kOriginMm + cursor.column * kColumnPitchMm;
        const double topMm = cursor.row * size.rowPitchMm + kOriginMm + kPictureTopMm;
        p.drawImage(s.rectMm(leftMm, topMm, leftMm + mm.width(), topMm + mm.height()), panel.picture);
        const int pictureHeight = s.dots(mm.height());
        const double below = top + kPictureTopMm * s.dotsPerMm() + pictureHeight;
        const double free = size.textAreaMm * s.dotsPerMm() - pictureHeight;
        // The lines after the picture share the space left below it.
        if (size.lines == 5) {
            // Two thirds of the spare height go above the line and one third below: with 30 mm
            // free and a 6 mm line, 16 mm and 8 mm.
            drawLine(p, s, base, frame, lines[4], m.points[4], m.widths[4], below + (free - m.heights[4]) * 2 / 3);
        } else {
            const double gap = free - m.heights[4] - m.heights[5];
            drawLine(p, s, base, frame, lines[4], m.points[4], m.widths[4], below + gap * 2 / 4);
            drawLine(p, s, base, frame, lines[5], m.points[5], m.widths[5], below + gap * 3 / 4 + m.heights[4]);
        }
    } else {
        // Sizes 3 and 4 keep a slot for every line; sizes 1 and 2 close up around empty lines.
        QList<int> used;
        for (int i = 0; i < lines.size(); ++i) {
            // A kept empty line has no height but still takes its share of the gaps, so the other
            // lines hold their places.
            if (size.pictures || !lines[i].isEmpty())
                used << i;
        }
        int total = 0;
        for (int i : used)
            total += m.heights[i];
        const double gap = size.textAreaMm * s.dotsPerMm() - total;
        int above = 0;
        for (int k = 0; k < used.size(); ++k) {
            const int i = used[k];
            // The spare height is split into equal gaps before, between and after the lines. At
            // size 1, two lines of 5 mm leave 19 - 10 = 9 mm, so three gaps of 3 mm; the lines
            // start 3 and 11 mm into the text area.
            const double y = top + kTextTopMm * s.dotsPerMm() + (k + 1) * gap / (used.size() + 1) + above;
            drawLine(p, s, base, frame, lines[i], m.points[i], m.widths[i], y);
            above += m.heights[i];
        }
    }
    cursor.advance();
}

} // namespace

const PictureLabelSize &pictureLabelSize(int size)
{
    // Sizes out of range take the nearest entry: 0 gives the first, 9 the fourth.
    return kSizeTable[std::clamp(size, 1, PictureLabels::kSizes) - 1];
}

LabelPicture loadLabelPicture(const QString &name)
{
    // A short name counts as no picture rather than a refusal: the image is null and the reason
    // stays None.
    if (name.size() < kShortestPictureName)
        return {};
    QImageReader reader(name);
    const QSize size = reader.size();
    // The size is known before the image is decoded: a huge picture is refused unread.
    if (size.isValid() && (size.width() > kMaxPictureWidth || size.height() > kMaxPictureHeight))
        return {QImage(), PictureRefusal::TooLarge};
    QImage image = reader.read();
    if (image.isNull())
        return {QImage(), PictureRefusal::Unreadable};
    // Some formats do not tell their size before decoding, so the limits are checked again on the
    // decoded image.
    if (image.width() > kMaxPictureWidth || image.height() > kMaxPictureHeight)
        return {QImage(), PictureRefusal::TooLarge};
    return {image, PictureRefusal::None};
}

QString picturePath(const QString &name, const QString &folder)
{
    // A short name must stay as it is: joined to the folder it would grow long enough to pass for
    // a picture file.
    if (name.size() < kShortestPictureName || QFileInfo(name).isAbsolute() || folder.isEmpty())
        return name;
    return QDir(folder).filePath(name);
}

QSize pictureSizeMm(QSize pixels, int panel)
{
    const double s = PrintScale(kPictureDotsPerInch).dotsPerMm();
    const auto mm = [&](int px) {
        // The casts drop the fraction: 80 pixels are 400 dots or 8.47 mm, so 8 mm on panel 1, and
        // 480 dots or 10.16 mm plus 1, so 11 mm, on panel 3.
        return panel <= 2 ? static_cast<int>(px * 5 / s) : static_cast<int>(px * 6 / s + 1);
    };
    return {mm(pixels.width()), mm(pixels.height())};
}

void printPictureLabels(PrintTarget &target, const std::array<PictureLabelPanel, PictureLabels::kPanels> &panels, int size)
{
    // The horizontal resolution sets the scale for both directions.
    const PrintScale s(target.dotsPerInchX());
    QPainter &p = target.painter();
    p.setBrush(Qt::NoBrush);
    p.setPen(Qt::black);
    const PictureLabelSize &layout = pictureLabelSize(size);
    p.setFont(PagePainter::font(layout.startPoints, true));
    LabelCursor cursor;
    for (int k = 0; k < PictureLabels::kPanels; ++k)
        printPanel(target, s, layout, cursor, panels[k], k + 1);
}
