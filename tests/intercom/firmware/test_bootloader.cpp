/*
 * Tests the bootloader upload in three layers: the request frames and reply checks, the plan that
 * orders the writes and computes the expected checksums, and the whole upload against an emulated
 * bootloader. Helpers at the top build pages and version replies, which the first two layers feed
 * straight to the code under test. For the third, `Rig` wires clock, emulated device, link and
 * upload together and records what the view callbacks report. Time is virtual there: a test starts
 * the upload, lets the clock run until a result arrives, then compares the records with the
 * emulator's memory and counters.
 */
#include "bootloader_frames.h"
#include "bootloader_upload.h"

#include "com_port_link.h"
#include "emulated_bootloader.h"
#include "emulated_ftdi_bus.h"
#include "emulated_serial_device.h"
#include "language.h"
#include "link_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>

namespace {

using Area = BootloaderWrite::Area;
using Check = BootloaderCheck::Area;
using Colour = BootloaderView::Colour;
using Fault = EmulatedBootloader::Fault;

// `fromHex` skips characters that are not hex digits, so the spaces between bytes are only for
// reading: "55 02" gives two bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// A page at `address` holding `bytes` from its first byte; the rest stays 0xFF.
HexPage page(quint32 address, const QByteArray &bytes = {})
{
    HexPage p;
    p.address = address;
    // Bytes beyond the page size are dropped; they do not spill into a following page.
    for (int i = 0; i < bytes.size() && i < HexPage::kSize; ++i)
        p.data[size_t(i)] = quint8(bytes.at(i));
    return p;
}

// `length` bytes that differ from page to page and from 0xFF.
QByteArray pattern(int length, int seed)
{
    QByteArray bytes;
    // The remainder of 255 lies in 0–254, so 0xFF cannot occur and a written byte cannot pass for
    // an erased one. Seed 1 gives 32, 39, 46 and so on; the sequence repeats after 255 bytes.
    for (int i = 0; i < length; ++i)
        bytes += char((i * 7 + seed * 31 + 1) % 255);
    return bytes;
}

// A version reply as the intercom sends it: the request's header, then bytes 10–25.
QByteArray versionReply(quint8 part, quint8 family, quint8 eraseWords = 32, quint8 writeWords = 128,
                        quint8 major = 1, quint8 minor = 4)
{
    QByteArray r = hex("55 00 00 00 00 00 00 00 00 00") + QByteArray(16, '\0');
    // The low part comes first in both pairs: minor before major, part before family. CPU ID
    // 0x7460 therefore arrives as 60 74.
    r[10] = char(minor);
    r[11] = char(major);
    r[16] = char(part);
    r[17] = char(family);
    // Block sizes travel as word counts in a single byte. The default 32 stands for a 64-byte
    // erase block and 128 for a 256-byte write block.
    r[20] = char(eraseWords);
    r[21] = char(writeWords);
    return r;
}

// The optional is dereferenced without a check, so the part and family used here must stay among
// those that `IdentifyBootloader` recognises.
BootloaderInfo info64K()
{
    return *IdentifyBootloader(versionReply(0x60, 0x74));
}

BootloaderInfo info128K()
{
    return *IdentifyBootloader(versionReply(0xA0, 0x74));
}

// Keeps the order of the plan, so one comparison covers both which pages are written and in what
// sequence.
QList<quint32> addresses(const QList<BootloaderWrite> &writes)
{
    QList<quint32> out;
    for (const BootloaderWrite &w : writes)
        out << w.request.address();
    return out;
}

} // namespace

TEST(BootloaderFrames, RequestsCarryTheirHeaderDataAndReplyLength)
{
    // The page has data in four bytes and the configuration page in twelve, so the frames below
    // show whether the requested length, not the amount of data in the page, decides what is sent.
    const HexPage code = page(0x1200, hex("11 22 33 44"));
    const HexPage configuration = page(0x300000, hex("0A 0B 0C 0D 0E 0F 10 11 12 13 14 15"));
    struct Case {
        const char *name;
        BootloaderRequest request;
        QByteArray bytes;
        int replyLength;
        quint16 dataChecksum;
    };
    // Multi-byte fields are little-endian: the count starts at byte 2 and the address at byte 6.
    // Erase counts blocks, not bytes: 960 = 0x03C0 goes out as C0 03 and covers 960 × 64 = 0xF000
    // bytes. A checksum length can need a third byte, so 0x1F000 fills bytes 2–4 as 00 F0 01,
    // where erase and write frames carry 55 AA. Reply lengths are the 10 header bytes plus 16 of
    // version data, 1 status byte or 2 checksum bytes.
    const Case cases[] = {
        {"version", BootloaderRequest::version(), hex("55 00 00 00 00 00 00 00 00 00"), 26, 0},
        {"erase of a 64 KB part in 64-byte blocks", BootloaderRequest::erase(960),
         hex("55 03 C0 03 55 AA 00 10 00 00"), 11, 0},
        {"write of the first four bytes", BootloaderRequest::write(code, 4),
         hex("55 02 04 00 55 AA 00 12 00 00 11 22 33 44"), 11, 0x6644},
        {"write configuration sends ten bytes", BootloaderRequest::writeConfiguration(configuration),
         hex("55 07 0A 00 55 AA 00 00 30 00 0A 0B 0C 0D 0E 0F 10 11 12 13"), 11, 0x4B46},
        {"checksum of the 128 KB application area", BootloaderRequest::checksum(0x1000, 0x1F000),
         hex("55 08 00 F0 01 00 00 10 00 00"), 12, 0},
        {"checksum of the configuration", BootloaderRequest::checksum(0x300000, 10),
         hex("55 08 0A 00 00 00 00 00 30 00"), 12, 0},
        {"restart", BootloaderRequest::restart(), hex("55 09 00 00 00 00 00 00 00 00"), 11, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.request.bytes.toHex(' '), c.bytes.toHex(' '));
        EXPECT_EQ(c.request.replyLength, c.replyLength);
        EXPECT_EQ(c.request.dataChecksum, c.dataChecksum);
    }

    // A full block: the count 256 is sent as 00 01, and the frame is 10 + 256 bytes long. The user
    // ID page has 64 bytes of data, so the other 192 must go out as 0xFF.
    const BootloaderRequest full = BootloaderRequest::write(page(0x200000, pattern(64, 1)), 256);
    EXPECT_EQ(full.bytes.left(10).toHex(' '), hex("55 02 00 01 55 AA 00 00 20 00").toHex(' '));
    EXPECT_EQ(full.bytes.size(), 266);
    EXPECT_EQ(full.bytes.mid(10, 64), pattern(64, 1));
    EXPECT_EQ(full.bytes.mid(74), QByteArray(192, char(0xFF)));
}

TEST(BootloaderFrames, ChecksumAddsLittleEndianWords)
{
    // Sums wrap at 16 bits and a missing last byte counts as zero: 01 02 03 is 0x0201 + 0x0003 =
    // 0x0204. A word of 0xFFFF acts as −1, so 256 bytes of 0xFF, being 128 words, give −128 =
    // 0xFF80. The plan's program checksum relies on that.
    const struct {
        QByteArray bytes;
        quint16 sum;
    } cases[] = {
        {{}, 0x0000},
        {hex("01"), 0x0001},
        {hex("01 02"), 0x0201},
        {hex("01 02 03"), 0x0204},
        {hex("FF FF 01 00"), 0x0000},
        {QByteArray(256, char(0xFF)), 0xFF80},
        {hex("34 12 CD AB"), 0xBE01},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.bytes.toHex(' ').toStdString());
        EXPECT_EQ(Bootloader::checksum(c.bytes), c.sum);
    }
}

TEST(BootloaderFrames, RepliesAreCheckedAgainstTheirRequest)
{
    // The write request has the marker 55 AA in bytes 4 and 5; the checksum request has the top of
    // its length in byte 4. Between them the cases show that differences in these two positions
    // are tolerated for both kinds of request.
    const QByteArray write = hex("55 02 04 00 55 AA 00 12 00 00 11 22 33 44");
    const QByteArray sum = hex("55 08 00 F0 01 00 00 10 00 00");
    using Bootloader::ReplyCheck;
    // `expected` matters to the checksum comparison; the status and header-only cases pass 0.
    // `code` is the bare error code, before the upload adds 100 to it when the attempts run out.
    struct Case {
        const char *name;
        QByteArray request;
        QByteArray reply;
        ReplyCheck kind;
        quint16 expected;
        int code;
    };
    // The header is compared before anything behind it, so a wrong header gives 2 even if the
    // status byte reports an error of its own. After that 0x01 means done, 0xFE gives 4, 0xFF
    // gives 3, and other or absent status bytes give 5. For the checksum with a byte missing, the
    // expected value is 0x0006 on purpose: reading the absent byte as zero would make it match,
    // yet the answer must be 7.
    const Case cases[] = {
        {"done", write, hex("55 02 04 00 55 AA 00 12 00 00 01"), ReplyCheck::Status, 0, 0},
        {"wrong address", write, hex("55 02 04 00 55 AA 00 12 00 00 FE"), ReplyCheck::Status, 0, 4},
        {"unsupported command", write, hex("55 02 04 00 55 AA 00 12 00 00 FF"), ReplyCheck::Status, 0, 3},
        {"status 0x00", write, hex("55 02 04 00 55 AA 00 12 00 00 00"), ReplyCheck::Status, 0, 5},
        {"status 0x02", write, hex("55 02 04 00 55 AA 00 12 00 00 02"), ReplyCheck::Status, 0, 5},
        {"no status byte", write, hex("55 02 04 00 55 AA 00 12 00 00"), ReplyCheck::Status, 0, 5},
        {"bytes 4 and 5 changed", write, hex("55 02 04 00 00 00 00 12 00 00 01"), ReplyCheck::Status, 0, 0},
        {"sync byte differs", write, hex("54 02 04 00 55 AA 00 12 00 00 01"), ReplyCheck::Status, 0, 2},
        {"command differs", write, hex("55 03 04 00 55 AA 00 12 00 00 01"), ReplyCheck::Status, 0, 2},
        {"count differs", write, hex("55 02 04 01 55 AA 00 12 00 00 01"), ReplyCheck::Status, 0, 2},
        {"address differs", write, hex("55 02 04 00 55 AA 00 12 00 01 01"), ReplyCheck::Status, 0, 2},
        {"header cut short", write, hex("55 02 04 00 55 AA 00"), ReplyCheck::Status, 0, 2},
        {"a header difference wins over the status", write, hex("55 02 05 00 55 AA 00 12 00 00 FE"),
         ReplyCheck::Status, 0, 2},
        {"header only ignores what follows", hex("55 00 00 00 00 00 00 00 00 00"),
         versionReply(0x99, 0x99), ReplyCheck::HeaderOnly, 0, 0},
        {"checksum agrees", sum, hex("55 08 00 F0 01 00 00 10 00 00 06 8E"), ReplyCheck::ChecksumCompare, 0x8E06, 0},
        {"checksum with byte 4 changed", sum, hex("55 08 00 F0 00 00 00 10 00 00 06 8E"), ReplyCheck::ChecksumCompare,
         0x8E06, 0},
        {"checksum bytes swapped", sum, hex("55 08 00 F0 01 00 00 10 00 00 8E 06"), ReplyCheck::ChecksumCompare,
         0x8E06, 7},
        {"checksum differs", sum, hex("55 08 00 F0 01 00 00 10 00 00 07 8E"), ReplyCheck::ChecksumCompare, 0x8E06, 7},
        {"checksum missing a byte", sum, hex("55 08 00 F0 01 00 00 10 00 00 06"), ReplyCheck::ChecksumCompare,
         0x0006, 7},
        {"checksum of another range", sum, hex("55 08 0A 00 00 00 00 00 30 00 06 8E"), ReplyCheck::ChecksumCompare,
         0x8E06, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CheckBootloaderReply(c.request, c.reply, c.kind, c.expected), c.code);
    }
}

TEST(BootloaderFrames, TheVersionReplyIdentifiesTheProcessor)
{
    // An empty `programSize` marks a processor that must not be recognised; `sizeText` is not
    // looked at then.
    struct Case {
        quint8 part;
        quint8 family;
        std::optional<quint32> programSize;
        const char *sizeText;
    };
    // Family and part must both match: 0x60 is known in family 0x74 and refused in 0x75, while
    // 0x30 and 0xE0 are refused within 0x74 itself.
    const Case cases[] = {
        {0x20, 0x74, 0x10000, "64KB"},  {0x40, 0x74, 0x10000, "64KB"},  {0x60, 0x74, 0x10000, "64KB"},
        {0x80, 0x74, 0x20000, "128KB"}, {0xA0, 0x74, 0x20000, "128KB"}, {0xC0, 0x74, 0x20000, "128KB"},
        {0x60, 0x75, std::nullopt, ""}, {0x30, 0x74, std::nullopt, ""}, {0xE0, 0x74, std::nullopt, ""},
        {0x00, 0x00, std::nullopt, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(QStringLiteral("CPU ID %1%2").arg(c.family, 2, 16).arg(c.part, 2, 16).toStdString());
        const std::optional<BootloaderInfo> info = IdentifyBootloader(versionReply(c.part, c.family));
        ASSERT_EQ(info.has_value(), c.programSize.has_value());
        if (!info)
            continue;
        EXPECT_EQ(info->map.programSize, *c.programSize);
        EXPECT_EQ(info->memorySizeText, QString::fromLatin1(c.sizeText));
        EXPECT_EQ(info->cpuId, quint16(c.family << 8 | c.part));
    }

    // Minor version 10 must read "2.10", so the two numbers are joined as decimals and not treated
    // as a fraction. The erase covers the flash above the bootloader: (0x20000 − 0x1000) / 64 =
    // 1984 blocks.
    const BootloaderInfo info = *IdentifyBootloader(versionReply(0xC0, 0x74, 32, 128, 2, 10));
    EXPECT_EQ(info.version, QStringLiteral("2.10"));
    EXPECT_EQ(info.eraseBlockSize, 64);
    EXPECT_EQ(info.writeBlockSize, 256);
    EXPECT_EQ(info.eraseBlockCount, (0x20000 - 0x1000) / 64);
    EXPECT_EQ(info.map.kConfigurationStart, 0x300000u);
    // One byte short of the 26 that make up a version reply is enough to refuse it.
    EXPECT_FALSE(IdentifyBootloader(versionReply(0x60, 0x74).left(25)).has_value());
}

TEST(BootloaderFrames, OnlyA256ByteWriteBlockWithAnEraseBlockIsSupported)
{
    // Sizes are in words, so 128 is the 256-byte write block that matches a page. 255 words would
    // be 510 bytes and is refused too: the test is for equality, not for a minimum. An erase block
    // may be 64 or 256 bytes but not zero.
    const struct {
        quint8 eraseWords;
        quint8 writeWords;
        int code;
    } cases[] = {{32, 128, 0}, {128, 128, 0}, {32, 32, 6}, {32, 0, 6}, {32, 255, 6}, {0, 128, 6}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << "erase " << int(c.eraseWords) << " write " << int(c.writeWords));
        EXPECT_EQ(CheckBootloaderSupported(*IdentifyBootloader(versionReply(0x60, 0x74, c.eraseWords, c.writeWords))),
                  c.code);
    }
}

TEST(BootloaderPlan, CodeGoesFirstThenTheStartPageThenTheConfiguration)
{
    // The pages are deliberately out of order, with the start page and the configuration early, so
    // that the plan has to move them rather than merely keep the sequence.
    const HexPageList pages = {
        page(0x0800, hex("DE AD")),      // the bootloader's, before the start page
        page(0x1000, pattern(256, 1)),   // start page
        page(0x300000, pattern(10, 2)),  // configuration
        page(0x1100, pattern(256, 3)),
        page(0x200000, pattern(64, 4)),  // user ID
        page(0x0900, hex("BE EF")),      // the bootloader's, after the start page
        page(0x2C0000, pattern(256, 5)), // device information
        page(0xFF00, pattern(16, 6)),
    };
    const BootloaderPlan plan = PlanBootloaderUpload(pages, info64K());
    ASSERT_EQ(plan.result, 0);
    // The two bootloader pages are gone, the other pages keep the order of the image, and the
    // start page and configuration are held back to the end. An upload that breaks off during the
    // earlier writes thus has not yet written the start page.
    EXPECT_EQ(addresses(plan.writes), (QList<quint32>{0x1100, 0x200000, 0x2C0000, 0xFF00, 0x1000, 0x300000}));
    QList<Area> areas;
    for (const BootloaderWrite &w : plan.writes)
        areas << w.area;
    EXPECT_EQ(areas, (QList<Area>{Area::Program, Area::UserId, Area::DeviceInformation, Area::Program, Area::StartPage,
                                  Area::Configuration}));
    // The frame length depends on the area: 64 data bytes for the user ID, a whole 256-byte page
    // for the device information and 10 bytes for the configuration.
    EXPECT_EQ(plan.writes[1].request.bytes.size(), 10 + 64);
    EXPECT_EQ(plan.writes[2].request.bytes.size(), 10 + 256);
    EXPECT_EQ(plan.writes[5].request.bytes.mid(10), pattern(10, 2));
    // Counts 0x1100 and 0xFF00. The start page is program memory as well but is not part of this
    // number.
    EXPECT_EQ(plan.writtenProgramPages, 2);

    QList<QByteArray> checks;
    QList<Check> checkAreas;
    for (const BootloaderCheck &c : plan.checks) {
        checks << c.request.bytes.toHex(' ');
        checkAreas << c.area;
    }
    // The checks have a fixed order of their own, unlike the writes: optional areas first, then
    // the program area, then the configuration. The program check spans 0x1000 up to the end of
    // flash, 0xF000 bytes, however few pages were written.
    EXPECT_EQ(checks, (QList<QByteArray>{hex("55 08 40 00 00 00 00 00 20 00").toHex(' '),
                                         hex("55 08 00 01 00 00 00 00 2C 00").toHex(' '),
                                         hex("55 08 00 F0 00 00 00 10 00 00").toHex(' '),
                                         hex("55 08 0A 00 00 00 00 00 30 00").toHex(' ')}));
    EXPECT_EQ(checkAreas, (QList<Check>{Check::UserId, Check::DeviceInformation, Check::Program, Check::Configuration}));
    // Index 2, the program area, is left out here because its expected value also depends on blank
    // blocks; ProgramChecksumCountsTheBlocksTheEraseLeftBlank covers it.
    EXPECT_EQ(plan.checks[0].expected, Bootloader::checksum(pattern(64, 4)));
    EXPECT_EQ(plan.checks[1].expected, Bootloader::checksum(pattern(256, 5)));
    EXPECT_EQ(plan.checks[3].expected, Bootloader::checksum(pattern(10, 2)));
}

TEST(BootloaderPlan, WithoutAPageAtTheApplicationStartNothingIsPlanned)
{
    // What counts is the first page at or above 0x1000, not whether 0x1000 occurs somewhere. In
    // the third case it does occur, but after 0x1100, and the image is still refused.
    const struct {
        const char *name;
        HexPageList pages;
    } cases[] = {
        {"no pages", {}},
        {"only bootloader pages", {page(0x0000), page(0x0F00)}},
        {"first page above the start is 0x1100", {page(0x0800), page(0x1100), page(0x1000), page(0x300000)}},
        {"only the configuration", {page(0x300000)}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const BootloaderPlan plan = PlanBootloaderUpload(c.pages, info64K());
        EXPECT_EQ(plan.result, UpgradeResult::kMissingFirstPage);
        EXPECT_TRUE(plan.writes.isEmpty());
        EXPECT_TRUE(plan.checks.isEmpty());
    }
}

TEST(BootloaderPlan, ProgramChecksumCountsTheBlocksTheEraseLeftBlank)
{
    // A 64 KB part with data only in the start page: its word sum less 128 for each of the other
    // 239 blocks. 01 02 03 04 and 252 × FF sum to 0x0586; 0x0586 − 128 × 239 = 0x8E06.
    const HexPageList startOnly = {page(0x1000, hex("01 02 03 04")), page(0x300000)};
    const BootloaderPlan plan = PlanBootloaderUpload(startOnly, info64K());
    ASSERT_EQ(plan.result, 0);
    // The start page alone leaves this count at zero, although it does contribute to the checksum
    // below.
    EXPECT_EQ(plan.writtenProgramPages, 0);
    EXPECT_EQ(plan.checks.at(0).area, Check::Program);
    // Word by word: 0x0201 + 0x0403 = 0x0604, and the page's 126 blank words subtract 126, which
    // gives 0x0586. The area has 0xF000 / 0x100 = 240 blocks, so 239 stay blank.
    EXPECT_EQ(plan.checks.at(0).expected, 0x8E06);

    // The same over the whole memory as the intercom sums it: the written words, and 0xFFFF for
    // every other word of the application area.
    struct Case {
        const char *name;
        BootloaderInfo info;
        HexPageList pages;
    };
    // Half-filled pages, gaps between pages and unsorted addresses are mixed in, since the sum
    // must come out the same however the data is spread over the area.
    const Case cases[] = {
        {"64 KB, start page only", info64K(), startOnly},
        {"64 KB, three pages", info64K(), {page(0x1000, pattern(256, 1)), page(0x8000, pattern(200, 2)),
                                           page(0xFF00, pattern(256, 3))}},
        {"128 KB, pages above 64 KB", info128K(), {page(0x1000, pattern(3, 1)), page(0x1F000, pattern(256, 4)),
                                                   page(0x10000, pattern(256, 5)), page(0x1100, pattern(2, 6))}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starts out fully erased, so whatever no page covers counts as 0xFFFF words, as it does
        // on the device.
        QByteArray memory(int(c.info.map.programSize), char(0xFF));
        for (const HexPage &p : c.pages) {
            // Leaves out pages outside the flash, here the configuration at 0x300000, which would
            // lie far beyond the end of this array.
            if (p.address < c.info.map.programSize)
                memory.replace(int(p.address), HexPage::kSize,
                               QByteArray(reinterpret_cast<const char *>(p.data.data()), HexPage::kSize));
        }
        const BootloaderPlan p = PlanBootloaderUpload(c.pages, c.info);
        ASSERT_EQ(p.result, 0);
        // None of these images has a user ID or device information, whose checks would come first,
        // so the program check is at index 0.
        const BootloaderCheck &program = p.checks.at(0);
        EXPECT_EQ(program.request.address(), 0x1000u);
        EXPECT_EQ(program.expected, Bootloader::checksum(memory.mid(0x1000)));
    }
}

TEST(BootloaderPlan, OptionalAreasAreCheckedOnlyWhenTheImageHasThem)
{
    // Blank pages are enough here: a check is planned because the page is present, not because of
    // what it contains.
    const BootloaderPlan plain = PlanBootloaderUpload({page(0x1000), page(0x300000)}, info64K());
    QList<Check> areas;
    for (const BootloaderCheck &c : plain.checks)
        areas << c.area;
    EXPECT_EQ(areas, (QList<Check>{Check::Program, Check::Configuration}));

    // Without a configuration page the configuration area keeps what it holds: nothing is
    // written there and nothing checked.
    const BootloaderPlan noConfiguration = PlanBootloaderUpload({page(0x1000), page(0x1100)}, info64K());
    ASSERT_EQ(noConfiguration.result, 0);
    EXPECT_FALSE(noConfiguration.hasConfiguration);
    EXPECT_EQ(addresses(noConfiguration.writes), (QList<quint32>{0x1100, 0x1000}));
    ASSERT_EQ(noConfiguration.checks.size(), 1);
    EXPECT_EQ(noConfiguration.checks.at(0).area, Check::Program);
}

namespace {

// The upload on one path to an emulated bootloader, in virtual time.
class Rig {
public:
    enum class Path { Ftdi, Com };

    // The view callbacks and the reopener capture `this`, so a `Rig` has to stay where it was
    // constructed. `paced` must reach both the bootloader and the transport, otherwise one side
    // would take line time into account and the other not.
    explicit Rig(Path path, bool paced = false, EmulatedBootloader::Processor cpu = {})
        : boot(clock, cpu), bus(&clock, paced), link(bus), ftdi(link)
    {
        boot.setPaced(paced);
        if (path == Path::Ftdi) {
            bus.addCable(EmulatedFtdiBus::kQarmCable, &boot);
            link.ConnectCable();
            port = &ftdi;
        } else {
            // A null clock stands for the unpaced device. The port name has to be set before the
            // port is opened.
            serial = std::make_unique<EmulatedSerialDevice>(boot, paced ? &clock : nullptr);
            com = std::make_unique<ComPortLink>(*serial);
            com->setPortName(QStringLiteral("ttyV0"));
            com->pripojCOMport();
            port = com.get();
        }
        BootloaderView view;
        view.setStatusText = [this](const QString &t) { statusText = t; };
        view.setStepProgress = [this](int position, int maximum) { steps.append({position, maximum}); };
        view.setStageProgress = [this](int position, int maximum) { stages.append({position, maximum}); };
        view.setStepBarColour = [this](Colour c) { colours << c; };
        view.logLine = [this](const QString &line) { log << line; };
        view.finished = [this](int code) {
            result = code;
            finishedAtMs = clock.nowMs();
        };
        // Created last, because `port` points at the chosen link only after one of the branches
        // above has run.
        upload = std::make_unique<BootloaderUpload>(
            clock, *port, [this](const TextKey &k) { return texts.resolve(k); }, view);
        upload->setCableReopener([this] { return link.ReopenCable(); });
    }

    // Runs the upload to its end; false when it did not end within `limitMs` of device time.
    bool run(const HexPageList &pages, qint64 limitMs = 600000)
    {
        // Nothing here clears `result`, `log` or the other records, so a `Rig` is meant for a
        // single run.
        startedAtMs = clock.nowMs();
        if (!upload->start(pages))
            return false;
        return clock.runUntil([this] { return result.has_value(); }, limitMs);
    }

    // Members are built in this order and destroyed in reverse. The upload therefore goes before
    // the port, links, emulator and clock that it was given; moving `upload` further up would
    // break that.
    VirtualScheduler clock;
    EmulatedBootloader boot;
    EmulatedFtdiBus bus;
    LinkManager link;
    FtdiLinkPort ftdi;
    std::unique_ptr<EmulatedSerialDevice> serial;
    std::unique_ptr<ComPortLink> com;
    LinkPort *port = nullptr;
    LanguageTexts texts;
    std::unique_ptr<BootloaderUpload> upload;

    // Empty until the upload reports its end; `run` waits for exactly this.
    std::optional<int> result;
    qint64 startedAtMs = 0;
    qint64 finishedAtMs = 0;
    QString statusText;
    QList<std::pair<int, int>> steps;
    QList<std::pair<int, int>> stages;
    QList<Colour> colours;
    QStringList log;
};

// Start page, one more program page and the configuration: commands 1 version, 2 erase,
// 3 write 0x1100, 4 write 0x1000, 5 configuration, 6 and 7 checksums, 8 restart.
HexPageList smallImage()
{
    return {page(0x1000, pattern(256, 1)), page(0x1100, pattern(100, 2)), page(0x300000, pattern(10, 3))};
}

QByteArray pageBytes(const HexPage &p)
{
    return QByteArray(reinterpret_cast<const char *>(p.data.data()), HexPage::kSize);
}

// Indexed by attempt: a request sent for the first time uses the first colour, its repeats the
// second and third.
const Colour kFirst = BootloaderUpload::kAttemptColours[0];
const Colour kSecond = BootloaderUpload::kAttemptColours[1];
const Colour kThird = BootloaderUpload::kAttemptColours[2];

} // namespace

// The parameter is the transport and whether bytes take time on the line, which makes four
// variants of the same upload.
class BootloaderFullUpload : public testing::TestWithParam<std::tuple<Rig::Path, bool>> {};

TEST_P(BootloaderFullUpload, LeavesTheIntercomHoldingTheImage)
{
    const auto [path, paced] = GetParam();
    Rig rig(path, paced);
    // The bootloader's own code, and an old application that the erase must clear.
    rig.boot.load(0x0000, pattern(0x1000, 9));
    rig.boot.load(0x2000, QByteArray(0x800, '\0'));
    rig.boot.load(0x300000, QByteArray(10, '\0'));

    // Covers every area at once, and adds a page inside the bootloader's own range that must not
    // reach the flash.
    const HexPageList image = {
        page(0x0800, hex("DE AD")),
        page(0x1000, pattern(256, 1)),
        page(0x300000, pattern(10, 2)),
        page(0x1100, pattern(256, 3)),
        page(0x4000, pattern(16, 4)),
        page(0x200000, pattern(64, 5)),
        page(0x2C0000, pattern(256, 6)),
        page(0xFF00, pattern(256, 7)),
    };
    ASSERT_TRUE(rig.run(image));
    EXPECT_EQ(*rig.result, 0);

    // The first 0x1000 bytes must still be the bootloader loaded above, which also proves that the
    // page at 0x0800 was left out. The rest is blank except where the image has a page, so
    // leftovers of the old application at 0x2000 would show up here.
    QByteArray expected = pattern(0x1000, 9) + QByteArray(0xF000, char(0xFF));
    for (const HexPage &p : image) {
        if (p.address >= 0x1000 && p.address < 0x10000)
            expected.replace(int(p.address), HexPage::kSize, pageBytes(p));
    }
    EXPECT_TRUE(rig.boot.flash() == expected);
    EXPECT_EQ(rig.boot.configuration(), pattern(10, 2));
    EXPECT_EQ(rig.boot.userId(), pattern(64, 5));
    EXPECT_EQ(rig.boot.deviceInformation(), pattern(256, 6));
    EXPECT_TRUE(rig.boot.applicationPresent());
    EXPECT_EQ(rig.boot.counters().restarts, 1);

    // The order of the lines follows the plan: pages as the image has them, then start page and
    // configuration, then the checks. A repeated request or a missing step would change the list.
    EXPECT_EQ(rig.log, (QStringList{
                           "Version request sent.",
                           "Detected version 1.4 on CPU ID 7460 with 64KB",
                           "Erased 0xF000 bytes starting from: 0x1000",
                           "Written 0x0100 bytes of code beginning at 0x1100",
                           "Written 0x0100 bytes of code beginning at 0x4000",
                           "Written 0x0100 bytes of code beginning at 0x200000",
                           "Written 0x0100 bytes of code beginning at 0x2C0000",
                           "Written 0x0100 bytes of code beginning at 0xFF00",
                           "Written 0x100 bytes of start page code beginning at 0x1000",
                           "Written 0x0A bytes of configuration beginning at 0x300000",
                           "UserID Checksum succesfully checked",
                           "Device Info Checksum succesfully checked",
                           "Program memory Checksum succesfully checked",
                           "Config Area Checksum succesfully checked",
                           "Device reboot requested",
                       }));
    EXPECT_EQ(rig.statusText,
              QStringLiteral("Detected bootloader ver.  1.4  and CPU  64KB\r\nIntercom restarted"));
    ASSERT_FALSE(rig.stages.isEmpty());
    EXPECT_EQ(rig.stages.last(), std::make_pair(6, 6));
    // The last stage has a step bar of its own with two steps, one for sending the restart and one
    // for its confirmation.
    EXPECT_EQ(rig.steps.last(), std::make_pair(2, 2));
    // The verification counts 4, and 2 more for each optional area.
    EXPECT_TRUE(rig.steps.contains(std::make_pair(0, 8)));
    // One entry for each request sent: version, erase, seven writes, four checksums and restart.
    // All show the first colour because nothing had to be repeated.
    EXPECT_EQ(rig.colours, QList<Colour>(14, kFirst));

    // Nothing waits longer than the line needs: the two mandated pauses, every byte's time on
    // the line, and per exchange at most a poll interval and a byte's delay in the transport.
    qint64 lineUs = 0;
    for (const EmulatedBootloader::Request &r : rig.boot.requests()) {
        // Reply lengths by command: 26 bytes for the version, 12 for a checksum, 11 for the
        // others. With pacing, a byte takes 1042 µs, so an erase with its 10 + 11 bytes adds 21 ×
        // 1042 = 21882 µs; without it the line adds nothing.
        const int reply = r.command == 0x00 ? 26 : r.command == 0x08 ? 12 : 11;
        lineUs += (10 + r.data.size() + reply) * (paced ? 1042 : 0);
    }
    const qint64 elapsedMs = rig.finishedAtMs - rig.startedAtMs;
    const qint64 exchanges = rig.boot.requests().size();
    EXPECT_EQ(exchanges, 14);
    // Leaves 3 ms of slack for each exchange, 42 ms in all, so an extra wait of any size between
    // requests would be noticed.
    EXPECT_LE(elapsedMs, BootloaderUpload::kStartPauseMs + BootloaderUpload::kIdentifiedPauseMs + lineUs / 1000 +
                             exchanges * 3);
    // The lower bound shows that neither pause was skipped and that replies were not taken before
    // their bytes had crossed the line.
    EXPECT_GE(elapsedMs, BootloaderUpload::kStartPauseMs + BootloaderUpload::kIdentifiedPauseMs + lineUs / 1000);
}

INSTANTIATE_TEST_SUITE_P(Paths, BootloaderFullUpload,
                         testing::Combine(testing::Values(Rig::Path::Ftdi, Rig::Path::Com), testing::Bool()),
                         [](const auto &info) {
                             // The names must be unique and made of letters and digits, as
                             // GoogleTest requires for parameterised tests.
                             return std::string(std::get<0>(info.param) == Rig::Path::Ftdi ? "Ftdi" : "Com") +
                                    (std::get<1>(info.param) ? "Paced" : "Instant");
                         });

TEST(BootloaderUpload, EachFaultEndsWithItsResultCode)
{
    constexpr quint8 kWrite = EmulatedBootloader::kWriteCommand;
    constexpr quint8 kErase = EmulatedBootloader::kEraseCommand;
    constexpr quint8 kChecksum = EmulatedBootloader::kChecksumCommand;
    constexpr quint8 kRestart = EmulatedBootloader::kRestartCommand;
    using K = Fault::Kind;
    // `requestsHeard` is counted by the emulator and `attempts` by the upload. The two differ when
    // a request is sent but cannot arrive.
    struct Case {
        const char *name;
        Fault fault;
        int result;
        int requestsHeard;
        int attempts;
        bool applicationPresent; // false once the erase ran and the upload did not end well
    };
    // After the kind and the command (empty matches any), a fault gives the matching request it
    // starts at, how many times it strikes (0 for no limit), and a value: the status to send or
    // the index of the reply byte to corrupt. A request is sent up to three times, after which the
    // result is 100 plus the last error. Refused writes, for example: version, erase and three
    // tries make 5 requests, and error 4 ends as 104.
    const Case cases[] = {
        {"every write refused with 0xFE", {K::Status, kWrite, 1, 0, 0xFE}, 104, 5, 5, false},
        {"the erase not supported", {K::Status, kErase, 1, 0, 0xFF}, 103, 4, 4, true},
        {"the restart answered 0x42", {K::Status, kRestart, 1, 0, 0x42}, 105, 10, 10, false},
        {"one refused write is retried", {K::Status, kWrite, 1, 1, 0xFE}, 0, 9, 9, true},
        {"two refused writes are retried", {K::Status, kWrite, 1, 2, 0xFE}, 0, 10, 10, true},
        {"silent to every request", {K::Silent, {}, 1, 0, 0}, 108, 3, 3, true},
        {"silent to the erase once", {K::Silent, kErase, 1, 1, 0}, 0, 9, 9, true},
        {"the echoed command corrupted", {K::CorruptByte, {}, 1, 0, 1}, 102, 3, 3, true},
        {"the echoed address corrupted", {K::CorruptByte, kWrite, 1, 0, 9}, 102, 5, 5, false},
        {"the echoed marker corrupted", {K::CorruptByte, {}, 1, 0, 4}, 0, 8, 8, true},
        {"the write status corrupted", {K::CorruptByte, kWrite, 1, 0, 10}, 105, 5, 5, false},
        {"a checksum byte corrupted", {K::CorruptByte, kChecksum, 1, 0, 11}, 107, 8, 8, false},
        {"the program checksum disagrees", {K::WrongChecksum, {}, 1, 0, 0}, 107, 8, 8, false},
        {"the configuration checksum disagrees", {K::WrongChecksum, {}, 2, 0, 0}, 107, 9, 9, false},
        // The third frame is answered, but the cable is gone before its reply is read.
        {"the cable pulled after three frames", {K::CablePulled, {}, 3, 1, 0}, 108, 3, 5, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(Rig::Path::Ftdi);
        rig.boot.addFault(c.fault);
        // Takes the cable off the bus when the fault strikes, and nothing puts it back. The two
        // remaining attempts are sent but not heard, hence 3 requests against 5 attempts.
        rig.boot.setLinePulledHandler([&rig] { rig.bus.removeCable(EmulatedFtdiBus::kQarmCable.serial); });
        ASSERT_TRUE(rig.run(smallImage()));
        EXPECT_EQ(*rig.result, c.result);
        EXPECT_EQ(rig.boot.counters().requests, c.requestsHeard);
        EXPECT_EQ(rig.upload->attempts(), c.attempts);
        EXPECT_EQ(rig.boot.applicationPresent(), c.applicationPresent);
    }
}

TEST(BootloaderUpload, ASilentIntercomGetsTenSecondsAfterEachRequest)
{
    // Unpaced, so that sending the request adds no line time to the gaps measured below.
    Rig rig(Rig::Path::Com);
    rig.boot.addFault({Fault::Kind::Silent, {}, 1, 0, 0});
    ASSERT_TRUE(rig.run(smallImage()));
    EXPECT_EQ(*rig.result, 108);
    const QList<EmulatedBootloader::Request> &requests = rig.boot.requests();
    ASSERT_EQ(requests.size(), 3);
    QList<qint64> endsMs;
    for (const EmulatedBootloader::Request &r : requests)
        endsMs << r.atUs / 1000;
    // The end of the upload closes the third gap: the last attempt gets its full wait too before
    // the upload gives up.
    endsMs << rig.finishedAtMs;
    for (int i = 1; i < endsMs.size(); ++i) {
        SCOPED_TRACE(i);
        const qint64 gap = endsMs[i] - endsMs[i - 1];
        // The emulator records microseconds and they are cut to whole milliseconds, so the upper
        // limit allows 2 ms for rounding and polling.
        EXPECT_GE(gap, BootloaderUpload::kReplyByteTimeoutMs);
        EXPECT_LE(gap, BootloaderUpload::kReplyByteTimeoutMs + 2);
    }
    EXPECT_EQ(rig.colours, (QList<Colour>{kFirst, kSecond, kThird}));
}

TEST(BootloaderUpload, EachAttemptColoursTheBarAndCountsOneStep)
{
    Rig rig(Rig::Path::Ftdi);
    rig.boot.addFault({Fault::Kind::Status, EmulatedBootloader::kWriteCommand, 1, 2, 0xFE});
    ASSERT_TRUE(rig.run(smallImage()));
    EXPECT_EQ(*rig.result, 0);
    // Version and erase, then the write of 0x1100 three times, then the second write, the
    // configuration, two checksums and the restart. The colour goes back to the first one with
    // each new request.
    EXPECT_EQ(rig.colours, (QList<Colour>{kFirst, kFirst, kFirst, kSecond, kThird, kFirst, kFirst, kFirst, kFirst,
                                          kFirst}));
    // Two steps per page: one as the request goes out, one when it is confirmed, retries or not.
    EXPECT_TRUE(rig.steps.contains(std::make_pair(6, 6)));
    // Three pages make six steps. If repeats advanced the bar, the two refused writes would push
    // it past its maximum.
    EXPECT_FALSE(rig.steps.contains(std::make_pair(7, 6)));
}

TEST(BootloaderUpload, AnImageThatCannotBeUploadedIsRefusedBeforeTheErase)
{
    struct Case {
        const char *name;
        EmulatedBootloader::Processor cpu;
        HexPageList pages;
        int result;
    };
    // Each variant changes one field of the default processor, whose CPU ID is 0x7460, so the
    // refusal can be traced to that field.
    EmulatedBootloader::Processor otherFamily;
    otherFamily.cpuId = 0x7560;
    EmulatedBootloader::Processor unknownPart;
    unknownPart.cpuId = 0x7430;
    EmulatedBootloader::Processor smallWriteBlock;
    smallWriteBlock.writeBlockWords = 32;
    EmulatedBootloader::Processor noEraseBlock;
    noEraseBlock.eraseBlockWords = 0;
    // Codes below 100 are refusals that are not retried. An image without a proper start page
    // passes the validator here and is then turned down by the plan with 14.
    const Case cases[] = {
        {"the validator's refusal", {}, {page(0x1000), page(0x1100, hex("99"))}, 12},
        {"no start page", {}, {page(0x0800), page(0x1100), page(0x1000), page(0x300000)}, 14},
        {"another processor family", otherFamily, smallImage(), 1},
        {"a part not in the table", unknownPart, smallImage(), 1},
        {"a 64-byte write block", smallWriteBlock, smallImage(), 6},
        {"no erase block", noEraseBlock, smallImage(), 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Rig rig(Rig::Path::Ftdi, false, c.cpu);
        // An application that is already there, so the test can show that a refused upload leaves
        // it untouched.
        rig.boot.load(0x1000, pattern(256, 8));
        // Records each call of the validator, so that the comparison below catches a missing call
        // as well as a repeated one.
        QList<quint32> mapsSeen;
        rig.upload->setImageValidator([&mapsSeen](const HexPageList &pages, const MemoryMap &map) {
            mapsSeen << map.programSize;
            for (const HexPage &p : pages) {
                if (p.address == 0x1100 && p.data[0] == 0x99)
                    return UpgradeResult::kBadChecksumInHex;
            }
            return UpgradeResult::kSuccess;
        });
        ASSERT_TRUE(rig.run(c.pages));
        EXPECT_EQ(*rig.result, c.result);
        EXPECT_EQ(rig.boot.counters().requests, 1) << "only the version request";
        EXPECT_EQ(rig.boot.counters().erases, 0);
        EXPECT_TRUE(rig.boot.applicationPresent());
        EXPECT_EQ(rig.boot.flash().mid(0x1000, 256), pattern(256, 8));
        // The processor and block size checks come before the validator, which is not called at
        // all when one of them fails. In the other cases it sees the 64 KB map exactly once.
        const bool identified = c.result != UpgradeResult::kWrongCpu && c.result != UpgradeResult::kUnsupportedVersion;
        EXPECT_EQ(mapsSeen, identified ? QList<quint32>{0x10000} : QList<quint32>{});
    }
}

TEST(BootloaderUpload, TheValidatorSeesTheReportedMemoryMap)
{
    EmulatedBootloader::Processor large;
    // The CPU ID is what the upload sees and `flashSize` is what the emulator holds; both have to
    // describe the 128 KB part.
    large.cpuId = 0x74C0;
    large.flashSize = 0x20000;
    Rig rig(Rig::Path::Com, false, large);
    std::optional<quint32> programSize;
    rig.upload->setImageValidator([&programSize](const HexPageList &, const MemoryMap &map) {
        programSize = map.programSize;
        return UpgradeResult::kSuccess;
    });
    HexPageList image = smallImage();
    // The last page of a 128 KB part, ending at 0x20000. It would lie outside the program memory
    // of the 64 KB map.
    image << page(0x1FF00, pattern(256, 4));
    ASSERT_TRUE(rig.run(image));
    EXPECT_EQ(*rig.result, 0);
    EXPECT_EQ(programSize, 0x20000u);
    EXPECT_EQ(rig.boot.flash().mid(0x1FF00), pattern(256, 4));
    ASSERT_TRUE(rig.upload->bootloader().has_value());
    EXPECT_EQ(rig.upload->bootloader()->memorySizeText, QStringLiteral("128KB"));
}

TEST(BootloaderUpload, RepliesMayChangeTheMarkerBytes)
{
    Rig rig(Rig::Path::Ftdi);
    // Takes the tolerance for bytes 4 and 5 through a complete upload, where version, status and
    // checksum replies all have to pass with the altered marker.
    rig.boot.setReplyMarker(std::make_pair(quint8(0x12), quint8(0x34)));
    ASSERT_TRUE(rig.run(smallImage()));
    EXPECT_EQ(*rig.result, 0);
}

namespace {

// A cable that reports bytes waiting but hands none over.
class UnreadableCable : public LinkPort {
public:
    Path path() const override { return Path::Ftdi; }
    bool prepareStatusPoll() override { return true; }
    bool isOpen() const override { return true; }
    bool connected() const override { return true; }
    // Together with the empty `drain`, this looks like a read that failed, as opposed to a reply
    // that has not arrived yet.
    int waitingCount() override { return 1; }
    QByteArray drain() override { return {}; }
    bool writeByte(quint8) override
    {
        // Writes succeed and are counted, so the number of requests sent can be derived from the
        // total.
        ++written;
        return true;
    }
    void release() override {}
    QString statusPanelText() override { return {}; }

    int written = 0;
};

} // namespace

TEST(BootloaderUpload, AFailedReadReopensTheCable)
{
    for (const bool reopens : {false, true}) {
        SCOPED_TRACE(reopens ? "the cable reopens" : "the cable does not reopen");
        VirtualScheduler clock;
        UnreadableCable cable;
        std::optional<int> result;
        BootloaderView view;
        view.finished = [&result](int code) { result = code; };
        // Only `finished` is set; the text resolver and the other view callbacks stay empty, and
        // the upload has to run without them.
        BootloaderUpload upload(clock, cable, {}, view);
        int reopenCount = 0;
        upload.setCableReopener([&] {
            ++reopenCount;
            return reopens;
        });
        // The image can be empty because it is not looked at until a version reply has arrived,
        // and here none does.
        upload.start({});
        ASSERT_TRUE(clock.runUntil([&] { return result.has_value(); }, 100000));
        // Three attempts at the version request, each of 10 bytes. Reopening the cable neither
        // sends the request again nor adds attempts.
        EXPECT_EQ(cable.written, 3 * 10);
        if (reopens) {
            // Reading goes on after each reopen and its pause, until the reply byte is overdue.
            EXPECT_EQ(*result, 108);
            const qint64 perAttempt = BootloaderUpload::kReplyByteTimeoutMs / BootloaderUpload::kReopenPauseMs;
            // Each reopen is followed by a pause, so an attempt has room for about timeout / pause
            // of them. The margin of 10 over all three attempts allows for polling time.
            EXPECT_GE(reopenCount, 3 * perAttempt - 10);
            EXPECT_LE(reopenCount, 3 * perAttempt + 10);
        } else {
            // A failed reopen ends the attempt at once instead of waiting for the timeout. That
            // makes one reopen for each of the three attempts, and the last error 9 becomes 109.
            EXPECT_EQ(*result, 109);
            EXPECT_EQ(reopenCount, 3);
        }
    }
}

TEST(BootloaderUpload, SerialRepliesBelongToTheUploadWhileItRuns)
{
    Rig rig(Rig::Path::Com, true);
    int announced = 0;
    // Set before the upload starts, so the upload has to put this handler aside and give it back
    // at the end. If it did not, its replies would be announced here as ordinary data.
    rig.com->dataReceived = [&announced](int) { ++announced; };
    ASSERT_TRUE(rig.run(smallImage()));
    EXPECT_EQ(*rig.result, 0);
    EXPECT_EQ(announced, 0);
    EXPECT_FALSE(rig.upload->running());

    rig.boot.transmit(0x41);
    // The line is paced, so the byte needs a little over a millisecond before the handler can be
    // called.
    rig.clock.advance(10);
    EXPECT_EQ(announced, 1) << "the handler is back once the upload ended";
}

TEST(BootloaderUpload, AnUploadLetGoMidwayLeavesNothingBehind)
{
    // Different moments of the run, so the upload is dropped in different states and not just in
    // one of its waits.
    for (const qint64 atMs : {1000, 4100, 4300}) {
        SCOPED_TRACE(atMs);
        auto rig = std::make_unique<Rig>(Rig::Path::Ftdi, true);
        ASSERT_TRUE(rig->upload->start(smallImage()));
        rig->clock.advance(atMs);
        EXPECT_TRUE(rig->upload->running());
        EXPECT_FALSE(rig->upload->start(smallImage())) << "not while one runs";
        // Destroys the upload while its work is still scheduled. The minute that follows is long
        // enough for a leftover timer to fire and report a result through the view.
        rig->upload.reset();
        rig->clock.advance(60000);
        EXPECT_FALSE(rig->result.has_value());
    }
}

TEST(BootloaderUpload, FailureTextsNameTheCode)
{
    const LanguageTexts texts;
    const auto resolve = [&texts](const TextKey &k) { return texts.resolve(k); };
    // From 100 on the text opens with "Too many errors:", because the attempts were used up; below
    // that it opens with "Error:". The second line names the cause, and for the higher codes it
    // belongs to the error left after subtracting 100, so 104 reads as error 4, "Wrong address".
    const struct {
        int result;
        const char *text;
    } cases[] = {
        {1, "Error:\r\nWrong CPU type"},
        {6, "Error:\r\nUnsupported version"},
        {12, "Error:\r\nBad checksum in Hex file"},
        {14, "Error:\r\nMissing first page of code from Hex file"},
        {102, "Too many errors:\r\nCommand not confirmed"},
        {104, "Too many errors:\r\nWrong address"},
        {108, "Too many errors:\r\nTimeOut"},
        {109, "Too many errors:\r\nUnable to read from device"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.result);
        EXPECT_EQ(UpgradeFailureText(c.result, resolve), QString::fromLatin1(c.text));
    }
}
