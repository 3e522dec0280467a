/*
 * Turns Intel HEX text into the two forms the uploads send, 256-byte pages and 10-byte packets,
 * and checks each form before it goes out. File bytes or ready text become a HexImage, which both
 * converters walk with the same record reader and extended-address base. The converters keep no
 * state between calls and return on the first bad record with a code and an empty list. The
 * validators work on the finished lists alone, so they also judge lists built elsewhere. Page
 * order and packet order follow the order of the records in the text, and the validators depend on
 * that order.
 */
#include "hex_loader.h"

#include <QByteArrayView>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <algorithm>
#include <array>

using namespace UpgradeResult;

namespace {

namespace RecordType {
constexpr int kData = 0;
constexpr int kEndOfFile = 1;
constexpr int kExtendedSegmentAddress = 2;
constexpr int kExtendedLinearAddress = 4;
}

// Byte count, offset high and low, type, checksum.
constexpr int kRecordOverhead = 5;
constexpr int kAddressRecordCount = 2;

// Digit values by character, -1 for a character that is no hex digit; both cases are digits.
constexpr std::array<qint8, 256> kHexDigits = [] {
    std::array<qint8, 256> t{};
    // Zero is a valid digit value, so every entry must be marked -1 before the digits are filled
    // in.
    t.fill(-1);
    for (int i = 0; i < 10; ++i)
        t['0' + i] = qint8(i);
    for (int i = 0; i < 6; ++i) {
        t['A' + i] = qint8(10 + i);
        t['a' + i] = qint8(10 + i);
    }
    return t;
}();

int hexDigit(char c)
{
    // A plain char may be signed; without the cast, bytes from 0x80 up would index before the
    // table.
    return kHexDigits[quint8(c)];
}

bool isLineEnd(char c)
{
    return c == '\r' || c == '\n';
}

struct HexRecord {
    int count = 0;
    quint32 offset = 0;
    int type = 0;
    // The count is a single byte, so 255 entries hold the longest record. Only the first `count`
    // entries belong to the current record; later ones may be left over from an earlier one.
    std::array<quint8, 255> data;
};

// Walks the image text record by record. A record runs from its ":" to the end of its line;
// blanks after it are tolerated, text between records is passed over. Every call moves past at
// least the ":" it found, so no input holds the scan in one place.
class RecordReader {
public:
    explicit RecordReader(const QByteArray &text) : m_text(text) {}

    // Fills `record` and returns kSuccess, or returns the code of the first fault found. After a
    // failure `record` may be partly overwritten, so its contents count only on success.
    int next(HexRecord &record, const std::function<void()> &step)
    {
        const qsizetype start = m_text.indexOf(':', m_pos);
        if (start < 0) {
            m_pos = m_text.size();
            return kUnexpectedEndOfHex;
        }
        if (step)
            step();
        const char *text = m_text.constData();
        qsizetype end = start + 1;
        while (end < m_text.size() && !isLineEnd(text[end]))
            ++end;
        // The position moves to the line end before any check and before blanks are trimmed, so it
        // has advanced even when the record is refused.
        m_pos = end;
        while (end > start + 1 && (text[end - 1] == ' ' || text[end - 1] == '\t'))
            --end;

        const qsizetype digits = end - start - 1;
        // All characters are tested first, so that byteAt can combine digits without meeting a -1.
        // A second ":" on the same line fails here too.
        for (qsizetype i = start + 1; i < end; ++i) {
            if (hexDigit(text[i]) < 0)
                return kInvalidCharacterInHex;
        }
        if (digits % 2 != 0 || digits < 2 * kRecordOverhead)
            return kDamagedRecordInHex;
        const char *digit = text + start + 1;
        const auto byteAt = [digit](int i) {
            return quint8(hexDigit(digit[2 * i]) << 4 | hexDigit(digit[2 * i + 1]));
        };
        record.count = byteAt(0);
        if (digits / 2 != record.count + kRecordOverhead)
            return kDamagedRecordInHex;
        record.offset = quint32(byteAt(1)) << 8 | byteAt(2);
        record.type = byteAt(3);
        // The sum wraps at 256 and must come to zero with the checksum byte added. For
        // ":020000040001F9", 02 + 04 + 01 gives 07, and 07 + F9 is 0x100, which wraps to 0.
        quint8 sum = quint8(record.count + byteAt(1) + byteAt(2) + record.type);
        for (int i = 0; i < record.count; ++i) {
            record.data[i] = byteAt(4 + i);
            sum += record.data[i];
        }
        sum += byteAt(4 + record.count);
        return sum == 0 ? kSuccess : kBadChecksumInHex;
    }

private:
    // Held by reference: the text must outlive the reader.
    const QByteArray &m_text;
    qsizetype m_pos = 0;
};

// The base that types 02 (segment) and 04 (linear) set for the data records after them.
// Addresses are kept whole, so an extended address beyond 24 bits falls outside every area
// instead of folding onto low memory.
class ExtendedAddress {
public:
    // 0, or 25 for an address record that does not carry exactly one 16-bit value.
    int take(const HexRecord &record)
    {
        if (record.count != kAddressRecordCount)
            return kDamagedRecordInHex;
        const quint64 value = quint64(record.data[0]) << 8 | record.data[1];
        // Each address record replaces the base entirely. A segment value of 0x1000 and a linear
        // value of 0x0001 both give 0x10000.
        m_base = record.type == RecordType::kExtendedSegmentAddress ? value << 4 : value << 16;
        return kSuccess;
    }
    quint64 of(const HexRecord &record) const { return m_base + record.offset; }

private:
    quint64 m_base = 0;
};

bool isAddressRecord(int type)
{
    return type == RecordType::kExtendedSegmentAddress || type == RecordType::kExtendedLinearAddress;
}

bool acceptedBy(const MemoryMap &map, quint64 address)
{
    // A linear base of 0xFFFF0000 plus offset and byte index can pass 32 bits, so the range is
    // tested before the address is narrowed.
    return address <= 0xFFFFFFFFu && map.accepts(quint32(address));
}

QByteArray packet(quint32 word, const HexRecord &record, int first)
{
    // Starting from 0xFF leaves every byte that the record does not supply at that value, as in
    // the last packet of a short record.
    QByteArray p(HexPackets::kPacketSize, char(0xFF));
    p[0] = char(word & 0xFF);
    p[1] = char(word >> 8 & 0xFF);
    for (int i = 0; i < 2 * HexPackets::kWordsPerPacket; ++i) {
        // Words of the intercom's own loader area are left out like the rest of that area.
        if (first + i < record.count && word + quint32(i / 2) < HexPackets::kEndWord)
            p[2 + i] = char(record.data[first + i]);
    }
    return p;
}

} // namespace

HexImage HexImage::fromFileBytes(const QByteArray &bytes)
{
    HexImage image;
    bool skipping = false;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        qsizetype end = pos;
        while (end < bytes.size() && !isLineEnd(bytes[end]))
            ++end;
        const QByteArrayView line(bytes.constData() + pos, end - pos);
        // CR LF, LF or a lone CR ends a line.
        pos = end;
        // The increment inside the condition steps over whichever line end was found; the line
        // feed after a carriage return is then taken with it, so CR LF does not yield an extra
        // empty line.
        if (pos < bytes.size() && bytes[pos++] == '\r' && pos < bytes.size() && bytes[pos] == '\n')
            ++pos;

        if (line.compare(HexFile::kSkipFromLine, Qt::CaseInsensitive) == 0)
            skipping = true;
        else if (line.compare(HexFile::kSkipUntilLine, Qt::CaseInsensitive) == 0)
            skipping = false;
        else if (skipping)
            continue;
        image.text += line;
        image.text += "\r\n";
        ++image.lineCount;
    }
    return image;
}

HexImage HexImage::fromText(const QByteArray &text)
{
    HexImage image;
    image.text = text;
    image.lineCount = int(text.count('\n')) + (!text.isEmpty() && !text.endsWith('\n') ? 1 : 0);
    return image;
}

bool IsHexFileName(const QString &path)
{
    if (path.isEmpty())
        return false;
    // The length is measured on the absolute path, so a short relative name gains its directory's
    // length. "C:/a.hex" has exactly the minimum of 8 characters.
    const QString full = QFileInfo(path).absoluteFilePath();
    const qsizetype dot = full.lastIndexOf(u'.');
    return full.size() >= HexFile::kMinPathLength && dot >= 0
        && full.mid(dot + 1).trimmed().toUpper() == QLatin1String("HEX");
}

std::optional<HexImage> LoadHexFile(const QString &path)
{
    if (!IsHexFileName(path))
        return std::nullopt;
    const QFileInfo info(path);
    QFile file(path);
    if (!info.isFile() || info.size() > HexFile::kMaxFileSize || !file.open(QIODevice::ReadOnly))
        return std::nullopt;
    // One byte beyond the limit is requested so that a file which grew after its size was checked
    // is still noticed.
    const QByteArray bytes = file.read(HexFile::kMaxFileSize + 1);
    if (file.error() != QFileDevice::NoError || bytes.size() > HexFile::kMaxFileSize)
        return std::nullopt;
    return HexImage::fromFileBytes(bytes);
}

// Places data byte by byte and opens a page whenever a byte's 256-byte base differs from the
// current page's. Earlier pages are not searched, so returning to one adds a second page with the
// same address, which ValidateForBootloader can then report.
HexPageBuild ParseHexPages(const HexImage &image, const MemoryMap &map, const HexProgress &progress)
{
    if (progress.begin)
        progress.begin(image.lineCount);
    HexPageList pages(1);
    bool pageUsed = false;
    ExtendedAddress extended;
    RecordReader reader(image.text);
    HexRecord record;
    for (;;) {
        if (const int code = reader.next(record, progress.step); code != kSuccess)
            return {code, {}};
        if (record.type == RecordType::kEndOfFile)
            return {kSuccess, pages};
        if (isAddressRecord(record.type)) {
            if (const int code = extended.take(record); code != kSuccess)
                return {code, {}};
            continue;
        }
        // Other record types are passed over, but the reader has already checked their digits and
        // checksum.
        if (record.type != RecordType::kData)
            continue;
        const quint64 first = extended.of(record);
        HexPage *current = &pages.back();
        for (int i = 0; i < record.count; ++i) {
            const quint64 address = first + quint64(i);
            // A 16-byte record at 0x10F8 puts 8 bytes at the end of page 0x1000 and the other 8 at
            // the start of page 0x1100.
            const quint64 base = address & ~quint64(0xFF);
            // Only the byte that opens a page is tested; the rest of that page follows it.
            if (base != current->address) {
                if (pageUsed) {
                    pages.append(HexPage{});
                    // Appending may move the pages in memory, so the old pointer cannot be kept.
                    current = &pages.back();
                    pageUsed = false;
                }
                if (!acceptedBy(map, address))
                    return {kWrongAddressInHex, {}};
                current->address = quint32(base);
            }
            current->data[address & 0xFF] = record.data[i];
            pageUsed = true;
        }
    }
}

QByteArray HexPackets::terminatingPacket()
{
    QByteArray p(kPacketSize, char(0xFF));
    p[0] = 'U';
    return p;
}

// Cuts each data record into packets of its own; neighbouring records are not joined, so a short
// record still takes a whole packet.
HexPacketBuild BuildHexPackets(const HexImage &image)
{
    using namespace HexPackets;
    HexPacketBuild build;
    ExtendedAddress extended;
    RecordReader reader(image.text);
    HexRecord record;
    for (;;) {
        if (const int code = reader.next(record, {}); code != kSuccess)
            return {code, {}, false};
        if (record.type == RecordType::kEndOfFile)
            return build;
        if (isAddressRecord(record.type)) {
            if (const int code = extended.take(record); code != kSuccess)
                return {code, {}, false};
            continue;
        }
        // An empty record beyond kEndWord would otherwise add the terminating packet without
        // holding any code.
        if (record.type != RecordType::kData || record.count == 0)
            continue;
        const quint64 first = extended.of(record);
        if (first >= kAreaEnd)
            continue;
        const quint32 word = quint32(first / 2);
        if (word < kFirstWord)
            continue;
        // The terminating packet has to stay last, so later code for the handshake area cannot be
        // appended.
        if (build.terminated) {
            if (word < kEndWord)
                return {kHexOutOfOrder, {}, false};
            continue;
        }
        // A packet carries a word address. Byte address 0x101 would halve to word 0x80, which is
        // byte 0x100, and shift the data by one.
        if (word < kEndWord && first % 2 != 0)
            return {kWrongAddressInHex, {}, false};
        // Each turn takes 8 bytes, or 4 words: 16 bytes at word 0x100 give packets for words 0x100
        // and 0x104. A record starting at or above kEndWord gives none.
        for (int at = 0; at < record.count && word + quint32(at / 2) < kEndWord; at += 2 * kWordsPerPacket)
            build.packets.append(packet(word + quint32(at / 2), record, at));
        // Code reaching into the loader's area ends the image.
        if (word + quint32(record.count + 1) / 2 > kEndWord) {
            build.packets.append(terminatingPacket());
            build.terminated = true;
        }
        // The terminating packet takes a slot too, so it counts towards the limit.
        if (build.packets.size() > kSlots)
            return {kTooManyPackets, {}, false};
    }
}

int ValidateForBootloader(const HexPageList &pages, const MemoryMap &map)
{
    using BootloaderImage::kApplicationStart;
    for (const HexPage &page : pages) {
        if (!map.accepts(page.address))
            return kWrongAddressInHex;
    }
    const auto start =
        std::find_if(pages.begin(), pages.end(), [](const HexPage &p) { return p.address >= kApplicationStart; });
    // The end test must come first, because there is no page to read when none lies at or above
    // the application start.
    if (start == pages.end() || start->address != kApplicationStart)
        return kMissingFirstPage;
    // Seeded with the start page, so that a second page at that address is caught as a repeat.
    QSet<quint32> written{kApplicationStart};
    bool configuration = false;
    for (auto page = start + 1; page != pages.end(); ++page) {
        if (page->address < kApplicationStart)
            return kCodeInBootloaderArea;
        if (written.contains(page->address))
            return kPageWrittenTwice;
        written.insert(page->address);
        configuration = configuration || page->address == MemoryMap::kConfigurationStart;
    }
    return configuration ? kSuccess : kMissingConfiguration;
}

int ValidateForHandshake(const HexPacketList &packets)
{
    using namespace HexPackets;
    if (packets.size() > kSlots)
        return kTooManyPackets;
    const QByteArray end = terminatingPacket();
    bool program = false;
    for (qsizetype i = 0; i < packets.size(); ++i) {
        const QByteArray &p = packets[i];
        if (p.size() != kPacketSize)
            return kDamagedRecordInHex;
        // Compared before the address is decoded: "U" and 0xFF would read as word 0xFF55 and be
        // refused as a wrong address.
        if (p == end) {
            if (i != packets.size() - 1)
                return kHexOutOfOrder;
            continue;
        }
        // The low byte comes first, so F8 1D is word 0x1DF8. The casts keep a byte such as F8 from
        // being sign-extended.
        const quint32 word = quint32(quint8(p[0])) | quint32(quint8(p[1])) << 8;
        if (word < kFirstWord || word >= kEndWord)
            return kWrongAddressInHex;
        program = true;
    }
    // An empty list, or one holding just the terminating packet, has no program and is refused.
    return program ? kSuccess : kMissingFirstPage;
}
