/*
 * Draws frames and text for printed pages and measures text in the units of the painter's device.
 * The drawing functions save and restore the painter, so their pen, brush and background changes
 * do not reach the caller. drawText uses the font already set on the painter, while the measuring
 * functions take theirs as an argument, so both must be the same for widths to match.
 */
#include "page_painter.h"

#include <QFontMetrics>
#include <QPainter>
#include <QRect>

namespace PagePainter {

void drawFrame(QPainter &painter, const QRect &frame)
{
    painter.save();
    QPen pen(kFrameColour);
    pen.setWidth(1);
    pen.setJoinStyle(Qt::MiterJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The pen straddles its path; half a unit inwards keeps the outline inside the frame.
    painter.drawRect(QRectF(frame).adjusted(0.5, 0.5, -0.5, -0.5));
    painter.restore();
}

void drawText(QPainter &painter, int x, int top, const QString &text)
{
    if (text.isEmpty())
        return;
    painter.save();
    painter.setPen(Qt::black);
    painter.setBackgroundMode(Qt::OpaqueMode);
    painter.setBackground(Qt::white);
    const QFontMetrics metrics(painter.font(), painter.device());
    // QPainter places text by its baseline, so the ascent is added to the top edge.
    painter.drawText(QPoint(x, top + metrics.ascent()), text);
    painter.restore();
}

QFont font(double points, bool bold, bool italic, bool underline)
{
    QFont f;
    f.setPointSizeF(points);
    f.setBold(bold);
    f.setItalic(italic);
    f.setUnderline(underline);
    return f;
}

int textWidth(QPainter &painter, const QFont &font, const QString &text)
{
    if (text.isEmpty())
        return 0;
    return QFontMetrics(font, painter.device()).horizontalAdvance(text);
}

int textHeight(QPainter &painter, const QFont &font, const QString &text)
{
    if (text.isEmpty())
        return 0;
    return QFontMetrics(font, painter.device()).height();
}

int fitFontPoints(QPainter &painter, QFont font, const QString &text, int startPoints, int maxWidth)
{
    int points = startPoints;
    // The lowest size is returned unmeasured: from 6, sizes 6 and 5 are tried, then 4 is the
    // answer.
    for (; points > kLowestFontPoints; --points) {
        font.setPointSize(points);
        if (textWidth(painter, font, text) <= maxWidth)
            break;
    }
    return points;
}

} // namespace PagePainter
