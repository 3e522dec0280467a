/*
 * Prints label sheets and picture labels to a recording target and checks where frames, texts and
 * pictures landed. A test fills texts or panels, calls printLabelSheet or printPictureLabels, then
 * reads the recorded pages back in device dots. Expected positions are written in millimetres and
 * converted by PrintScale, and text widths and heights are measured again with PagePainter instead
 * of being hard-coded. The PrintScale, the measuring painter and the target therefore have to
 * share one resolution.
 */
#include "gui_app.h"
#include "label_file.h"
#include "label_sheet.h"
#include "page_painter.h"
#include "picture_labels.h"
#include "print_scale.h"
#include "recording_print_target.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QImage>
#include <QTemporaryDir>

#include <array>
#include <cmath>

namespace {

// Edges measured from the page origin, not a position and a size: {10, 10, 65, 45} is a frame 55
// mm wide and 35 mm high.
struct Mm {
    double left, top, right, bottom;
};

// Fixture without state of its own: the helpers are static, and the measuring ones take the
// painter to measure with, because a text's width in dots depends on that painter's resolution.
class Labels : public ::testing::Test {
protected:
    // Qt needs a QGuiApplication before fonts can be used, and the tests here measure and draw
    // text.
    void SetUp() override { guiTestApp(); }

    // Returns a full-length list whatever the count: the first count entries are Name 1, Name 2
    // and so on, the rest null strings. names(0) is therefore a blank sheet for a test to fill in
    // selectively.
    static QStringList names(int count = LabelFile::kTexts)
    {
        QStringList out;
        for (int i = 0; i < LabelFile::kTexts; ++i)
            out << (i < count ? QStringLiteral("Name %1").arg(i + 1) : QString());
        return out;
    }
    // The frames of a page in millimetres, each edge as the page engine placed it.
    static QRect rect(const PrintScale &s, const Mm &mm) { return s.rectMm(mm.left, mm.top, mm.right, mm.bottom); }

    // A text at least `mm` wide at `points` bold.
    static QString textOfWidth(QPainter &p, double mm, int points)
    {
        // The scale comes from the painter's own device, so the millimetres hold at whatever
        // resolution it has. The loop adds one letter at a time and so passes the wanted width
        // only slightly; a width below that of the starting name returns the name unchanged.
        const PrintScale s(p.device()->logicalDpiX());
        QString text = QStringLiteral("Nováková Marie");
        const QFont f = PagePainter::font(points, true);
        while (PagePainter::textWidth(p, f, text) < s.dots(mm))
            text += QLatin1Char('x');
        return text;
    }
    static int widthAt(QPainter &p, const RecordedText &t)
    {
        return PagePainter::textWidth(p, PagePainter::font(t.points, true), t.text);
    }
    static int heightAt(QPainter &p, const RecordedText &t)
    {
        return PagePainter::textHeight(p, PagePainter::font(t.points, true), t.text);
    }
};

TEST_F(Labels, EachLayoutPlacesItsFramesByTheTable)
{
    // Frames are recorded in print order, left slot, right slot, then the next row, so indexes 0,
    // 1 and 2 are the slots named below. The single large label has no second or third slot; those
    // stay {} and are skipped. oneButton changes the result for code 1 but not for code 2.
    const struct {
        const char *code;
        bool oneButton;
        size_t frames;
        Mm first, second, third; // slots (0,0), (0,1), (1,0)
    } cases[] = {
        {"1", true, 1, {10, 10, 65, 45}, {}, {}},
        {"1", false, 24, {10, 10, 65, 25}, {80, 10, 135, 25}, {10, 30, 65, 45}},
        {"2", false, 24, {10, 10, 62, 24}, {80, 10, 132, 24}, {10, 30, 62, 44}},
        {"2", true, 24, {10, 10, 62, 24}, {80, 10, 132, 24}, {10, 30, 62, 44}},
        // Frames 16 mm high on a 15 mm row pitch overlap by a millimetre.
        {"3", false, 24, {10, 10, 55, 26}, {79, 10, 124, 26}, {10, 25, 55, 41}},
        {"5", false, 24, {10, 10, 66, 22.5}, {79, 10, 135, 22.5}, {10, 25, 66, 37.5}},
        {"0", true, 24, {10, 10, 66, 22.5}, {79, 10, 135, 22.5}, {10, 25, 66, 37.5}},
    };
    // Edges have to become whole dots: 22.5 mm is 1062.99 dots at 1200 dpi and 265.75 at 300 dpi,
    // so a wrong conversion could pass at one resolution and fail at the other.
    for (const int dpi : {1200, 300}) {
        const PrintScale s(dpi);
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << "Labels " << c.code << (c.oneButton ? ", one button, " : ", ") << dpi << " dpi");
            RecordingPrintTarget target(dpi);
            printLabelSheet(target, names(), labelLayout(c.code, c.oneButton));
            ASSERT_EQ(target.pages().size(), 1u);
            const std::vector<QRect> frames = target.pages()[0].frames();
            ASSERT_EQ(frames.size(), c.frames);
            EXPECT_EQ(frames[0], rect(s, c.first));
            if (c.frames > 1) {
                EXPECT_EQ(frames[1], rect(s, c.second));
                EXPECT_EQ(frames[2], rect(s, c.third));
            }
        }
    }
}

TEST_F(Labels, TheSheetPrintsLeftAndRightColumnRowByRowAndEmptyTextsLeaveNoGap)
{
    const PrintScale s(1200);
    const LabelLayout layout = labelLayout("2", false);
    // Layout 2 has 52 × 14 mm frames on a 70 mm column pitch and a 20 mm row pitch: slot (1, 1)
    // runs from 80, 30 to 132, 44.
    const auto slot = [&](int row, int column) {
        const double left = 10 + column * 70, top = 10 + row * 20;
        return rect(s, {left, top, left + 52, top + 14});
    };

    RecordingPrintTarget full;
    printLabelSheet(full, names(), layout);
    const RecordedPage &page = full.pages()[0];
    const QStringList all = names();
    // Each row pairs a text with the one twelve places further on. k / 2 is the row and k % 2 the
    // column, so text 13 at k = 3 must be in slot (1, 1).
    const int expected[] = {0, 12, 1, 13, 2, 14, 3, 15}; // Edit1, Edit13, Edit2, Edit14, ...
    for (int k = 0; k < int(std::size(expected)); ++k) {
        const RecordedText *t = page.find(all[expected[k]]);
        ASSERT_TRUE(t) << all[expected[k]].toStdString();
        EXPECT_TRUE(slot(k / 2, k % 2).contains(t->x, t->top)) << all[expected[k]].toStdString() << " in slot " << k;
        EXPECT_TRUE(t->bold);
    }
    EXPECT_EQ(labelPrintOrder().mid(0, 6), QList<int>({0, 12, 1, 13, 2, 14}));
    EXPECT_EQ(labelPrintOrder().last(), 23);

    // Texts 1 and 13 are third and fourth in print order and would fall in the second row if blank
    // texts kept their slots. They must land in the first.
    QStringList two(LabelFile::kTexts);
    two[1] = QStringLiteral("Edit2");
    two[13] = QStringLiteral("Edit14");
    RecordingPrintTarget sparse;
    printLabelSheet(sparse, two, layout);
    ASSERT_EQ(sparse.pages().size(), 1u);
    const RecordedPage &p = sparse.pages()[0];
    EXPECT_EQ(p.frames(), (std::vector<QRect>{slot(0, 0), slot(0, 1)}));
    ASSERT_EQ(p.texts.size(), 2u);
    EXPECT_TRUE(slot(0, 0).contains(p.find("Edit2")->x, p.find("Edit2")->top));
    EXPECT_TRUE(slot(0, 1).contains(p.find("Edit14")->x, p.find("Edit14")->top));
}

TEST_F(Labels, ASlotEndingLessThan15MmAboveTheBottomGoesToANewPage)
{
    // 254 dpi is exactly 10 dots a millimetre, so the limit can be met to the dot. With Labels
    // "2" the third row ends at 64 mm: it fits a 79 mm page and not a 78.9 mm one.
    const struct {
        int pageDots;
        int onFirstPage;
    } cases[] = {{790, 6}, {789, 4}, {640, 4}, {400, 2}};
    // A row needs its lower edge plus 15 mm: 39 mm for the first, 59 mm for the second, 79 mm for
    // the third. So a 64 mm page holds two rows, four labels, and a 40 mm page holds one row.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.pageDots);
        RecordingPrintTarget target(254, QSize(2100, c.pageDots));
        printLabelSheet(target, names(), labelLayout("2", false));
        ASSERT_GE(target.pages().size(), 2u);
        EXPECT_EQ(target.pages()[0].frames().size(), size_t(c.onFirstPage));
        // The sum over the pages shows that a page break neither drops nor repeats a label.
        size_t total = 0;
        for (const RecordedPage &p : target.pages()) {
            total += p.frames().size();
            // Every page starts again at the top-left slot.
            EXPECT_EQ(p.frames().front(), QRect(100, 100, 520, 140));
        }
        EXPECT_EQ(total, 24u);
    }

    // The slot after a full page moves the job on even when its text is empty.
    QStringList six = names(0);
    // Exactly the six labels that a 79 mm page holds are filled, in print order; the seventh, text
    // 3, is blank but still opens the second page.
    for (int i : labelPrintOrder().mid(0, 6))
        six[i] = QStringLiteral("Slot %1").arg(i);
    RecordingPrintTarget target(254, QSize(2100, 790));
    printLabelSheet(target, six, labelLayout("2", false));
    ASSERT_EQ(target.pages().size(), 2u);
    EXPECT_EQ(target.pages()[0].frames().size(), 6u);
    EXPECT_TRUE(target.pages()[1].frames().empty());

    // The large label keeps 50 mm below it: it ends at 45 mm, so it needs a 95 mm page.
    for (const auto &[pageDots, pages] : {std::pair{950, 1u}, std::pair{949, 2u}}) {
        // At 94.9 mm the label does not fit the second page either, yet it is printed there: one
        // page change, not an endless search for room.
        RecordingPrintTarget large(254, QSize(2100, pageDots));
        printLabelSheet(large, names(), labelLayout("1", true));
        ASSERT_EQ(large.pages().size(), pages) << pageDots;
        EXPECT_EQ(large.pages().back().frames(), std::vector<QRect>{QRect(100, 100, 550, 350)});
    }
}

TEST_F(Labels, ATooWideTextShrinksToTheLargestSizeThatFitsAndStaysCentred)
{
    RecordingPrintTarget target;
    QPainter &p = target.painter();
    const PrintScale s(1200);
    QStringList texts = names(0);
    // Texts 0 and 12 share the first row, so one text is too wide for its slot while its neighbour
    // has room. The size is chosen per label: the short text stays at 16 points.
    texts[0] = textOfWidth(p, 50, 16);
    texts[12] = QStringLiteral("Short");
    printLabelSheet(target, texts, labelLayout("3", false));

    const RecordedPage &page = target.pages()[0];
    const RecordedText *wide = page.find(texts[0]);
    ASSERT_TRUE(wide);
    EXPECT_LT(wide->points, 16);
    EXPECT_LE(widthAt(p, *wide), s.dots(45));
    // One point more would pass 45 mm, which proves that the size is the largest that fits and not
    // merely a small one.
    EXPECT_GT(PagePainter::textWidth(p, PagePainter::font(wide->points + 1, true), wide->text), s.dots(45));
    const RecordedText *shortText = page.find("Short");
    ASSERT_TRUE(shortText);
    EXPECT_EQ(shortText->points, 16);

    // Centred in the 45 × 16 mm frame, to the dot.
    const QRect frame = page.frames()[0];
    // Both sides are twice the centre, which avoids halving odd dot counts; a difference of 2 here
    // is one dot on the page.
    EXPECT_LE(std::abs(wide->x * 2 + widthAt(p, *wide) - (frame.left() * 2 + frame.width())), 2);
    EXPECT_LE(std::abs(wide->top * 2 + heightAt(p, *wide) - (frame.top() * 2 + frame.height())), 2);
}

TEST_F(Labels, TheLargeLabelSharesItsFrameAmongFourFittedRows)
{
    const PrintScale s(1200);
    const struct {
        const char *name;
        QStringList rows;
        bool sameSize; // all four lowered together for height only
    } cases[] = {
        {"short rows", {"Novák", "Svoboda", "Dvořák", "Černý"}, true},
        {"a long first row", {"Nováková Marie Magdalena Josefína", "Svoboda", "Dvořák", "Černý"}, false},
        {"an empty row", {"Novák", "", "Dvořák", "Černý"}, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        RecordingPrintTarget target;
        QPainter &p = target.painter();
        // The other texts are filled too, so the count of recorded texts below fails if more than
        // the first four are printed.
        QStringList texts = names();
        for (int i = 0; i < 4; ++i)
            texts[i] = c.rows[i];
        printLabelSheet(target, texts, labelLayout("1", true));
        const RecordedPage &page = target.pages()[0];
        ASSERT_EQ(page.frames().size(), 1u);
        const QRect frame = page.frames()[0];
        // Only Edit1-Edit4 are printed.
        std::vector<const RecordedText *> rows;
        for (const QString &r : c.rows) {
            if (!r.isEmpty()) {
                rows.push_back(page.find(r));
                ASSERT_TRUE(rows.back()) << r.toStdString();
            }
        }
        EXPECT_EQ(page.texts.size(), rows.size());

        int heights = 0;
        for (const RecordedText *t : rows) {
            EXPECT_LE(widthAt(p, *t), s.dots(45));
            EXPECT_LE(t->points, 20);
            heights += heightAt(p, *t);
            // Centred on the frame's first 52 mm.
            EXPECT_LE(std::abs(t->x * 2 + widthAt(p, *t) - (frame.left() * 2 + s.dots(52))), 2);
        }
        // Row heights are limited to 29 mm while the free space is reckoned from 30 mm, so at
        // least 1 mm remains to be shared out as gaps.
        EXPECT_LE(heights, s.dots(29));
        if (c.sameSize) {
            for (const RecordedText *t : rows)
                EXPECT_EQ(t->points, rows[0]->points);
            // Lowered for the height only as far as needed: one point more would not fit.
            if (rows[0]->points < 20) {
                int larger = 0;
                for (const RecordedText *t : rows)
                    larger += PagePainter::textHeight(p, PagePainter::font(t->points + 1, true), t->text);
                EXPECT_GT(larger, s.dots(29));
            }
        } else {
            // A row that is too wide shrinks on its own and leaves its neighbour larger.
            EXPECT_LT(rows[0]->points, rows[1]->points);
        }

        // A quarter of the free 30 mm above each row, the first below a 3 mm margin; an empty
        // row has no height but keeps its quarter.
        const double gap = 30 * s.dotsPerMm() - heights;
        double y = frame.top() + 3 * s.dotsPerMm();
        // Counts printed rows only, because rows has no entry for an empty one.
        size_t next = 0;
        for (const QString &r : c.rows) {
            y += gap / 4;
            if (r.isEmpty())
                continue;
            EXPECT_LE(std::abs(rows[next]->top - y), 1.0) << r.toStdString();
            y += heightAt(p, *rows[next]);
            ++next;
        }
    }

    // Four blank rows give a page without a frame, unlike one blank row among filled ones.
    RecordingPrintTarget empty;
    printLabelSheet(empty, names(0), labelLayout("1", true));
    ASSERT_EQ(empty.pages().size(), 1u);
    EXPECT_TRUE(empty.pages()[0].rects.empty());
    EXPECT_TRUE(empty.pages()[0].texts.empty());
}

TEST_F(Labels, AnEndlessTextStopsAtTheLowestSize)
{
    // A text this long is too wide even at the smallest size, so the shrinking has to end at
    // kLowestFontPoints and print the text anyway.
    const QString endless(400, QLatin1Char('W'));
    RecordingPrintTarget sheet;
    QStringList texts = names(0);
    texts[0] = endless;
    printLabelSheet(sheet, texts, labelLayout("2", false));
    ASSERT_TRUE(sheet.pages()[0].find(endless));
    EXPECT_EQ(sheet.pages()[0].find(endless)->points, PagePainter::kLowestFontPoints);

    RecordingPrintTarget large;
    texts[1] = texts[2] = texts[3] = endless;
    printLabelSheet(large, texts, labelLayout("1", true));
    ASSERT_EQ(large.pages()[0].texts.size(), 4u);
    for (const RecordedText &t : large.pages()[0].texts)
        EXPECT_EQ(t.points, PagePainter::kLowestFontPoints);

    RecordingPrintTarget picture;
    std::array<PictureLabelPanel, PictureLabels::kPanels> panels;
    // The other panels stay blank and print nothing, so the six recorded texts belong to this one.
    panels[0].lines = QStringList{endless, endless, endless, endless, endless, endless};
    printPictureLabels(picture, panels, 4);
    ASSERT_EQ(picture.pages()[0].texts.size(), 6u);
    for (const RecordedText &t : picture.pages()[0].texts)
        EXPECT_EQ(t.points, PagePainter::kLowestFontPoints);
}

class PictureLabelsTest : public Labels {
protected:
    static QImage picture(int w, int h)
    {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(Qt::darkGreen);
        return image;
    }
    // Panels missing from the list get six empty strings, but a panel given as {} keeps a list
    // without lines; both must count as empty.
    static std::array<PictureLabelPanel, PictureLabels::kPanels> panels(const QList<QStringList> &lines)
    {
        std::array<PictureLabelPanel, PictureLabels::kPanels> out;
        for (int k = 0; k < PictureLabels::kPanels; ++k)
            out[k].lines = lines.value(k, QStringList(6));
        return out;
    }
    // n counts from 1, and a value outside 1 to 6 would index past the list.
    static QStringList line(int n, const QString &text)
    {
        QStringList l(6);
        l[n - 1] = text;
        return l;
    }
};

TEST_F(PictureLabelsTest, EachSizePlacesItsFrames)
{
    // The sizes share the 62 mm width and the 75 mm column pitch and differ in height and row
    // pitch: size 3 is 41 mm high, one row every 50 mm. Each panel gets a first line, because a
    // blank one would give no frame.
    const struct {
        int size;
        Mm first, second, third;
    } cases[] = {
        {1, {10, 10, 72, 32}, {85, 10, 147, 32}, {10, 40, 72, 62}},
        {2, {10, 10, 72, 38}, {85, 10, 147, 38}, {10, 45, 72, 73}},
        {3, {10, 10, 72, 51}, {85, 10, 147, 51}, {10, 60, 72, 101}},
        {4, {10, 10, 72, 66}, {85, 10, 147, 66}, {10, 80, 72, 136}},
    };
    for (const int dpi : {1200, 300}) {
        const PrintScale s(dpi);
        for (const auto &c : cases) {
            SCOPED_TRACE(testing::Message() << "size " << c.size << ", " << dpi << " dpi");
            RecordingPrintTarget target(dpi);
            printPictureLabels(target, panels({line(1, "A"), line(1, "B"), line(1, "C"), line(1, "D")}), c.size);
            ASSERT_EQ(target.pages().size(), 1u);
            const std::vector<QRect> frames = target.pages()[0].frames();
            ASSERT_EQ(frames.size(), 4u);
            EXPECT_EQ(frames[0], rect(s, c.first));
            EXPECT_EQ(frames[1], rect(s, c.second));
            EXPECT_EQ(frames[2], rect(s, c.third));
        }
    }
}

TEST_F(PictureLabelsTest, APictureHasTheSameMillimetresOnEveryPrinterAndStaysInsideItsLabel)
{
    // Results are whole millimetres, and a picture of one pixel may come out as 0 × 0. Panels 1
    // and 2 use a smaller scale than 3 and 4: 100 × 50 pixels give 10 × 5 mm in panel 2 and 13 × 7
    // mm in panel 4.
    const struct {
        QSize pixels;
        int panel;
        QSize mm;
    } sizes[] = {
        {{220, 80}, 1, {23, 8}}, {{220, 80}, 2, {23, 8}}, {{220, 80}, 3, {28, 11}}, {{220, 80}, 4, {28, 11}},
        {{100, 50}, 2, {10, 5}}, {{100, 50}, 4, {13, 7}}, {{1, 1}, 1, {0, 0}},       {{1, 1}, 3, {1, 1}},
    };
    for (const auto &c : sizes)
        EXPECT_EQ(pictureSizeMm(c.pixels, c.panel), c.mm) << c.pixels.width() << "x" << c.pixels.height() << " panel " << c.panel;

    for (const int size : {3, 4}) {
        for (const int dpi : {1200, 300}) {
            SCOPED_TRACE(testing::Message() << "size " << size << ", " << dpi << " dpi");
            const PrintScale s(dpi);
            auto p = panels({});
            for (PictureLabelPanel &panel : p) {
                panel.picture = picture(220, 80);
                panel.pictureChosen = true;
            }
            RecordingPrintTarget target(dpi);
            printPictureLabels(target, p, size);
            const RecordedPage &page = target.pages()[0];
            ASSERT_EQ(page.pictures.size(), 4u);
            ASSERT_EQ(page.frames().size(), 4u);
            const double rowPitch = size == 3 ? 50 : 70;
            for (int k = 0; k < 4; ++k) {
                const QSize mm = k < 2 ? QSize(23, 8) : QSize(28, 11);
                // Centred in the 62 mm width and 4 mm below the frame's top: in panel 2 the left
                // edge is (62 - 23) / 2 + 10 + 75 = 104.5 mm and the top 14 mm.
                const double left = (62 - mm.width()) / 2.0 + 10 + (k % 2) * 75;
                const double top = (k / 2) * rowPitch + 10 + 4;
                EXPECT_EQ(page.pictures[k].rect, rect(s, {left, top, left + mm.width(), top + mm.height()})) << "panel " << k + 1;
                EXPECT_EQ(page.pictures[k].source, QSize(220, 80));
                EXPECT_TRUE(page.frames()[k].contains(page.pictures[k].rect)) << "panel " << k + 1;
            }
        }
    }
}

TEST_F(PictureLabelsTest, LinesArePlacedAsTheSizeAndPictureSay)
{
    // This target is not printed to; its painter measures the texts that the blocks below print to
    // targets of their own.
    RecordingPrintTarget target;
    QPainter &p = target.painter();
    const PrintScale s(1200);

    // Size 2, only line 2: centred in the 25 mm below a 3 mm margin.
    {
        RecordingPrintTarget t;
        printPictureLabels(t, panels({line(2, "Second")}), 2);
        const RecordedText *second = t.pages()[0].find("Second");
        ASSERT_TRUE(second);
        EXPECT_EQ(second->points, 20);
        const QRect frame = t.pages()[0].frames()[0];
        EXPECT_LE(std::abs(second->top - (frame.top() + 3 * s.dotsPerMm() + (25 * s.dotsPerMm() - heightAt(p, *second)) / 2)), 1.0);
        EXPECT_LE(std::abs(second->x * 2 + widthAt(p, *second) - (frame.left() * 2 + frame.width())), 2);
    }
    // Size 1: a 70 mm first line shrinks to 56 mm, the second keeps 20 points.
    {
        RecordingPrintTarget t;
        const QString wide = textOfWidth(p, 70, 20);
        printPictureLabels(t, panels({{wide, "Second", "", "", "", ""}}), 1);
        const RecordedText *first = t.pages()[0].find(wide);
        ASSERT_TRUE(first);
        EXPECT_LE(widthAt(p, *first), s.dots(56));
        EXPECT_GT(PagePainter::textWidth(p, PagePainter::font(first->points + 1, true), wide), s.dots(56));
        EXPECT_EQ(t.pages()[0].find("Second")->points, 20);
    }
    // Size 4: six lines too tall together shrink all alike until they fit 52 mm.
    {
        RecordingPrintTarget t;
        const QStringList six = {"Line 1", "Line 2", "Line 3", "Line 4", "Line 5", "Line 6"};
        printPictureLabels(t, panels({six}), 4);
        const RecordedPage &page = t.pages()[0];
        ASSERT_EQ(page.texts.size(), 6u);
        // heights is the total as printed, larger the total one point up; the first must fit 52 mm
        // and the second must not.
        int heights = 0, larger = 0;
        for (const RecordedText &text : page.texts) {
            EXPECT_EQ(text.points, page.texts[0].points);
            heights += heightAt(p, text);
            larger += PagePainter::textHeight(p, PagePainter::font(text.points + 1, true), text.text);
        }
        EXPECT_LT(page.texts[0].points, 30);
        EXPECT_LE(heights, s.dots(52));
        EXPECT_GT(larger, s.dots(52));
    }
    // Size 3 keeps a slot for each of its five lines, empty ones included.
    {
        RecordingPrintTarget t;
        printPictureLabels(t, panels({line(5, "Fifth")}), 3);
        const RecordedText *fifth = t.pages()[0].find("Fifth");
        ASSERT_TRUE(fifth);
        const QRect frame = t.pages()[0].frames()[0];
        const double gap = 38 * s.dotsPerMm() - heightAt(p, *fifth);
        EXPECT_LE(std::abs(fifth->top - (frame.top() + 3 * s.dotsPerMm() + 5 * gap / 6)), 1.0);
    }
}

TEST_F(PictureLabelsTest, APictureTakesThePlaceOfTheFirstFourLines)
{
    const PrintScale s(1200);
    RecordingPrintTarget target;
    QPainter &p = target.painter();
    auto three = panels({{"Hidden 1", "Hidden 2", "Hidden 3", "Hidden 4", "Fifth", ""},
                         {"", "", "", "", "Five", "Six"}});
    three[0].picture = picture(220, 80);
    three[1].picture = picture(110, 40);
    printPictureLabels(target, three, 3);
    const RecordedPage &page = target.pages()[0];
    ASSERT_EQ(page.pictures.size(), 2u);
    for (int i = 1; i <= 4; ++i)
        EXPECT_FALSE(page.find(QStringLiteral("Hidden %1").arg(i))) << i;
    const RecordedText *fifth = page.find("Fifth");
    ASSERT_TRUE(fifth);
    const int pictureHeight = s.dots(8);
    const QRect frame = page.frames()[0];
    const double y = frame.top() + 4 * s.dotsPerMm() + (38 * s.dotsPerMm() - pictureHeight - heightAt(p, *fifth)) * 2 / 3 + pictureHeight;
    EXPECT_LE(std::abs(fifth->top - y), 1.0);
    // Size 3 prints lines 1-5 only.
    EXPECT_FALSE(page.find("Six"));

    // Size 4: lines 5 and 6 share the 52 mm less the picture.
    RecordingPrintTarget four;
    printPictureLabels(four, three, 4);
    const RecordedPage &p4 = four.pages()[0];
    const RecordedText *five = p4.find("Five");
    const RecordedText *six = p4.find("Six");
    ASSERT_TRUE(five && six);
    const int ph = s.dots(pictureSizeMm({110, 40}, 2).height());
    const QRect f2 = p4.frames()[1];
    const double gap = 52 * s.dotsPerMm() - ph - heightAt(p, *five) - heightAt(p, *six);
    EXPECT_LE(std::abs(five->top - (f2.top() + 4 * s.dotsPerMm() + gap * 2 / 4 + ph)), 1.0);
    EXPECT_LE(std::abs(six->top - (f2.top() + 4 * s.dotsPerMm() + gap * 3 / 4 + ph + heightAt(p, *five))), 1.0);

    // Sizes 1 and 2 print no pictures: the lines are the label.
    RecordingPrintTarget two;
    printPictureLabels(two, three, 2);
    EXPECT_TRUE(two.pages()[0].pictures.empty());
    EXPECT_TRUE(two.pages()[0].find("Hidden 1"));
}

TEST_F(PictureLabelsTest, AnEmptyPanelLeavesNoGapUnlessAPictureWasChosenForIt)
{
    const PrintScale s(1200);
    const QRect firstSlot = rect(s, {10, 10, 72, 51});
    {
        RecordingPrintTarget t;
        // Only the second panel has content at size 3, so it moves up into the first slot.
        printPictureLabels(t, panels({{}, line(5, "Second panel")}), 3);
        ASSERT_EQ(t.pages()[0].frames(), std::vector<QRect>{firstSlot});
        EXPECT_TRUE(firstSlot.contains(t.pages()[0].find("Second panel")->x, t.pages()[0].find("Second panel")->top));
    }
    {
        // A picture was chosen (and refused): the label is framed though nothing is in it.
        RecordingPrintTarget t;
        auto p = panels({{}, line(5, "Second panel")});
        p[0].pictureChosen = true;
        printPictureLabels(t, p, 3);
        EXPECT_EQ(t.pages()[0].frames().size(), 2u);
        // At sizes 1 and 2 a chosen picture does not count.
        RecordingPrintTarget small;
        printPictureLabels(small, p, 1);
        EXPECT_EQ(small.pages()[0].frames().size(), 0u) << "line 5 is not printed at size 1";
    }
    {
        // Texts beyond the size's lines do not make a label.
        RecordingPrintTarget t;
        printPictureLabels(t, panels({line(4, "Line 4"), line(1, "Next")}), 2);
        ASSERT_EQ(t.pages()[0].frames().size(), 1u);
        EXPECT_FALSE(t.pages()[0].find("Line 4"));
    }
}

TEST_F(PictureLabelsTest, APictureLargerThanTheLimitOrUnreadableIsRefused)
{
    const QTemporaryDir dir;
    const auto save = [&](const char *name, QSize size) {
        const QString path = dir.filePath(name);
        picture(size.width(), size.height()).save(path);
        return path;
    };
    const QString garbage = dir.filePath("garbage.bmp");
    QFile f(garbage);
    f.open(QIODevice::WriteOnly);
    // The file name and the first two bytes are those of a bitmap but the rest is not, so the
    // refusal has to come from reading the contents. Closing the file writes the bytes out before
    // it is loaded.
    f.write("BM this is no bitmap");
    f.close();
    // The limit of 220 × 80 pixels is inclusive, and one pixel more in either direction is
    // refused. The name a.b and the empty name give no image but are no errors either, so their
    // refusal is None.
    const struct {
        QString name;
        PictureRefusal refusal;
        QSize size;
    } cases[] = {
        {save("fits.bmp", {220, 80}), PictureRefusal::None, {220, 80}},
        {save("small.png", {16, 16}), PictureRefusal::None, {16, 16}},
        {save("wide.bmp", {221, 80}), PictureRefusal::TooLarge, {}},
        {save("tall.png", {220, 81}), PictureRefusal::TooLarge, {}},
        {garbage, PictureRefusal::Unreadable, {}},
        {dir.filePath("missing.bmp"), PictureRefusal::Unreadable, {}},
        {"a.b", PictureRefusal::None, {}},
        {"", PictureRefusal::None, {}},
    };
    for (const auto &c : cases) {
        const LabelPicture loaded = loadLabelPicture(c.name);
        EXPECT_EQ(loaded.refusal, c.refusal) << c.name.toStdString();
        // A default QSize is -1 × -1 and invalid, while a null image reports 0 × 0, so {} in the
        // table stands for no image.
        EXPECT_EQ(loaded.image.size(), c.size.isValid() ? c.size : QSize(0, 0)) << c.name.toStdString();
    }
}

} // namespace
