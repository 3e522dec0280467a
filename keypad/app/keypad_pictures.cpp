/*
 * Draws the keypad with QPainter at whatever size is asked for, and recolours window backgrounds.
 * The plate, key grid and key font are scaled from the requested size, while pen widths, corner
 * radii and the LED keep fixed pixel sizes.
 */
#include "keypad_pictures.h"

#include <QPainter>
#include <QPainterPath>
#include <QWidget>

#include <algorithm>

QPixmap keypadPicture(QSize size)
{
    QPixmap pixmap(size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    // A brushed metal plate with three by four keys, as the keypad looks from the street.
    const QRectF plate = QRectF(QPointF(0, 0), QSizeF(size)).adjusted(2, 2, -2, -2);
    QLinearGradient metal(plate.topLeft(), plate.bottomRight());
    metal.setColorAt(0, QColor(214, 218, 224));
    metal.setColorAt(1, QColor(150, 156, 166));
    p.setPen(QPen(QColor(90, 96, 106), 2));
    p.setBrush(metal);
    p.drawRoundedRect(plate, 8, 8);

    const QString keys = QStringLiteral("123456789*0#");
    const double margin = plate.width() * 0.12;
    const double top = plate.top() + plate.height() * 0.08;
    // For a picture of 150 × 200 the plate is 146 × 196, the margin 17.5, and a cell about 37 ×
    // 41. The rows take 84 % of the height, leaving 8 % above and below.
    const double cellW = (plate.width() - 2 * margin) / 3;
    const double cellH = (plate.height() * 0.84) / 4;
    QFont font = p.font();
    font.setBold(true);
    // The lower bound of 6 keeps the size positive for tiny pictures, as setPixelSize requires.
    font.setPixelSize(std::max(6, int(cellH * 0.45)));
    p.setFont(font);
    for (int i = 0; i < keys.size(); ++i) {
        // Index 10, the "0", falls in column 1 of row 3, counted from 0.
        const QRectF cell(plate.left() + margin + (i % 3) * cellW, top + (i / 3) * cellH, cellW, cellH);
        const QRectF key = cell.adjusted(cellW * 0.12, cellH * 0.12, -cellW * 0.12, -cellH * 0.12);
        p.setPen(QPen(QColor(60, 64, 70), 1));
        p.setBrush(QColor(238, 240, 243));
        p.drawRoundedRect(key, 4, 4);
        p.setPen(QColor(30, 34, 40));
        p.drawText(key, Qt::AlignCenter, keys.mid(i, 1));
    }
    // The LED above the keys.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 200, 80));
    p.drawEllipse(QPointF(plate.center().x(), plate.top() + plate.height() * 0.045), 3, 3);
    return pixmap;
}

void paintBackground(QWidget *window, const QColor &colour)
{
    // Only the Window role of the copied palette changes; the other roles keep their colours.
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, colour);
    window->setPalette(palette);
    window->setAutoFillBackground(true);
}
