#pragma once

#include <QColor>
#include <QPixmap>
#include <QSize>

class QWidget;

// The built-in picture of the About and intro windows: the code keypad, drawn.
QPixmap keypadPicture(QSize size);

// A window's background in one of the colour window's colours.
void paintBackground(QWidget *window, const QColor &colour);
