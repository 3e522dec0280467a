/*
 * Lays out a report line by line from one current position, m_y. A caller runs begin(), draws at
 * y() and moves on with newLine(), which breaks the page when needed, and ends with finish().
 * Column positions are worked out once, from the printable area at construction.
 */
#include "report_pager.h"

#include "page_painter.h"
#include "print_target.h"

#include <QLocale>

ReportPager::ReportPager(PrintTarget &target, const QDate &date, const QString &title)
    : m_target(target),
      m_scale(target.dotsPerInchX()),
      m_layout(layoutFor(m_scale, target.printableDots())),
      m_date(QLocale().toString(date, QLocale::ShortFormat)),
      m_title(title),
      m_header([](ReportPager &pager, int) { pager.drawHeader(pager.m_title); })
{
}

ReportPager::Layout ReportPager::layoutFor(const PrintScale &s, QSize printable)
{
    Layout l;
    l.widthMm = s.mm(printable.width());
    l.heightMm = s.mm(printable.height());
    l.headingX = s.dots(14);
    l.labelX = s.dots(20);
    // On a 210 mm wide area this is 95 + 18 = 113 mm.
    l.valueX = s.dots((l.widthMm - 20) / 2 + 18);
    const double numbers = (l.widthMm - 20) / 3 + 10;
    l.firstNumberX = static_cast<int>(numbers * s.dotsPerMm() + 5 * s.dotsPerMm());
    l.secondNumberX = 2 * s.dots(numbers);
    l.lineStep = s.dots(5);
    l.bottomLimit = printable.height() - s.dots(15) - l.lineStep;
    l.frame = PrintScale::corners(s.dots(10), s.dots(10), s.dots(l.widthMm - 10), s.dots(l.heightMm - 10));
    // A 210 mm width gives 90 / 75 * 46 = 55.2, cut to 55 characters.
    l.labelChars = static_cast<int>(((l.widthMm - 30) / 2) / 75 * 46);
    return l;
}

void ReportPager::begin()
{
    m_page = 1;
    m_y = m_scale.dots(10);
    newLine();
    m_header(*this, m_page);
}

void ReportPager::newLine()
{
    m_y += m_layout.lineStep;
    if (m_y < m_layout.bottomLimit)
        return;
    PagePainter::drawFrame(m_target.painter(), m_layout.frame);
    // After finish() the position is exactly the end mark plus one step, so the last page is
    // framed and no other starts.
    if (m_y == m_layout.lineStep + kEndOfReport)
        return;
    m_target.newPage();
    m_y = m_scale.dots(15);
    // The number goes up before the header is drawn, because drawHeader prints m_page.
    ++m_page;
    m_header(*this, m_page);
    // With the header at 15 mm, the body resumes at 23 mm; begin() adds no such gap after its
    // header.
    m_y += m_layout.lineStep + m_scale.dots(3);
}

void ReportPager::finish()
{
    m_y = kEndOfReport;
    newLine();
}

void ReportPager::drawHeader(const QString &title, const QString &centringText)
{
    QPainter &p = m_target.painter();
    const QFont dateFont = PagePainter::font(9);
    p.setFont(dateFont);
    PagePainter::drawText(p, m_layout.headingX, m_y, m_date);

    const QFont titleFont = PagePainter::font(12, true);
    p.setFont(titleFont);
    const int titleWidth = PagePainter::textWidth(p, titleFont, centringText.isEmpty() ? title : centringText);
    // Half the measured width is taken off the centre, so a separate centring text keeps the left
    // edge fixed while the title varies.
    PagePainter::drawText(p, m_layout.valueX - titleWidth / 2, m_y, title);

    const QFont pageFont = PagePainter::font(10, true);
    p.setFont(pageFont);
    const QString label = QStringLiteral("   Pg.- %1 -").arg(m_page);
    const int right = m_target.printableDots().width() - m_scale.dots(15);
    PagePainter::drawText(p, right - PagePainter::textWidth(p, pageFont, label), m_y, label);
}
