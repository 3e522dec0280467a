#pragma once

#include <QPainter>
#include <QSize>

class QPagedPaintDevice;

// Where a print job draws: a painter on a paged device, and a way to start the next page.
// Printers and PDF writers come through `PagedPrintTarget`; tests record what is drawn.
class PrintTarget {
public:
    virtual ~PrintTarget() = default;
    virtual QPainter &painter() = 0;
    virtual bool newPage() = 0;
    // Printable area in device units; the painter's origin is its top-left corner.
    virtual QSize printableDots() const = 0;
    virtual int dotsPerInchX() const = 0;
};

// A printer or a PDF writer. The painter begins on construction and ends on destruction,
// which finishes the document.
class PagedPrintTarget : public PrintTarget {
public:
    explicit PagedPrintTarget(QPagedPaintDevice &device);
    ~PagedPrintTarget() override;
    bool isActive() const { return m_painter.isActive(); }
    QPainter &painter() override { return m_painter; }
    bool newPage() override;
    QSize printableDots() const override;
    int dotsPerInchX() const override;

private:
    QPagedPaintDevice &m_device;
    QPainter m_painter;
};
