/*
 * Checks the printing helpers from the bottom up: millimetres to dots, font fitting, text drawing,
 * paging and PDF output. Most tests draw into a RecordingPrintTarget and then look up the recorded
 * texts, rectangles and frames by position; the last one writes real files through PdfFile.
 * Expected positions are computed with the same PrintScale, so the first test, with its literal
 * dot counts, carries the others.
 */
#include "gui_app.h"
#include "page_painter.h"
#include "pdf_file.h"
#include "print_scale.h"
#include "recording_print_target.h"
#include "report_pager.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

namespace {

class PrintEngine : public ::testing::Test {
protected:
    // Fonts and text measuring in Qt need a GUI application object, so it is requested before any
    // test body runs.
    void SetUp() override { guiTestApp(); }
};

TEST_F(PrintEngine, ScaleTruncatesEveryConversion)
{
    struct Case {
        int dpi;
        double mm;
        int dots;
    };
    // 0.9 mm at 1200 dpi is the telling case: 0.9 × 1200 / 25.4 = 42.52, which truncates to 42 but
    // would round to 43. The other products have fractions below one half and come out the same
    // either way.
    const Case cases[] = {
        {1200, 10, 472}, {1200, 0.9, 42}, {600, 10, 236}, {300, 10, 118}, {300, 45, 531}, {360, 12.5, 177},
    };
    for (const Case &c : cases)
        EXPECT_EQ(PrintScale(c.dpi).dots(c.mm), c.dots) << c.dpi << " dpi, " << c.mm << " mm";
    EXPECT_DOUBLE_EQ(PrintScale(254).dotsPerMm(), 10.0);
    // The arguments are edges, not a width and height: 65 mm is 3070.87 dots, cut to 3070. QRect's
    // corner constructor takes the last dot inside, hence the - 1.
    EXPECT_EQ(PrintScale(1200).rectMm(10, 10, 65, 45), QRect(QPoint(472, 472), QPoint(3070 - 1, 2125 - 1)));
}

TEST_F(PrintEngine, FittingFindsTheLargestSizeThatFitsAndStopsAtTheLowest)
{
    RecordingPrintTarget target;
    QPainter &p = target.painter();
    const PrintScale s(target.dotsPerInchX());
    const QFont bold = PagePainter::font(16, true);

    // A text 50 mm wide at 16 pt on a 45 mm label.
    QString text = QStringLiteral("Nováková Marie");
    QFont probe = bold;
    for (int pt = 16; PagePainter::textWidth(p, probe, text) < s.dots(50); probe.setPointSize(++pt))
        text += QLatin1Char('x');
    // A text narrower than the label at 16 pt would leave fitting nothing to shrink.
    ASSERT_GE(PagePainter::textWidth(p, bold, text), s.dots(45));

    const int fitted = PagePainter::fitFontPoints(p, bold, text, 16, s.dots(45));
    QFont at = bold;
    at.setPointSize(fitted);
    EXPECT_LE(PagePainter::textWidth(p, at, text), s.dots(45));
    // One point more must overflow; without this check any size that is too small would pass as
    // well.
    at.setPointSize(fitted + 1);
    EXPECT_GT(PagePainter::textWidth(p, at, text), s.dots(45));

    const QString endless(400, QLatin1Char('W'));
    // The lowest size is returned even when the text may still be too wide, so a result is no
    // proof of a fit.
    EXPECT_EQ(PagePainter::fitFontPoints(p, bold, endless, 16, s.dots(45)), PagePainter::kLowestFontPoints);
    EXPECT_EQ(PagePainter::fitFontPoints(p, bold, QString(), 16, s.dots(45)), 16);
}

TEST_F(PrintEngine, TextStandsOnWhiteAtItsTopLeftCorner)
{
    RecordingPrintTarget target;
    QPainter &p = target.painter();
    p.setFont(PagePainter::font(9));
    // The y given is the top of the text, not its baseline as in QPainter's own point overload.
    PagePainter::drawText(p, 500, 700, QStringLiteral("Hallo"));
    const RecordedPage &page = target.pages().front();
    const RecordedText *t = page.find(QStringLiteral("Hallo"));
    ASSERT_TRUE(t);
    EXPECT_EQ(t->x, 500);
    EXPECT_EQ(t->top, 700);
    bool onWhite = false;
    for (const RecordedRect &r : page.rects)
        onWhite = onWhite || (r.filled && r.fill == Qt::white && r.rect.contains(505, 705));
    EXPECT_TRUE(onWhite);
}

TEST_F(PrintEngine, ReportFramesEveryPageAndNumbersItsHeaders)
{
    for (const int dpi : {1200, 300}) {
        RecordingPrintTarget target(dpi);
        ReportPager pager(target, QDate(2026, 3, 1), QStringLiteral("Print VorixSet"));
        const ReportPager::Layout &l = pager.layout();
        const PrintScale s(dpi);
        EXPECT_EQ(l.frame.topLeft(), QPoint(s.dots(10), s.dots(10)));
        // QRect::right() and bottom() name the last dot inside, so 1 is added to compare with the
        // edge 10 mm from the sheet's far side.
        EXPECT_EQ(l.frame.right() + 1, s.dots(l.widthMm - 10));
        EXPECT_EQ(l.frame.bottom() + 1, s.dots(l.heightMm - 10));
        EXPECT_EQ(l.lineStep, s.dots(5));
        EXPECT_EQ(l.labelChars, 55); // a sheet printable edge to edge, 210 mm

        pager.begin();
        // Lines from 10 mm + one step down to the bottom limit fit on the first page.
        const int firstPageLines = (l.bottomLimit - 1 - pager.y()) / l.lineStep;
        // The division drops the remainder: with 1000 dots left and a step of 236, four lines fit.
        // The first of the five extra lines therefore crosses the limit and forces page two.
        for (int i = 0; i < firstPageLines + 5; ++i)
            pager.newLine();
        pager.finish();

        // An assertion that stops the test, since the loop below indexes both pages.
        ASSERT_EQ(target.pages().size(), 2u) << dpi;
        for (size_t i = 0; i < 2; ++i) {
            const RecordedPage &page = target.pages()[i];
            ASSERT_EQ(page.frames().size(), 1u) << "page " << i + 1;
            EXPECT_EQ(page.frames().front(), l.frame);
            const RecordedText *label = page.find(QStringLiteral("   Pg.- %1 -").arg(i + 1));
            ASSERT_TRUE(label) << "page " << i + 1;
            EXPECT_TRUE(label->bold);
            const RecordedText *title = page.find(QStringLiteral("Print VorixSet"));
            ASSERT_TRUE(title);
            EXPECT_DOUBLE_EQ(title->points, 12);
        }
        // The continuation header stands at 15 mm; the first at 10 mm plus a line.
        EXPECT_EQ(target.pages()[0].find(QStringLiteral("Print VorixSet"))->top, s.dots(10) + l.lineStep);
        // At both resolutions the two positions come to the same dot: 472 + 236 = 708 at 1200 dpi
        // and 118 + 59 = 177 at 300 dpi, equal to 15 mm truncated.
        EXPECT_EQ(target.pages()[1].find(QStringLiteral("Print VorixSet"))->top, s.dots(15));
    }
}

TEST_F(PrintEngine, AnEndedReportStartsNoFurtherPage)
{
    RecordingPrintTarget target;
    ReportPager pager(target, QDate(2026, 3, 1), QStringLiteral("T"));
    pager.begin();
    // With no line printed, finish() must still frame the page that begin() set up, and only once.
    pager.finish();
    ASSERT_EQ(target.pages().size(), 1u);
    EXPECT_EQ(target.pages()[0].frames().size(), 1u);
}

TEST_F(PrintEngine, APdfAppearsOnlyWhenTheJobIsCommitted)
{
    TempFolder folder;
    const QString path = folder.file(QStringLiteral("out.pdf"));
    {
        PdfFile pdf(path, QStringLiteral("abandoned"));
        ASSERT_TRUE(pdf.isOpen());
        ReportPager pager(pdf.target(), QDate(2026, 3, 1), QStringLiteral("T"));
        // The scope ends without commit(), so destroying the PdfFile must leave nothing at the
        // path, which the second job then reuses.
        pager.begin();
    }
    EXPECT_FALSE(QFile::exists(path));

    PdfFile pdf(path, QStringLiteral("report"));
    ASSERT_TRUE(pdf.isOpen());
    EXPECT_EQ(pdf.target().dotsPerInchX(), 1200);
    ReportPager pager(pdf.target(), QDate(2026, 3, 1), QStringLiteral("T"));
    pager.begin();
    pager.finish();
    ASSERT_TRUE(pdf.commit());
    EXPECT_TRUE(folder.read(QStringLiteral("out.pdf")).startsWith("%PDF"));

    // The folder `missing` was not created, so opening must fail in the constructor and leave a
    // reason to show.
    PdfFile nowhere(folder.file(QStringLiteral("missing/out.pdf")), QStringLiteral("x"));
    EXPECT_FALSE(nowhere.isOpen());
    EXPECT_FALSE(nowhere.errorString().isEmpty());
}

} // namespace
