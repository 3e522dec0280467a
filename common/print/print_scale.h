#pragma once

#include <QRect>

// Dots per millimetre of a print job: horizontal dots per inch × 10 ÷ 254, used for both axes.
// Every conversion from millimetres truncates toward zero, as the printed layouts are defined.
class PrintScale {
public:
    explicit PrintScale(int dotsPerInch) : m_dotsPerMm(dotsPerInch * 10.0 / 254.0) {}
    double dotsPerMm() const { return m_dotsPerMm; }
    int dots(double mm) const { return static_cast<int>(mm * m_dotsPerMm); }
    double mm(double dots) const { return dots / m_dotsPerMm; }
    // The rectangle between two corners given in millimetres, each converted on its own.
    QRect rectMm(double left, double top, double right, double bottom) const
    {
        return corners(dots(left), dots(top), dots(right), dots(bottom));
    }
    // A rectangle by its edges in device units; the right and bottom edges are exclusive.
    static QRect corners(int left, int top, int right, int bottom)
    {
        return QRect(left, top, right - left, bottom - top);
    }

private:
    double m_dotsPerMm;
};
