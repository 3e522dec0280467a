/*
 * Runs vorixctl's labels command and inspects the PDF it writes: page size, title, embedded
 * images, and the position of the printed words as pdftotext reports them. The fixture extends the
 * model list so that several label codes can be reached by --model, and writes a sheet of 24
 * numbered names. Positions are converted from points to millimetres and compared with the
 * expected label frames. Tests that read words back are skipped where pdftotext is missing. The
 * last test covers refusals, which must leave no PDF behind.
 */
#include "temp_folder.h"
#include "vorixctl_process.h"

#include <QRectF>
#include <QRegularExpression>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace {

// A PDF point is 1/72 inch and an inch is 25.4 mm, so the page width of 595 points comes to about
// 210 mm.
constexpr double kMmPerPoint = 25.4 / 72;

// A word found in the PDF, with its bounding box measured in millimetres from the top-left corner
// of the page.
struct Word {
    QString text;
    QRectF mm;
};

// A 24-bit bitmap of one colour, written by hand so the test needs no image library.
QByteArray bitmap(int width, int height)
{
    // BMP rows are padded to a multiple of four bytes: a width of 3 gives 9 bytes of pixels and a
    // row of 12.
    const int row = (width * 3 + 3) / 4 * 4;
    // BMP header fields are little-endian, so the lowest byte is appended first whatever the
    // machine's own byte order.
    const auto le = [](quint32 v, int bytes) {
        QByteArray b;
        for (int i = 0; i < bytes; ++i)
            b += char((v >> (8 * i)) & 0xFF);
        return b;
    };
    // The pixels start at byte 54, after the 14-byte file header and the 40-byte information
    // header.
    QByteArray bmp = "BM" + le(54 + row * height, 4) + le(0, 4) + le(54, 4);
    bmp += le(40, 4) + le(width, 4) + le(height, 4) + le(1, 2) + le(24, 2) + le(0, 4) + le(row * height, 4);
    // 2835 pixels per metre is 72 dots per inch.
    bmp += le(2835, 4) + le(2835, 4) + le(0, 4) + le(0, 4);
    // BMP stores rows from the bottom up and each pixel as blue, green, red. With a single colour
    // the row order makes no difference.
    for (int y = 0; y < height; ++y) {
        QByteArray line;
        for (int x = 0; x < width; ++x)
            line += QByteArray("\x89\x4e\x1d", 3);
        bmp += line + QByteArray(row - line.size(), '\0');
    }
    return bmp;
}

// A program folder whose model list also holds the label codes the shipped models lack:
// position 1 code "2", 2 code "1", 3 code "3", 5 code "5"; 0 is the door phone ("4"), 4 has none.
class VorixctlLabels : public ::testing::Test {
protected:
    void SetUp() override
    {
        folder.seedProgramFolder();
        const QByteArray vorix99 = folder.read("vorix99.ini");
        for (const char *code : {"1", "3", "5"}) {
            QByteArray ini = vorix99;
            // The copies differ from vorix99.ini in the label code alone. replace() changes
            // nothing when the text is absent, so this and the list entries below rely on the
            // seeded files holding exactly these strings.
            ini.replace("Labels=2", QByteArray("Labels=") + code);
            folder.write(QStringLiteral("labels%1.ini").arg(code), ini);
        }
        QByteArray lng = folder.read("English.lng");
        lng.replace("2=vorix10.ini", "2=labels1.ini").replace("3=vorixcs.ini", "3=labels3.ini").replace("5=vorixmini.ini", "5=labels5.ini");
        folder.write("English.lng", lng);
        // Intercom=1 is the model used when a command gives no --model.
        folder.write("Config.ini", "[Setup]\r\nLang=English.lng\r\nIntercom=1\r\n");

        QByteArray sheet = "[N]\r\n";
        // Two-digit numbers keep the names equally long and free of spaces, so pdftotext returns
        // each as one word and the number starts at character 4.
        for (int i = 1; i <= 24; ++i)
            sheet += QByteArray::number(i) + "=Name" + QByteArray::number(i).rightJustified(2, '0') + "\r\n";
        folder.write("sheet.tvl", sheet);
    }

    ToolOutcome run(const QStringList &args) const { return runVorixctl(folder.path(), args); }

    // The words of the PDF's first page and where they stand, in millimetres from the top-left.
    std::vector<Word> words(const QString &pdf) const
    {
        // Callers must check havePdfText() first, since findExecutable() gives an empty path when
        // the program is missing. If the program yields no output the result is an empty list.
        QProcess p;
        p.start(QStandardPaths::findExecutable("pdftotext"), {"-bbox", "-f", "1", "-l", "1", pdf, "-"});
        p.waitForFinished(30000);
        const QString html = QString::fromUtf8(p.readAllStandardOutput());
        static const QRegularExpression word(
            R"re(<word xMin="([\d.]+)" yMin="([\d.]+)" xMax="([\d.]+)" yMax="([\d.]+)">([^<]*)</word>)re");
        std::vector<Word> out;
        for (auto it = word.globalMatch(html); it.hasNext();) {
            const auto m = it.next();
            // pdftotext gives its boxes in points with y growing downwards, as QRectF does, so
            // scaling is enough and no axis has to be flipped.
            const QPointF topLeft(m.captured(1).toDouble() * kMmPerPoint, m.captured(2).toDouble() * kMmPerPoint);
            const QPointF bottomRight(m.captured(3).toDouble() * kMmPerPoint, m.captured(4).toDouble() * kMmPerPoint);
            out.push_back({m.captured(5), QRectF(topLeft, bottomRight)});
        }
        return out;
    }
    static bool havePdfText() { return !QStandardPaths::findExecutable("pdftotext").isEmpty(); }

    TempFolder folder;
};

TEST_F(VorixctlLabels, TheSheetTakesTheLayoutOfTheModelsLabelCode)
{
    if (!havePdfText())
        GTEST_SKIP() << "pdftotext (poppler-utils) reads the PDF back";
    // --one-button changes model 2 from 24 labels of 55 by 15 mm to 4 words in a frame 35 mm high,
    // while model 3 still prints 24 with it. The last case has no options and must match the
    // first.
    const struct {
        QStringList options;
        int printed;              // Name01 … in print order, Edit1, Edit13, Edit2, …
        double w, h, column, row; // frame and pitches in mm
    } cases[] = {
        {{"--model", "1"}, 24, 52, 14, 70, 20},
        {{"--model", "2", "--one-button"}, 4, 55, 35, 70, 50},
        {{"--model", "2"}, 24, 55, 15, 70, 20},
        {{"--model=3", "--one-button"}, 24, 45, 16, 69, 15},
        {{"--model", "5"}, 24, 56, 12.5, 69, 15},
        {{}, 24, 52, 14, 70, 20}, // the model Config.ini remembers
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.options.join(' ').toStdString());
        // Removing the old PDF keeps a run that wrote nothing from passing on the previous case's
        // file.
        QFile::remove(folder.file("out.pdf"));
        const ToolOutcome r = run(QStringList{"labels", folder.file("sheet.tvl"), "-o", folder.file("out.pdf")} + c.options);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
        const QByteArray pdf = folder.read("out.pdf");
        EXPECT_TRUE(pdf.contains("/MediaBox [0 0 595.000000 842.000000]")) << "A4 portrait";
        // PDF text strings outside the basic encoding are UTF-16 with the high byte first, opened
        // by the mark FE FF; 'L' becomes 00 4C. The title has no brackets or backslashes, so its
        // bytes appear in the file unescaped.
        QByteArray title("\xFE\xFF", 2);
        for (QChar ch : QStringLiteral("Label Vorix or Tavik")) {
            title += char(ch.unicode() >> 8);
            title += char(ch.unicode() & 0xFF);
        }
        EXPECT_TRUE(pdf.contains("/Title (" + title + ")")) << "the print job's title";

        const std::vector<Word> found = words(folder.file("out.pdf"));
        ASSERT_EQ(int(found.size()), c.printed);
        for (const Word &w : found) {
            // Names run down a column of twelve and then start the next. For model 1, Name14 is
            // row 1 of column 1, so its frame starts at 10 + 70 = 80 mm across and 10 + 20 = 30 mm
            // down. The four words of the one-button sheet share the first frame.
            const int n = w.text.mid(4).toInt(); // EditN
            const int row = c.printed == 4 ? 0 : (n - 1) % 12;
            const int column = c.printed == 4 ? 0 : (n - 1) / 12;
            const QRectF frame(10 + column * c.column, 10 + row * c.row, c.w, c.h);
            EXPECT_TRUE(frame.adjusted(-0.2, -0.2, 0.2, 0.2).contains(w.mm)) << w.text.toStdString();
        }
    }
}

TEST_F(VorixctlLabels, PictureLabelsPrintAtTheStoredSizeUnlessTold)
{
    if (!havePdfText())
        GTEST_SKIP() << "pdftotext (poppler-utils) reads the PDF back";
    // The first picture is 2.75 times as wide as it is high, the second 15 times; the second is
    // the one that must be left out with a warning.
    folder.write("logo.bmp", bitmap(220, 80));
    folder.write("wide.bmp", bitmap(300, 20));
    // Stored size 3 prints the picture in place of "Under", and "Fifth" appears. With --size 1 the
    // picture and "Fifth" go and "Under" returns. The upper-case extension must be accepted as
    // well.
    folder.write("door.IDL", "[N]\r\n1=Under\r\n5=Fifth\r\n7=Second\r\n[R]\r\n1=3\r\n[F]\r\n1=logo.bmp\r\n");
    folder.write("wide.idl", "[N]\r\n5=Fifth\r\n[R]\r\n1=4\r\n[F]\r\n1=" + folder.file("wide.bmp").toLocal8Bit() + "\r\n");
    const struct {
        QString file;
        QStringList options;
        bool picture;
        QStringList printed;
        const char *warning;
    } cases[] = {
        {"door.IDL", {}, true, {"Fifth", "Second"}, nullptr},
        {"door.IDL", {"--size", "1"}, false, {"Under", "Second"}, nullptr},
        {"door.IDL", {"--size=4", "--model", "0"}, true, {"Fifth", "Second"}, nullptr},
        {"wide.idl", {}, false, {"Fifth"}, "the picture of panel 1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE((c.file + " " + c.options.join(' ')).toStdString());
        QFile::remove(folder.file("out.pdf"));
        const ToolOutcome r = run(QStringList{"labels", folder.file(c.file), "-o", folder.file("out.pdf")} + c.options);
        ASSERT_EQ(r.exitCode, 0) << r.err.toStdString();
        EXPECT_EQ(folder.read("out.pdf").contains("/Subtype /Image"), c.picture);
        QStringList printed;
        for (const Word &w : words(folder.file("out.pdf")))
            printed << w.text;
        // Both lists are sorted because the order in which pdftotext meets the words is not what
        // is tested.
        printed.sort();
        QStringList expected = c.printed;
        expected.sort();
        EXPECT_EQ(printed, expected);
        if (c.warning)
            EXPECT_TRUE(r.err.startsWith(QString("vorixctl: ") + c.warning)) << r.err.toStdString();
        else
            EXPECT_TRUE(r.err.isEmpty()) << r.err.toStdString();
    }
}

TEST_F(VorixctlLabels, ABadInputWritesNothingAndSaysWhyOnOneLine)
{
    // The length is given explicitly because the two zero bytes would otherwise end the string
    // early: 5 bytes of heading line, 2 of "1=" and the 2 zeros make 9.
    folder.write("damaged.tvl", QByteArray("[N]\r\n1=\0\0", 9));
    folder.write("damaged.idl", "no labels here\r\n");
    // The content is a valid label list, so it must be the file name's extension that gets this
    // one refused.
    folder.write("notes.txt", "[N]\r\n1=x\r\n");
    folder.write("door.idl", "[N]\r\n1=x\r\n");
    const QString sheet = folder.file("sheet.tvl");
    // Models 4 and 0 are both in the list but cannot take a sheet, one having no labels and the
    // other wanting pictures; position 9 is not in the list. Each has its own message.
    const struct {
        QStringList args;
        const char *message;
    } cases[] = {
        {{"labels", folder.file("notes.txt")}, "is neither a label sheet (*.tvl) nor picture labels (*.idl)"},
        {{"labels", folder.file("damaged.tvl")}, "is damaged: it holds binary data"},
        {{"labels", folder.file("damaged.idl")}, "holds no label texts"},
        {{"labels", folder.file("gone.tvl")}, "Cannot read"},
        {{"--model", "4", "labels", sheet}, "has no button labels"},
        {{"labels", sheet, "--model", "0"}, "takes picture labels"},
        {{"labels", sheet, "--model", "9"}, "--model takes a model list position"},
        {{"labels", folder.file("door.idl"), "--size", "5"}, "--size takes a label size from 1 to 4"},
        {{"labels", sheet, "extra.tvl"}, "usage: vorixctl labels"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        // The output path is valid in these cases, so the refusal must come from the input or the
        // options.
        const ToolOutcome r = run(c.args + QStringList{"-o", folder.file("out.pdf")});
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_TRUE(r.out.isEmpty());
        EXPECT_EQ(r.err.count('\n'), 1) << r.err.toStdString();
        EXPECT_TRUE(r.err.startsWith("vorixctl: ") && r.err.contains(c.message)) << r.err.toStdString();
        EXPECT_FALSE(QFile::exists(folder.file("out.pdf")));
    }

    const ToolOutcome noOutput = run({"labels", sheet});
    EXPECT_EQ(noOutput.exitCode, 2);
    // The folder "missing" does not exist, and the tool is expected to report that it cannot write
    // there.
    const ToolOutcome unwritable = run({"labels", sheet, "-o", folder.file("missing/out.pdf")});
    EXPECT_EQ(unwritable.exitCode, 2);
    EXPECT_TRUE(unwritable.err.startsWith("vorixctl: cannot write")) << unwritable.err.toStdString();
}

} // namespace
