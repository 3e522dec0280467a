#pragma once

#include "print_scale.h"

#include <QDate>
#include <QRect>
#include <QString>

#include <functional>

class PrintTarget;

// The paged report both programs print their settings as: a header with date, title and page
// label on every page, lines 5 mm apart from a current position, and a blue frame around every
// page, drawn when the page is left.
class ReportPager {
public:
    // Positions of one page, in device units, from the printable area.
    struct Layout {
        double widthMm = 0;
        double heightMm = 0;
        int headingX = 0;
        int labelX = 0;
        int valueX = 0;
        int firstNumberX = 0;
        int secondNumberX = 0;
        int lineStep = 0;
        int bottomLimit = 0;
        QRect frame;
        // Longest caption, in characters, that the label column holds.
        int labelChars = 0;
    };
    // Draws the header of a page at the current position; the default one is `drawHeader`
    // with the title the report was given.
    using HeaderDrawer = std::function<void(ReportPager &pager, int pageNumber)>;

    // The position past every page, set before the last line advance so that it frames the
    // last page without starting another.
    static constexpr int kEndOfReport = 1000000;

    ReportPager(PrintTarget &target, const QDate &date, const QString &title);

    static Layout layoutFor(const PrintScale &scale, QSize printable);

    const PrintScale &scale() const { return m_scale; }
    const Layout &layout() const { return m_layout; }
    PrintTarget &target() { return m_target; }
    int y() const { return m_y; }
    void setY(int y) { m_y = y; }
    void advance(int dots) { m_y += dots; }
    int pageNumber() const { return m_page; }
    void setHeaderDrawer(HeaderDrawer drawer) { m_header = std::move(drawer); }

    // Page 1 at 10 mm, one line down, and its header.
    void begin();
    // One line down; past the bottom limit the page gets its frame and, unless the report has
    // ended, the next page starts with its header.
    void newLine();
    // Frames the last page.
    void finish();

    // Date in the short format at the heading column (9 pt), the title in 12 pt bold centred on
    // the value column (measured as `centringText` when given), and "   Pg.- N -" in 10 pt bold
    // ending 15 mm before the right edge.
    void drawHeader(const QString &title, const QString &centringText = {});
    // Caption cut to the label column's characters.
    QString cutCaption(const QString &caption) const { return caption.left(m_layout.labelChars); }

private:
    PrintTarget &m_target;
    PrintScale m_scale;
    Layout m_layout;
    QString m_date;
    QString m_title;
    HeaderDrawer m_header;
    int m_y = 0;
    int m_page = 1;
};
