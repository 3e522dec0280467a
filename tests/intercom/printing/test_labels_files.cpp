/*
 * Saves and reads label files in a temporary folder, checking both the exact bytes on disk and the
 * values that come back. sampleTexts() supplies the list that the saving tests write, so accents,
 * an empty text and an overlong one pass through the same round trip. Files needed beforehand are
 * written as raw bytes, which tries the readers on content the writers did not make. Each test
 * that touches the disk builds its own folder, so none depends on another's files.
 */
#include "label_file.h"
#include "picture_label_file.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <unistd.h>

namespace {

// Entry i is stored under key i + 1: texts[5] goes to key 6 and texts[23] to key 24. The replaced
// entries need kTexts to be at least 24.
QStringList sampleTexts()
{
    QStringList texts;
    for (int i = 1; i <= LabelFile::kTexts; ++i)
        texts << QStringLiteral("Name %1").arg(i);
    texts[0] = QString::fromUtf8("Dvořák Šimon");
    // A null QString compares equal to an empty one, so the text read back from "6=" still
    // matches.
    texts[5] = QString();
    texts[23] = QStringLiteral("A text longer than the twenty-five typed characters");
    return texts;
}

TEST(LabelFiles, TheSheetIsStoredInSectionNAndComesBackAsTyped)
{
    TempFolder folder;
    const QString path = folder.file("sheet.TVL");
    ASSERT_TRUE(writeLabelFile(path, sampleTexts()).ok());
    const QByteArray bytes = folder.read("sheet.TVL");
    // Accented letters take one byte each, as in Windows-1250: ř is F8, á is E1 and Š is 8A.
    EXPECT_TRUE(bytes.startsWith("[N]\r\n1=Dvo\xF8\xE1k \x8Aimon\r\n2=Name 2\r\n")) << bytes.constData();
    EXPECT_TRUE(bytes.contains("\r\n6=\r\n"));
    EXPECT_TRUE(bytes.endsWith("\r\n24=A text longer than the twenty-five typed characters\r\n"));

    const Result<QStringList> read = readLabelFile(path);
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    EXPECT_EQ(*read, sampleTexts());
}

TEST(LabelFiles, SavingKeepsWhatElseTheFileHolds)
{
    TempFolder folder;
    // The section name is in lower case here, and key 30 lies past the 24 keys being saved: key 3
    // must be replaced, key 30 must stay.
    folder.write("sheet.tvl", "; installer's note\r\n[Other]\r\nkey=kept\r\n[n]\r\n3=old three\r\n30=beyond\r\n[Z]\r\nz=1\r\n");
    ASSERT_TRUE(writeLabelFile(folder.file("sheet.tvl"), sampleTexts()).ok());
    const QByteArray bytes = folder.read("sheet.tvl");
    for (const char *kept : {"; installer's note\r\n", "[Other]\r\nkey=kept\r\n", "30=beyond\r\n", "[Z]\r\nz=1\r\n"})
        EXPECT_TRUE(bytes.contains(kept)) << kept;
    EXPECT_FALSE(bytes.contains("old three"));
    EXPECT_EQ(bytes.count("[N]") + bytes.count("[n]"), 1) << "the section is updated in place";
    EXPECT_EQ(*readLabelFile(folder.file("sheet.tvl")), sampleTexts());
    EXPECT_FALSE(QDir(folder.path()).entryList(QDir::Files).size() > 1) << "no temporary file left behind";
}

TEST(LabelFiles, SavingReplacesTheFileWholeNeverRewritesItInPlace)
{
    // A second name for the old file still shows its old bytes after the save: the new text
    // went to a file of its own that was then renamed over the name.
    TempFolder folder;
    folder.write("sheet.tvl", "[N]\r\n1=before\r\n");
    // A hard link gives the same contents a second name, so writing in place would change what
    // both names show. It needs both names on one file system, hence the same folder.
    ASSERT_EQ(::link(QFile::encodeName(folder.file("sheet.tvl")).constData(),
                     QFile::encodeName(folder.file("old.tvl")).constData()), 0);
    ASSERT_TRUE(writeLabelFile(folder.file("sheet.tvl"), sampleTexts()).ok());
    EXPECT_EQ(folder.read("old.tvl"), "[N]\r\n1=before\r\n");
    EXPECT_EQ(*readLabelFile(folder.file("sheet.tvl")), sampleTexts());
}

TEST(LabelFiles, MissingKeysReadAsEmptyAndOtherSectionsAreIgnored)
{
    TempFolder folder;
    // Keys 2 and 13 land at indexes 1 and 12. Key 1 belongs to another section and key 25 is past
    // the last text, so neither may appear.
    folder.write("few.tvl", "[X]\r\n1=not a label\r\n[N]\r\n2=Second\r\n13=Thirteenth\r\n25=ignored\r\n");
    const Result<QStringList> read = readLabelFile(folder.file("few.tvl"));
    ASSERT_TRUE(read.ok());
    QStringList expected(LabelFile::kTexts);
    expected[1] = "Second";
    expected[12] = "Thirteenth";
    EXPECT_EQ(*read, expected);
}

TEST(LabelFiles, ADamagedFileIsRefusedWithItsReason)
{
    TempFolder folder;
    // The length is given because the literal contains a zero byte: without it the array would end
    // after "Name", 11 bytes in, and the binary part would be lost.
    folder.write("binary.tvl", QByteArray("[N]\r\n1=Name\0\x01\x02", 14));
    folder.write("nolabels.tvl", "[Setup]\r\nLang=English.lng\r\n");
    folder.write("empty.tvl", "");
    // Seven bytes stand before the filler, which puts the file seven bytes over the limit.
    folder.write("huge.tvl", "[N]\r\n1=" + QByteArray(LabelFile::kMaxBytes, 'x'));
    QDir(folder.path()).mkdir("folder.tvl");
    const struct {
        const char *name;
        const char *why;
    } cases[] = {
        {"binary.tvl", "binary data"},   {"nolabels.tvl", "section [N] is missing"}, {"empty.tvl", "section [N] is missing"},
        {"huge.tvl", "larger than 1 MB"}, {"missing.tvl", "Cannot read"},             {"folder.tvl", "it is a folder"},
    };
    for (const auto &c : cases) {
        const Result<QStringList> labels = readLabelFile(folder.file(c.name));
        ASSERT_FALSE(labels.ok()) << c.name;
        EXPECT_TRUE(labels.error().contains(c.why)) << labels.error().toStdString();
        EXPECT_TRUE(labels.error().contains(folder.file(c.name))) << labels.error().toStdString();
        const Result<PictureLabelFile> pictures = readPictureLabelFile(folder.file(c.name));
        ASSERT_FALSE(pictures.ok()) << c.name;
        EXPECT_EQ(pictures.error(), labels.error());
    }
    // Overwriting a file that is not label text replaces it whole.
    ASSERT_TRUE(writeLabelFile(folder.file("binary.tvl"), sampleTexts()).ok());
    EXPECT_TRUE(folder.read("binary.tvl").startsWith("[N]\r\n1="));
    EXPECT_FALSE(writeLabelFile(folder.file("folder.tvl"), sampleTexts()).ok());
    EXPECT_FALSE(writeLabelFile(folder.file("gone/x.tvl"), sampleTexts()).ok());
}

TEST(LabelFiles, TheExtensionIsComparedTrimmedAndUpperCased)
{
    // The text after the last dot counts, so "sheet.x.Idl" gives IDL; with no dot the whole path
    // comes back in upper case.
    const std::pair<const char *, const char *> cases[] = {
        {"/a/b/sheet.tvl", "TVL"}, {"/a/b/sheet.TVL ", "TVL"}, {"/a/b.d/sheet.x.Idl", "IDL"}, {"/a/b/noext", "/A/B/NOEXT"},
        {"C:\\x\\a.TVS", "TVS"},
    };
    for (auto [path, ext] : cases)
        EXPECT_EQ(labelFileExtension(path), ext) << path;
}

TEST(PictureLabelFiles, AllTwentyNineValuesGoAndComeBack)
{
    TempFolder folder;
    const QString path = folder.file("door.IDL");
    const QStringList pictures = {"/home/installer/logo.bmp", "", "/home/installer/Žena.bmp", ""};
    folder.write("door.IDL", "[Kept]\r\nk=v\r\n");
    ASSERT_TRUE(writePictureLabelFile(path, sampleTexts(), 3, pictures).ok());
    const QByteArray bytes = folder.read("door.IDL");
    // The literal is split after \x8E because a hex escape takes in the hex digits that follow it,
    // and the "e" of "ena" is one.
    EXPECT_TRUE(bytes.contains("[R]\r\n1=3\r\n[F]\r\n1=/home/installer/logo.bmp\r\n2=\r\n3=/home/installer/\x8E" "ena.bmp\r\n4=\r\n"))
        << bytes.constData();
    EXPECT_TRUE(bytes.startsWith("[Kept]\r\nk=v\r\n"));

    const Result<PictureLabelFile> read = readPictureLabelFile(path);
    ASSERT_TRUE(read.ok()) << read.error().toStdString();
    EXPECT_EQ(read->texts, sampleTexts());
    EXPECT_EQ(read->size, 3);
    EXPECT_EQ(read->pictures, pictures);

    folder.write("bare.idl", "[N]\r\n1=Only\r\n");
    const Result<PictureLabelFile> bare = readPictureLabelFile(folder.file("bare.idl"));
    ASSERT_TRUE(bare.ok());
    EXPECT_EQ(bare->size, 1) << "a missing size reads as \"1\"";
    EXPECT_EQ(bare->pictures, QStringList(4));
    EXPECT_EQ(bare->texts.value(0), "Only");
}

TEST(PictureLabelFiles, TheStoredSizeIsComparedAsText)
{
    // The results follow string order, not number order: "40" sorts after "4" and gives 4, "-5"
    // sorts before "1" and gives 1, while "15" falls between "1" and "2" and gives no size.
    const std::pair<const char *, std::optional<int>> cases[] = {
        {"", 1}, {"0", 1}, {"1", 1}, {"-5", 1}, {"2", 2}, {"3", 3}, {"4", 4}, {"9", 4}, {"40", 4}, {"x", 4},
        {"15", std::nullopt}, {"2x", std::nullopt}, {"3.5", std::nullopt},
    };
    for (auto [text, size] : cases)
        EXPECT_EQ(pictureLabelSizeFromText(text), size) << '"' << text << '"';
}

} // namespace
