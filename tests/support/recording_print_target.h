/*
 * Stands in for a printer by giving a QPainter a paint device whose engine stores rectangles,
 * texts and pictures instead of rasterising them. Drawing code paints through painter(), the
 * engine's callbacks append to the device's last page, and newPage() starts another. The engine
 * keeps the current pen and brush between calls, because Qt reports them separately from the
 * shapes. Tests then read the result from pages().
 */
#pragma once

#include "print_target.h"

#include <QFontMetrics>
#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainter>
#include <QTextItem>

#include <vector>

// What a print job drew, page by page, in device units: frames and filled rectangles, texts by
// their top-left corner, and pictures by their target rectangle.
struct RecordedRect {
    QRect rect; // edges as drawn: right and bottom exclusive
    QColor pen;
    bool filled = false;
    QColor fill;
};
struct RecordedText {
    QString text;
    int x = 0;
    int top = 0;
    double points = 0;
    bool bold = false;
    bool italic = false;
    bool underline = false;
};
struct RecordedPicture {
    QRect rect;
    QSize source;
};
struct RecordedPage {
    std::vector<RecordedRect> rects;
    std::vector<RecordedText> texts;
    std::vector<RecordedPicture> pictures;

    // A frame here is an outline in pure blue; filled areas and outlines in other colours are left
    // out.
    std::vector<QRect> frames() const
    {
        std::vector<QRect> out;
        for (const RecordedRect &r : rects)
            if (!r.filled && r.pen == QColor(0, 0, 255))
                out.push_back(r.rect);
        return out;
    }
    // Matches the whole text exactly and gives the first hit in drawing order, or null. The
    // pointer can go stale once more text is recorded on the same page.
    const RecordedText *find(const QString &text) const
    {
        for (const RecordedText &t : texts)
            if (t.text == text)
                return &t;
        return nullptr;
    }
};

class RecordingPaintDevice : public QPaintDevice {
public:
    // A4 at the given resolution, the whole sheet printable, unless told otherwise.
    explicit RecordingPaintDevice(int dpi = 1200, QSize dots = {})
        : m_dpi(dpi), m_size(dots.isValid() ? dots : QSize(int(210 / 25.4 * dpi), int(297 / 25.4 * dpi))), m_engine(this)
    {
        // The first page must exist before anything is drawn, because page() takes the last
        // element and the vector may not be empty then.
        pages.emplace_back();
    }
    QPaintEngine *paintEngine() const override { return const_cast<Engine *>(&m_engine); }
    std::vector<RecordedPage> pages;

protected:
    int metric(PaintDeviceMetric m) const override
    {
        switch (m) {
        case PdmWidth: return m_size.width();
        case PdmHeight: return m_size.height();
        // Dots and millimetres are both truncated: A4 at 1200 dpi is 9921 by 14031 dots, which
        // reads back as 209 by 296 mm.
        case PdmWidthMM: return int(m_size.width() * 25.4 / m_dpi);
        case PdmHeightMM: return int(m_size.height() * 25.4 / m_dpi);
        case PdmDpiX: case PdmDpiY: case PdmPhysicalDpiX: case PdmPhysicalDpiY: return m_dpi;
        case PdmDepth: return 32;
        case PdmNumColors: return INT_MAX;
        case PdmDevicePixelRatio: return 1;
        case PdmDevicePixelRatioScaled: return int(devicePixelRatioFScale());
        default: return 0;
        }
    }

private:
    class Engine : public QPaintEngine {
    public:
        explicit Engine(RecordingPaintDevice *device) : QPaintEngine(AllFeatures), m_device(device) {}
        bool begin(QPaintDevice *) override { return true; }
        bool end() override { return true; }
        Type type() const override { return User; }
        void updateState(const QPaintEngineState &state) override
        {
            // Qt flags only what changed, so a pen or brush without its flag must keep the stored
            // value.
            if (state.state() & DirtyPen)
                m_pen = state.pen();
            if (state.state() & DirtyBrush)
                m_brush = state.brush();
        }
        void drawRects(const QRectF *rects, int count) override
        {
            for (int i = 0; i < count; ++i) {
                RecordedRect r;
                const bool filled = m_brush.style() != Qt::NoBrush;
                // Outlines are drawn half a unit inside their edges.
                const QRectF e = filled ? rects[i] : rects[i].adjusted(-0.5, -0.5, 0.5, 0.5);
                // An outline at (10.5, 20.5) measuring 99 by 49 is recorded as 100 by 50 at (10,
                // 20); a filled rectangle is only rounded.
                r.rect = QRect(qRound(e.x()), qRound(e.y()), qRound(e.width()), qRound(e.height()));
                r.pen = m_pen.style() == Qt::NoPen ? QColor() : m_pen.color();
                r.filled = filled;
                r.fill = m_brush.color();
                page().rects.push_back(r);
            }
        }
        void drawRects(const QRect *rects, int count) override
        {
            for (int i = 0; i < count; ++i) {
                const QRectF r(rects[i]);
                drawRects(&r, 1);
            }
        }
        void drawTextItem(const QPointF &p, const QTextItem &item) override
        {
            const QFont f = item.font();
            // The point Qt passes lies on the baseline, so the ascent is taken off to get the top
            // edge. Measuring against the device gives the ascent in its dots rather than the
            // screen's.
            const QFontMetrics metrics(f, m_device);
            page().texts.push_back({item.text(), qRound(p.x()), qRound(p.y()) - metrics.ascent(), f.pointSizeF(),
                                    f.bold(), f.italic(), f.underline()});
        }
        void drawPixmap(const QRectF &r, const QPixmap &pm, const QRectF &) override
        {
            page().pictures.push_back({r.toRect(), pm.size()});
        }
        void drawImage(const QRectF &r, const QImage &image, const QRectF &, Qt::ImageConversionFlags) override
        {
            page().pictures.push_back({r.toRect(), image.size()});
        }
        void drawPolygon(const QPointF *, int, PolygonDrawMode) override {}

    private:
        RecordedPage &page() { return m_device->pages.back(); }
        RecordingPaintDevice *m_device;
        QPen m_pen;
        QBrush m_brush;
    };

    int m_dpi;
    QSize m_size;
    Engine m_engine;
};

// A print job that records instead of printing.
class RecordingPrintTarget : public PrintTarget {
public:
    explicit RecordingPrintTarget(int dpi = 1200, QSize dots = {}) : m_device(dpi, dots) { m_painter.begin(&m_device); }
    ~RecordingPrintTarget() override { m_painter.end(); }
    QPainter &painter() override { return m_painter; }
    bool newPage() override
    {
        // The painter stays active across pages, so pen, brush and font carry over; only the page
        // that receives the drawing changes.
        m_device.pages.emplace_back();
        return true;
    }
    QSize printableDots() const override { return {m_device.width(), m_device.height()}; }
    int dotsPerInchX() const override { return m_device.logicalDpiX(); }
    const std::vector<RecordedPage> &pages() const { return m_device.pages; }

private:
    // Declared before the painter so that it is built first and destroyed last, as the painter
    // draws on it.
    RecordingPaintDevice m_device;
    QPainter m_painter;
};
