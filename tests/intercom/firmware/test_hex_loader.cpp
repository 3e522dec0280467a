/*
 * Checks the path of an Intel HEX image from a file on disk to the two forms an upload takes:
 * pages for the bootloader and ten-byte packets for the handshake. LoadHexFile yields a HexImage,
 * ParseHexPages or BuildHexPackets converts it, and ValidateForBootloader or ValidateForHandshake
 * judges the converted list. The helpers at the top build records with correct checksums and the
 * expected pages and packets, so the case tables need little hand-written hex. Results are
 * compared as a code plus a text dump, which keeps a failed comparison readable.
 */
#include "hex_loader.h"

#include "language_catalogue.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <QList>

#include <initializer_list>
#include <string>
#include <utility>

namespace {

using namespace UpgradeResult;

QByteArray hexBytes(const QByteArray &bytes)
{
    return bytes.toHex().toUpper();
}

// One Intel HEX record; the checksum is the two's complement of the byte sum.
QByteArray record(int type, quint16 offset, const QByteArray &data)
{
    QByteArray bytes;
    // The count field is a single byte, so data must not exceed 255 bytes; beyond that the count
    // would wrap and disagree with the record's length.
    bytes.append(char(data.size()));
    // The high address byte comes first, so 0x3C40 is written 3C 40. packet() stores its address
    // the other way round.
    bytes.append(char(offset >> 8));
    bytes.append(char(offset & 0xFF));
    bytes.append(char(type));
    bytes.append(data);
    // The sum wraps at 256 by design. For data(0, run(4)) it is 04 + 01 + 02 + 03 + 04 = 0x0E, and
    // its negation gives F2. Negating promotes to int, hence the cast back to one byte below.
    quint8 sum = 0;
    for (char b : bytes)
        sum += quint8(b);
    bytes.append(char(quint8(-sum)));
    // Upper-case digits matter here: the helper test compares these records as text with the
    // literal lines in HexFile.
    return ':' + hexBytes(bytes);
}

QByteArray data(quint16 offset, const QByteArray &bytes)
{
    return record(0, offset, bytes);
}
QByteArray linear(quint16 upper)
{
    // Padding to four digits keeps the payload at two bytes: 0x20 becomes "0020", then 00 20. An
    // address record of another length counts as damaged.
    return record(4, 0, QByteArray::fromHex(QByteArray::number(upper, 16).rightJustified(4, '0')));
}
QByteArray segment(quint16 base)
{
    // The base counts in units of 16 bytes, so segment(0x1000) followed by data at 0x10 means
    // address 0x10010.
    return record(2, 0, QByteArray::fromHex(QByteArray::number(base, 16).rightJustified(4, '0')));
}
// n bytes counting up from `first`.
QByteArray run(int n, int first = 1)
{
    // run(8, 9) gives 09 to 10 hex, the natural continuation of run(8), which lets the tables show
    // where a split record carries on.
    QByteArray b;
    for (int i = 0; i < n; ++i)
        b.append(char(first + i));
    return b;
}

// No data, offset 0, type 1: the bytes sum to 1, so the checksum is FF.
const QByteArray kEnd = ":00000001FF";

HexImage image(const QList<QByteArray> &lines)
{
    QByteArray text;
    for (const QByteArray &l : lines)
        text += l + "\r\n";
    // The line count includes blank lines and lines that are no record, because the progress test
    // expects that number as the total.
    return HexImage{text, int(lines.size())};
}

MemoryMap map64()
{
    MemoryMap m;
    // Only the program size differs from map128(); the other areas stay at their defaults, so a
    // case that changes its result between the two maps does so because of that size.
    m.programSize = MemoryMap::kProgramSize64K;
    return m;
}
MemoryMap map128()
{
    return MemoryMap{};
}

HexPage page(quint32 address, std::initializer_list<std::pair<int, QByteArray>> runs = {})
{
    // Bytes outside the given runs keep the page's default contents. Run offsets count from the
    // page start, and offset plus length must stay within HexPage::kSize.
    HexPage p;
    p.address = address;
    for (const auto &[offset, bytes] : runs) {
        // Later runs overwrite earlier ones where they overlap.
        for (int i = 0; i < bytes.size(); ++i)
            p.data[offset + i] = quint8(bytes[i]);
    }
    return p;
}

std::string describePages(const HexPageList &pages)
{
    // Bytes of 0xFF are left out to keep the text short, so page(0x1000, {{0, run(2)}}) reads
    // "1000: 0=01 1=02; ". A byte set to 0xFF therefore compares equal to one that was never set.
    // Page order and repeated pages do show in the text.
    QString s;
    for (const HexPage &p : pages) {
        s += QString::number(p.address, 16) + ':';
        for (int i = 0; i < HexPage::kSize; ++i) {
            if (p.data[i] != 0xFF)
                s += QStringLiteral(" %1=%2").arg(i, 0, 16).arg(p.data[i], 2, 16, QChar('0'));
        }
        s += "; ";
    }
    return s.toStdString();
}

QByteArray packet(quint16 word, const QByteArray &bytes)
{
    // The packet starts as ten bytes of 0xFF, so data shorter than eight bytes is already padded.
    // The first two bytes hold the word address, low byte first: 0x188 becomes 88 01.
    QByteArray p(10, char(0xFF));
    p[0] = char(word & 0xFF);
    p[1] = char(word >> 8);
    // Replacing as many bytes as are inserted keeps the length at ten, provided the data has at
    // most eight bytes.
    p.replace(2, bytes.size(), bytes);
    return p;
}
// The end marker has the length of an ordinary packet: the letter U (0x55), then nine bytes of
// 0xFF.
const QByteArray kTerminating = QByteArray("U") + QByteArray(9, char(0xFF));

std::string describePackets(const HexPacketList &packets)
{
    QByteArrayList s;
    for (const QByteArray &p : packets)
        s << hexBytes(p);
    return s.join(' ').toStdString();
}

} // namespace

TEST(HexRecordHelper, MatchesTheWorkedRecords)
{
    // The first three results are written out by hand, so a mistake in record() shows up here and
    // not as a puzzling failure in the tables that rely on it.
    EXPECT_EQ(data(0, run(4)), ":0400000001020304F2");
    EXPECT_EQ(linear(0x20), ":020000040020DA");
    EXPECT_EQ(linear(0x2C), ":02000004002CCE");
    // The two literal lines are ordinary records: the until line sets the upper address to 1, and
    // the from line holds 16 bytes at 0x3C40. Both meanings matter in the LoadedImage test.
    EXPECT_EQ(linear(1), HexFile::kSkipUntilLine);
    EXPECT_EQ(data(0x3C40, QByteArray::fromHex("88018C018E018D012400900122008C01")), HexFile::kSkipFromLine);
}

TEST(HexFileName, NeedsEightCharactersOfFullPathAndTheHexExtension)
{
    struct Case { QString path; bool accepted; };
    // The length limit covers the whole path: "/abc.hex" has exactly eight characters and passes,
    // "/ab.hex" has seven and fails. Trailing spaces and letter case do not matter, and ".hex" in
    // a folder name does not count.
    const Case cases[] = {
        {"/abc.hex", true},           {"/ab.hex", false},          {"/data/FIRM.HEX", true},
        {"/data/firm.Hex  ", true},   {"/data/firm.hexx", false},  {"/data/firm.txt", false},
        {"/data/firm", false},        {"/data.hex/firm", false},   {"", false},
        {"relative.hex", true},
    };
    for (const Case &c : cases)
        EXPECT_EQ(IsHexFileName(c.path), c.accepted) << c.path.toStdString();
}

TEST(LoadHexFile, DropsTheLinesBetweenTheTwoLiteralLinesAndEndsEachWithCrLf)
{
    TempFolder folder;
    const QByteArray from = HexFile::kSkipFromLine;
    const QByteArray until = HexFile::kSkipUntilLine;
    struct Case { const char *name; QByteArray file; QByteArray text; int lines; };
    // Both literal lines are themselves kept; only what stands between them goes. Without an until
    // line the rest of the file is dropped, end record included. A from line met again while
    // dropping is kept as well, which gives 3 lines in that case. An until line alone changes
    // nothing. CR LF counts as one line break, so the blank line in the mixed case is a line of
    // its own and the total is 5.
    const Case cases[] = {
        {"both lines", ":A\r\n" + from + "\r\n:B\r\n:C\r\n" + until + "\r\n:D\r\n", ":A\r\n" + from + "\r\n" + until + "\r\n:D\r\n", 4},
        {"no end line", ":A\r\n" + from + "\r\n:B\r\n" + kEnd + "\r\n", ":A\r\n" + from + "\r\n", 2},
        {"end line without start", ":A\r\n" + until + "\r\n:B\r\n", ":A\r\n" + until + "\r\n:B\r\n", 3},
        {"lower-case digits in both lines", ":A\r\n" + from.toLower() + "\r\n:B\r\n" + until.toLower() + "\r\n:D\r\n",
         ":A\r\n" + from.toLower() + "\r\n" + until.toLower() + "\r\n:D\r\n", 4},
        {"start line twice", from + "\r\n:B\r\n" + from + "\r\n:C\r\n" + until + "\r\n", from + "\r\n" + from + "\r\n" + until + "\r\n", 3},
        {"line ends LF, CR, none", ":A\n:B\r:C\r\n\r\n:D", ":A\r\n:B\r\n:C\r\n\r\n:D\r\n", 5},
        {"lines kept as written", "  :a b \r\n", "  :a b \r\n", 1},
        {"empty file", "", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        folder.write("firmware.hex", c.file);
        const std::optional<HexImage> loaded = LoadHexFile(folder.file("firmware.hex"));
        // ASSERT rather than EXPECT, because the next lines dereference the optional.
        ASSERT_TRUE(loaded.has_value());
        EXPECT_EQ(loaded->text, c.text);
        EXPECT_EQ(loaded->lineCount, c.lines);
    }
}

TEST(LoadHexFile, RefusesWhatIsNoReadableHexFile)
{
    TempFolder folder;
    folder.write("firmware.txt", kEnd + "\r\n");
    QDir(folder.path()).mkdir("folder.hex");
    folder.write("huge.hex", {});
    QFile huge(folder.file("huge.hex"));
    // One byte over the limit, set without writing the contents. If the resize failed, the file
    // would stay empty, and an empty file loads successfully, so the test has to stop here.
    ASSERT_TRUE(huge.resize(HexFile::kMaxFileSize + 1));
    for (const char *name : {"firmware.txt", "missing.hex", "folder.hex", "huge.hex"})
        EXPECT_FALSE(LoadHexFile(folder.file(name)).has_value()) << name;
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ(HexFile::kFileErrorText, (TextKey{"Message", 27}));
    EXPECT_EQ(CatalogueDefault("Message", 27), "File Error");
}

TEST(ParseHexPages, BuildsThePagesOrRefusesTheImage)
{
    const QByteArray sixteen = run(16);
    QByteArray badChecksum = data(0x1000, run(4));
    // Swaps the last digit for a different one whatever it was. This record ends in E2, so it
    // becomes E0: still valid hex of the right length, wrong only in its checksum.
    badChecksum.back() = badChecksum.back() == '0' ? '1' : '0';
    // A refused image is expected to give no pages at all, even when good records came before the
    // bad one.
    struct Case { const char *name; QList<QByteArray> lines; MemoryMap map; int code; HexPageList pages; };
    // Area limits show where a record opens a page: configuration offset 10 is accepted as the
    // eleventh byte of an open page but refused as the first. A segment address is replaced by a
    // later linear one. Linear 0x0100 with offset 0x1000 makes 0x01001000, which would pass for
    // 0x1000 if cut to 24 bits, so it must be refused. Returning to a page adds a second entry
    // instead of merging. Records of types 3 and 5 add no data, yet a type 3 record with a wrong
    // checksum is still refused.
    const Case cases[] = {
        {"end record only", {kEnd}, map128(), kSuccess, {page(0)}},
        {"no end record", {data(0x1000, run(4))}, map128(), kUnexpectedEndOfHex, {}},
        {"empty text", {}, map128(), kUnexpectedEndOfHex, {}},
        {"four bytes at 0", {":0400000001020304F2", kEnd}, map128(), kSuccess, {page(0, {{0, run(4)}})}},
        {"user ID area", {":020000040020DA", data(0, run(8)), kEnd}, map128(), kSuccess, {page(0x200000, {{0, run(8)}})}},
        {"device information area", {":02000004002CCE", data(0, run(8)), kEnd}, map128(), kSuccess,
         {page(0x2C0000, {{0, run(8)}})}},
        {"64 KB part, data at 0x10000", {linear(1), data(0, run(2)), kEnd}, map64(), kWrongAddressInHex, {}},
        {"128 KB part, data at 0x10000", {linear(1), data(0, run(2)), kEnd}, map128(), kSuccess,
         {page(0x10000, {{0, run(2)}})}},
        {"configuration + 10 in the open page", {linear(0x30), data(0, run(11)), kEnd}, map128(), kSuccess,
         {page(0x300000, {{0, run(11)}})}},
        {"configuration + 10 opening the page", {linear(0x30), data(10, run(1)), kEnd}, map128(), kWrongAddressInHex, {}},
        {"user ID + 64 opening the page", {linear(0x20), data(64, run(1)), kEnd}, map128(), kWrongAddressInHex, {}},
        {"record in mid-page", {data(0x1010, sixteen), kEnd}, map128(), kSuccess, {page(0x1000, {{0x10, sixteen}})}},
        {"types 3 and 5 passed over", {record(3, 0, run(4)), record(5, 0, run(4)), data(0x1000, run(2)), kEnd},
         map128(), kSuccess, {page(0x1000, {{0, run(2)}})}},
        {"lower-case digits", {data(0x1000, QByteArray::fromHex("ABCDEF")).toLower(), kEnd}, map128(), kSuccess,
         {page(0x1000, {{0, QByteArray::fromHex("ABCDEF")}})}},
        {"segment address", {segment(0x1000), data(0x10, run(2)), kEnd}, map128(), kSuccess,
         {page(0x10000, {{0x10, run(2)}})}},
        {"segment then linear", {segment(0x1000), linear(0), data(0x1020, run(2)), kEnd}, map128(), kSuccess,
         {page(0x1000, {{0x20, run(2)}})}},
        {"linear address beyond 24 bits", {linear(0x0100), data(0x1000, run(2)), kEnd}, map128(), kWrongAddressInHex, {}},
        {"address in no area", {linear(0xF0), data(0, run(2)), kEnd}, map128(), kWrongAddressInHex, {}},
        {"a page left and returned to", {data(0x1000, run(1)), data(0x2000, run(1, 2)), data(0x1010, run(1, 3)), kEnd},
         map128(), kSuccess, {page(0x1000, {{0, run(1)}}), page(0x2000, {{0, run(1, 2)}}), page(0x1000, {{0x10, run(1, 3)}})}},
        {"overlapping records in one page", {data(0x1000, run(3)), data(0x1001, run(1, 9)), kEnd}, map128(), kSuccess,
         {page(0x1000, {{0, QByteArray::fromHex("010903")}})}},
        {"record across a page boundary", {data(0x10FE, run(4)), kEnd}, map128(), kSuccess,
         {page(0x1000, {{0xFE, run(2)}}), page(0x1100, {{0, run(2, 3)}})}},
        {"nothing after the end record is read", {data(0x1000, run(1)), kEnd, data(0x2000, run(1)), ":zz"}, map128(),
         kSuccess, {page(0x1000, {{0, run(1)}})}},
        {"text between records", {"", "; built 2019", "  " + data(0x1000, run(1)) + " \t", kEnd}, map128(), kSuccess,
         {page(0x1000, {{0, run(1)}})}},
        {"bad data checksum", {badChecksum, kEnd}, map128(), kBadChecksumInHex, {}},
        {"bad address record checksum", {":020000040020DB", kEnd}, map128(), kBadChecksumInHex, {}},
        {"bad end record checksum", {":00000001FE"}, map128(), kBadChecksumInHex, {}},
        {"bad checksum of a type 3 record", {":0400000300001000E8", kEnd}, map128(), kBadChecksumInHex, {}},
        {"non-hex character", {":04000000010203G4F2", kEnd}, map128(), kInvalidCharacterInHex, {}},
        {"odd digit count", {":0400000001020304F", kEnd}, map128(), kDamagedRecordInHex, {}},
        {"shorter than its count", {":0400000001020304", kEnd}, map128(), kDamagedRecordInHex, {}},
        {"longer than its count", {":02000000010203040000", kEnd}, map128(), kDamagedRecordInHex, {}},
        {"bare colon", {":", kEnd}, map128(), kDamagedRecordInHex, {}},
        {"address record of four bytes", {record(4, 0, QByteArray::fromHex("00200000")), kEnd}, map128(),
         kDamagedRecordInHex, {}},
        {"address record of no byte", {record(2, 0, {}), kEnd}, map128(), kDamagedRecordInHex, {}},
        {"zero-byte data record", {record(0, 0x1000, {}), data(0x1000, run(1)), kEnd}, map128(), kSuccess,
         {page(0x1000, {{0, run(1)}})}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HexPageBuild built = ParseHexPages(image(c.lines), c.map);
        EXPECT_EQ(built.code, c.code);
        EXPECT_EQ(describePages(built.pages), describePages(c.pages));
        EXPECT_EQ(built.pageCount(), c.pages.size());
    }
}

TEST(ParseHexPages, ReportsTheLineCountThenOneStepPerRecordStart)
{
    struct Case { const char *name; QList<QByteArray> lines; int steps; };
    // Only record starts count as steps. The first image has six lines but four steps: the blank
    // line and the record behind the end record add none. A damaged record is counted before it is
    // refused, hence 2 steps in the second case.
    const Case cases[] = {
        {"whole image", {data(0x1000, run(2)), "", linear(0x30), data(0, run(2)), kEnd, data(0, run(1))}, 4},
        {"stops at the damaged record", {data(0x1000, run(2)), ":04000000", data(0x1000, run(2)), kEnd}, 2},
        {"no record", {"", ""}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QList<int> calls;
        // Totals are stored negated and steps as 1, so one list captures both the values and the
        // order of the calls, and a total cannot be mistaken for a step.
        const HexProgress progress{[&](int total) { calls << -total; }, [&] { calls << 1; }};
        ParseHexPages(image(c.lines), map128(), progress);
        // front() on an empty list is undefined, so the test stops if nothing was reported.
        ASSERT_FALSE(calls.isEmpty());
        EXPECT_EQ(calls.front(), -int(c.lines.size()));
        EXPECT_EQ(calls.count(1), c.steps);
        EXPECT_EQ(calls.size(), c.steps + 1);
    }
}

TEST(BuildHexPackets, TurnsLowProgramCodeIntoWordAddressedPackets)
{
    const QByteArray sixteen = run(16);
    // On an error the packet list is expected empty and terminated false, whatever was converted
    // before it.
    struct Case { const char *name; QList<QByteArray> lines; int code; HexPacketList packets; bool terminated; };
    // Packet addresses count words, half the byte address: 0x0310 becomes 0x188. A record starting
    // below byte 8 is left out whole, even its bytes from 8 upwards. Code stops at 0x3C00: a
    // record of 16 bytes at 0x3BF8 gives one packet at word 0x1DFC and then the end marker, and 8
    // bytes at 0x3BFC give four bytes plus padding. The marker appears once, however many records
    // lie beyond. Low code after it is an error, while overlapping records before it are both kept
    // in file order.
    const Case cases[] = {
        {"record at 0: first four words", {data(0, sixteen), kEnd}, kSuccess, {}, false},
        {"record at 4: first four words", {data(4, sixteen), kEnd}, kSuccess, {}, false},
        {"record at 8", {data(8, sixteen), kEnd}, kSuccess, {packet(4, run(8)), packet(8, run(8, 9))}, false},
        {"odd high address byte", {data(0x0310, run(4)), kEnd}, kSuccess, {packet(0x188, run(4))}, false},
        {"record at 0x3C00 ends the list", {data(0x100, run(8)), data(0x3C00, sixteen), kEnd}, kSuccess,
         {packet(0x80, run(8)), kTerminating}, true},
        {"loader area code after the end", {data(0x3C00, sixteen), data(0x3C40, sixteen), data(0x3FF0, sixteen), kEnd},
         kSuccess, {kTerminating}, true},
        {"record reaching 0x3C00", {data(0x3BF8, sixteen), kEnd}, kSuccess, {packet(0x1DFC, run(8)), kTerminating}, true},
        {"packet reaching 0x3C00", {data(0x3BFC, run(8)), kEnd}, kSuccess, {packet(0x1DFE, run(4)), kTerminating}, true},
        {"odd byte count padded with 0xFF", {data(0x100, run(3)), kEnd}, kSuccess, {packet(0x80, run(3))}, false},
        {"every byte of a long record", {data(0x100, run(32)), kEnd}, kSuccess,
         {packet(0x80, run(8)), packet(0x84, run(8, 9)), packet(0x88, run(8, 17)), packet(0x8C, run(8, 25))}, false},
        {"lower-case digits", {data(0x100, QByteArray::fromHex("ABCDEF01")).toLower(), kEnd}, kSuccess,
         {packet(0x80, QByteArray::fromHex("ABCDEF01"))}, false},
        {"types 3 and 5 passed over", {record(3, 0, run(4)), data(0x100, run(2)), record(5, 0, run(4)), kEnd}, kSuccess,
         {packet(0x80, run(2))}, false},
        {"upper areas left out",
         {data(0x100, run(2)), linear(0x20), data(0x10, run(8)), linear(0x30), data(8, run(8)), linear(1),
          data(0x100, run(8)), kEnd},
         kSuccess, {packet(0x80, run(2))}, false},
        {"back to the low area", {linear(0x30), data(0x100, run(2)), linear(0), data(0x200, run(2)), kEnd}, kSuccess,
         {packet(0x100, run(2))}, false},
        {"segment address inside 64 KB", {segment(0x10), data(0x10, run(2)), kEnd}, kSuccess, {packet(0x88, run(2))}, false},
        {"segment address above 64 KB", {segment(0x1000), data(0x10, run(2)), kEnd}, kSuccess, {}, false},
        {"overlapping records", {data(0x100, run(8)), data(0x104, run(4, 20)), kEnd}, kSuccess,
         {packet(0x80, run(8)), packet(0x82, run(4, 20))}, false},
        {"low code after the end", {data(0x3C00, sixteen), data(0x100, run(2)), kEnd}, kHexOutOfOrder, {}, false},
        {"odd byte address", {data(0x101, run(2)), kEnd}, kWrongAddressInHex, {}, false},
        {"no end record", {data(0x100, run(2))}, kUnexpectedEndOfHex, {}, false},
        {"data after the end record", {data(0x100, run(2)), kEnd, data(0x200, run(2))}, kSuccess, {packet(0x80, run(2))}, false},
        {"bad checksum", {":02010000010200", kEnd}, kBadChecksumInHex, {}, false},
        {"short record", {":0401000001020304", kEnd}, kDamagedRecordInHex, {}, false},
        {"non-hex character", {":02010000010X", kEnd}, kInvalidCharacterInHex, {}, false},
        {"zero-byte data record", {record(0, 0x100, {}), data(0x100, run(2)), kEnd}, kSuccess, {packet(0x80, run(2))}, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const HexPacketBuild built = BuildHexPackets(image(c.lines));
        EXPECT_EQ(built.code, c.code);
        EXPECT_EQ(describePackets(built.packets), describePackets(c.packets));
        // Despite its name the index equals the number of packets, so an empty list gives 0.
        EXPECT_EQ(built.lastPacketIndex(), c.packets.size());
        EXPECT_EQ(built.terminated, c.terminated);
    }
}

TEST(BuildHexPackets, HoldsAtMostTheIntercomsSlots)
{
    // The exact limit and one more, so that a limit off by one fails in either direction.
    for (const int records : {HexPackets::kSlots, HexPackets::kSlots + 1}) {
        // Round brackets choose the constructor that repeats one value; braces could be read as a
        // list of elements. Each record holds eight bytes and starts at byte 8, so it makes
        // exactly one packet, and no end marker takes up a slot.
        QList<QByteArray> lines(records, data(8, run(8)));
        lines << kEnd;
        const HexPacketBuild built = BuildHexPackets(image(lines));
        const bool fits = records <= HexPackets::kSlots;
        EXPECT_EQ(built.code, fits ? kSuccess : kTooManyPackets) << records;
        EXPECT_EQ(built.lastPacketIndex(), fits ? records : 0) << records;
    }
}

TEST(LoadedImage, FeedsBothConvertersWithoutTheDroppedLines)
{
    // As the intercom firmware comes: the loader's area between the two literal lines, a damaged
    // record inside it that must never be read, the upper areas after it.
    TempFolder folder;
    const QList<QByteArray> lines = {
        data(0x1000, run(16)),   data(0x1010, run(8)),   HexFile::kSkipFromLine, data(0x3C50, run(16)),
        ":04000000zz",           HexFile::kSkipUntilLine, data(0, run(4)),       linear(0x30),
        data(0, run(10)),        kEnd,
    };
    QByteArray file;
    for (const QByteArray &l : lines)
        file += l + "\r\n";
    folder.write("vorix.hex", file);
    const std::optional<HexImage> loaded = LoadHexFile(folder.file("vorix.hex"));
    ASSERT_TRUE(loaded.has_value());
    // Ten lines go in; the two between the literal lines are dropped.
    EXPECT_EQ(loaded->lineCount, 8);

    const HexPageBuild pages = ParseHexPages(*loaded, map128());
    ASSERT_EQ(pages.code, kSuccess);
    // The kept from line supplies the 16 bytes at 0x3C40, in page 0x3C00. The kept until line sets
    // the upper address to 1, so the four bytes at offset 0 land in page 0x10000; without it they
    // would fall into the bootloader pages.
    EXPECT_EQ(describePages(pages.pages),
              describePages({page(0x1000, {{0, run(16)}, {0x10, run(8)}}), page(0x3C00, {{0x40, QByteArray::fromHex(
                                                                                              "88018C018E018D012400900122008C01")}}),
                        page(0x10000, {{0, run(4)}}), page(0x300000, {{0, run(10)}})}));
    EXPECT_EQ(ValidateForBootloader(pages.pages, map128()), kSuccess);

    const HexPacketBuild packets = BuildHexPackets(*loaded);
    ASSERT_EQ(packets.code, kSuccess);
    // The same from line lies beyond 0x3C00, so keeping it is what brings the end marker into the
    // packets. The 24 bytes from 0x1000 become words 0x800, 0x804 and 0x808, and the upper areas
    // add nothing.
    EXPECT_EQ(describePackets(packets.packets),
              describePackets({packet(0x800, run(8)), packet(0x804, run(8, 9)), packet(0x808, run(8)), kTerminating}));
    EXPECT_EQ(ValidateForHandshake(packets.packets), kSuccess);
}

TEST(ValidateForBootloader, RefusesWhatTheUploadCouldNotWriteWhole)
{
    struct Case { const char *name; QList<quint32> pages; MemoryMap map; int code; };
    // Order matters: pages below 0x1000 are tolerated, even repeated, until the start page
    // appears, and refused after it. The first page at or above 0x1000 must be 0x1000 itself, so
    // configuration placed ahead of the code reports a missing first page. From there on a
    // repeated address is refused, also when other pages lie between, and a configuration page
    // must be present.
    const Case cases[] = {
        {"start and configuration", {0x1000, 0x300000}, map128(), kSuccess},
        {"every area", {0x1000, 0x1100, 0xFF00, 0x200000, 0x2C0000, 0x300000}, map128(), kSuccess},
        {"configuration before the code", {0x300000, 0x1000}, map128(), kMissingFirstPage},
        {"bootloader pages before the start page", {0x0000, 0x0000, 0x0F00, 0x1000, 0x300000}, map128(), kSuccess},
        {"no page", {}, map128(), kMissingFirstPage},
        {"bootloader pages only", {0x0000, 0x0800, 0x300000}, map128(), kMissingFirstPage},
        {"first code page at 0x1100", {0x1100, 0x1000, 0x300000}, map128(), kMissingFirstPage},
        {"bootloader page after the start page", {0x1000, 0x0F00, 0x300000}, map128(), kCodeInBootloaderArea},
        {"start page twice", {0x1000, 0x2000, 0x1000, 0x300000}, map128(), kPageWrittenTwice},
        {"program page twice", {0x1000, 0x2000, 0x3000, 0x2000, 0x300000}, map128(), kPageWrittenTwice},
        {"configuration twice", {0x1000, 0x300000, 0x200000, 0x300000}, map128(), kPageWrittenTwice},
        {"no configuration", {0x1000, 0x2000, 0x200000}, map128(), kMissingConfiguration},
        {"page above a 64 KB part", {0x1000, 0x10000, 0x300000}, map64(), kWrongAddressInHex},
        {"page above a 128 KB part", {0x1000, 0x10000, 0x300000}, map128(), kSuccess},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HexPageList pages;
        for (quint32 address : c.pages)
            pages << page(address);
        EXPECT_EQ(ValidateForBootloader(pages, c.map), c.code);
    }
}

TEST(ValidateForBootloader, TakesTheParsedImageOfAFileWithoutConfiguration)
{
    const HexPageBuild built = ParseHexPages(image({data(0x1000, run(16)), kEnd}), map128());
    // Parsing succeeds without a configuration page; the refusal comes from the validator, so a
    // successful parse alone does not make an image ready for upload.
    ASSERT_EQ(built.code, kSuccess);
    EXPECT_EQ(ValidateForBootloader(built.pages, map128()), kMissingConfiguration);
}

TEST(ValidateForHandshake, RefusesWhatTheHandshakeCouldNotSend)
{
    const QByteArray code = packet(0x80, run(8));
    struct Case { const char *name; HexPacketList packets; int code; };
    // The address limits mirror BuildHexPackets: words 0 to 3 are refused, and so is 0x1E00, which
    // is byte address 0x3C00 halved. The end marker is optional, but it needs code before it and
    // must have none after it. Repeated addresses are accepted, as the full list of identical
    // packets shows.
    const Case cases[] = {
        {"code and end", {code, packet(0x84, run(8)), kTerminating}, kSuccess},
        {"code without end", {code}, kSuccess},
        {"slots full", HexPacketList(HexPackets::kSlots, code), kSuccess},
        {"one packet too many", HexPacketList(HexPackets::kSlots + 1, code), kTooManyPackets},
        {"no packet", {}, kMissingFirstPage},
        {"end only", {kTerminating}, kMissingFirstPage},
        {"short packet", {code.left(9)}, kDamagedRecordInHex},
        {"first four words", {packet(3, run(8))}, kWrongAddressInHex},
        {"loader area", {packet(0x1E00, run(8))}, kWrongAddressInHex},
        {"code after the end", {code, kTerminating, code}, kHexOutOfOrder},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ValidateForHandshake(c.packets), c.code);
    }
}

TEST(UpgradeResultText, EveryImageRefusalHasItsText)
{
    struct Case { int code; int key; const char *text; };
    // A new refusal code for images needs a row here, with both its key and its catalogue text.
    const Case cases[] = {
        {kWrongAddressInHex, 77, "Wrong address in Hex File"},
        {kBadChecksumInHex, 78, "Bad checksum in Hex file"},
        {kUnexpectedEndOfHex, 79, "Unexpected end of Hex file"},
        {kMissingFirstPage, 80, "Missing first page of code from Hex file"},
        {kInvalidCharacterInHex, 90, "Invalid character in Hex file"},
        {kDamagedRecordInHex, 91, "Damaged record in Hex file"},
        {kTooManyPackets, 92, "Hex file needs more than 2100 packets"},
        {kMissingConfiguration, 93, "Missing configuration in Hex file"},
        {kCodeInBootloaderArea, 94, "Hex file holds code for the bootloader area"},
        {kPageWrittenTwice, 95, "Hex file writes the same page twice"},
        {kHexOutOfOrder, 96, "Hex file not in address order"},
    };
    for (const Case &c : cases) {
        const TextKey key = UpgradeResultText(c.code);
        EXPECT_EQ(key, (TextKey{"Message", c.key})) << c.code;
        // Looks the text up through the returned key, so a code pointing at the wrong entry fails
        // as well as a changed wording.
        EXPECT_EQ(CatalogueDefault(key.section, key.key), c.text) << c.code;
    }
}
