#pragma once

#include <QColor>
#include <QFont>
#include <QString>

class QPainter;
class QRect;

// The drawing conventions every printout and label shares.
namespace PagePainter {

// Frames are one device unit wide and pure blue.
inline const QColor kFrameColour{0, 0, 255};
// Text fitting lowers the size one point at a time; a text that does not fit even at this size
// (possible only for texts read from a file, longer than could be typed) is printed at it and
// may overflow its label rather than vanish.
inline constexpr int kLowestFontPoints = 4;

// A one-unit blue outline with nothing filled, covering [left, right) × [top, bottom).
void drawFrame(QPainter &painter, const QRect &frame);

// Text at a top-left position (not a baseline) in black, on an opaque white background.
void drawText(QPainter &painter, int x, int top, const QString &text);

// The printer canvas's default face in the given size and style.
QFont font(double points, bool bold = false, bool italic = false, bool underline = false);

// Width and height of a text on the painter's device, in device units; an empty text is 0 × 0.
int textWidth(QPainter &painter, const QFont &font, const QString &text);
int textHeight(QPainter &painter, const QFont &font, const QString &text);

// The largest size from `startPoints` down to the lowest at which `text` is at most
// `maxWidth` device units wide.
int fitFontPoints(QPainter &painter, QFont font, const QString &text, int startPoints, int maxWidth);

} // namespace PagePainter
