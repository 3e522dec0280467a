/*
 * Builds the frames sent to the intercom's bootloader, judges its replies and turns a page image
 * into an ordered plan of writes and checks. The request factories pack their fields through
 * header() and record how long a reply to wait for. IdentifyBootloader reads memory and block
 * sizes from the version reply, and PlanBootloaderUpload needs those sizes to cut the writes and
 * foresee the checksums. Nothing is kept between calls, so equal input gives equal results.
 */
#include "bootloader_frames.h"

using namespace Bootloader;

namespace {

// A write block the erase left blank holds 128 words of 0xFFFF, which add -128 modulo 65536.
constexpr int kBlankBlockSum = 128;

struct Header {
    Command command = Command::Version;
    quint16 count = 0;
    quint8 marker[2] = {0, 0};
    quint32 address = 0;
};

// Count and address go out low byte first: a count of 0x0100 becomes 00 01 at bytes 2 and 3, the
// address 0x1000 becomes 00 10 00 00 at bytes 6 to 9.
QByteArray header(const Header &h)
{
    QByteArray bytes(kHeaderSize, '\0');
    bytes[0] = char(kSync);
    bytes[1] = char(h.command);
    bytes[2] = char(h.count & 0xFF);
    bytes[3] = char(h.count >> 8);
    bytes[4] = char(h.marker[0]);
    bytes[5] = char(h.marker[1]);
    for (int i = 0; i < 4; ++i)
        bytes[6 + i] = char((h.address >> (8 * i)) & 0xFF);
    return bytes;
}

// The cast matters where char is signed: status 0xFE would otherwise read as -2 and match no case
// label, and size bytes from 0x80 up would turn negative.
quint8 byteAt(const QByteArray &bytes, int i)
{
    return quint8(bytes.at(i));
}

} // namespace

// An odd last byte counts as the low half of a word: 34 12 FF gives 0x1234 + 0x00FF = 0x1333. On a
// very long range the 32-bit sum may wrap, which leaves the low 16 bits right because 65536
// divides 2^32.
quint16 Bootloader::checksum(const quint8 *data, qsizetype length)
{
    quint32 sum = 0;
    for (qsizetype i = 0; i < length; ++i)
        sum += (i % 2 == 0) ? data[i] : quint32(data[i]) << 8;
    return quint16(sum);
}

// Undoes the address packing of header(), so bytes must hold at least the ten header bytes.
quint32 BootloaderRequest::address() const
{
    quint32 a = 0;
    for (int i = 0; i < 4; ++i)
        a |= quint32(quint8(bytes.at(6 + i))) << (8 * i);
    return a;
}

BootloaderRequest BootloaderRequest::version()
{
    return {header({Command::Version, 0, {0, 0}, 0}), kVersionReplyLength, 0};
}

BootloaderRequest BootloaderRequest::write(const HexPage &page, int length)
{
    // The clamp comes first so that the header's count, the appended bytes and the checksum use
    // one length, and none reaches past the page.
    length = qBound(0, length, HexPage::kSize);
    BootloaderRequest r{header({Command::Write, quint16(length), {kMarkerLow, kMarkerHigh}, page.address}),
                        kStatusReplyLength, 0};
    r.bytes.append(reinterpret_cast<const char *>(page.data.data()), length);
    r.dataChecksum = Bootloader::checksum(page.data.data(), length);
    return r;
}

BootloaderRequest BootloaderRequest::erase(quint16 blockCount, quint32 address)
{
    return {header({Command::Erase, blockCount, {kMarkerLow, kMarkerHigh}, address}), kStatusReplyLength, 0};
}

BootloaderRequest BootloaderRequest::writeConfiguration(const HexPage &page)
{
    constexpr int length = int(MemoryMap::kConfigurationLength);
    BootloaderRequest r{header({Command::WriteConfiguration, quint16(length), {kMarkerLow, kMarkerHigh}, page.address}),
                        kStatusReplyLength, 0};
    r.bytes.append(reinterpret_cast<const char *>(page.data.data()), length);
    r.dataChecksum = Bootloader::checksum(page.data.data(), length);
    return r;
}

// For a length of 0x1F000 the count field holds 0xF000 and byte 4 holds 0x01. Bits above 23 are
// dropped, so a length must stay below 0x1000000.
BootloaderRequest BootloaderRequest::checksum(quint32 start, quint32 length)
{
    // The length takes three bytes, so the marker pair gives way to its top byte and a zero.
    const quint8 top = quint8((length >> 16) & 0xFF);
    return {header({Command::Checksum, quint16(length & 0xFFFF), {top, 0}, start}), kChecksumReplyLength, 0};
}

BootloaderRequest BootloaderRequest::restart()
{
    return {header({Command::Restart, 0, {0, 0}, 0}), kStatusReplyLength, 0};
}

// The header is compared first for every kind, so a reply that echoes another command is not
// confirmed, whatever its payload says.
int CheckBootloaderReply(const QByteArray &request, const QByteArray &reply, ReplyCheck kind, quint16 expectedChecksum)
{
    for (int i = 0; i < kHeaderSize; ++i) {
        if (i == 4 || i == 5)
            continue;
        if (i >= reply.size() || i >= request.size() || reply.at(i) != request.at(i))
            return UpgradeResult::kNotConfirmed;
    }
    switch (kind) {
    case ReplyCheck::HeaderOnly:
        return UpgradeResult::kSuccess;
    case ReplyCheck::Status:
        if (reply.size() <= kHeaderSize)
            return UpgradeResult::kUnknownAnswer;
        switch (byteAt(reply, kHeaderSize)) {
        case kStatusDone:
            return UpgradeResult::kSuccess;
        case kStatusWrongAddress:
            return UpgradeResult::kWrongAddress;
        case kStatusUnsupported:
            return UpgradeResult::kUnsupportedCommand;
        default:
            return UpgradeResult::kUnknownAnswer;
        }
    case ReplyCheck::ChecksumCompare:
        if (reply.size() < kChecksumReplyLength)
            return UpgradeResult::kDeviceChecksum;
        return byteAt(reply, 10) + 256 * byteAt(reply, 11) == expectedChecksum ? UpgradeResult::kSuccess
                                                                               : UpgradeResult::kDeviceChecksum;
    }
    return UpgradeResult::kUnknownError;
}

std::optional<BootloaderInfo> IdentifyBootloader(const QByteArray &versionReply)
{
    if (versionReply.size() < kVersionReplyLength || byteAt(versionReply, 17) != kCpuFamily)
        return std::nullopt;
    BootloaderInfo info;
    switch (byteAt(versionReply, 16)) {
    case 0x20:
    case 0x40:
    case 0x60:
        info.map.programSize = MemoryMap::kProgramSize64K;
        info.memorySizeText = QStringLiteral("64KB");
        break;
    case 0x80:
    case 0xA0:
    case 0xC0:
        info.map.programSize = MemoryMap::kProgramSize128K;
        info.memorySizeText = QStringLiteral("128KB");
        break;
    default:
        return std::nullopt;
    }
    // The minor number comes first in the reply: byte 10 = 2 and byte 11 = 1 read as "1.2".
    info.version = QString::number(byteAt(versionReply, 11)) + u'.' + QString::number(byteAt(versionReply, 10));
    info.cpuId = quint16(byteAt(versionReply, 17) << 8 | byteAt(versionReply, 16));
    // The reply gives block sizes in words, the plan needs bytes: a write block of 128 becomes
    // 256. A size of 0 stays 0.
    info.eraseBlockSize = quint16(byteAt(versionReply, 20) * 2);
    info.writeBlockSize = quint16(byteAt(versionReply, 21) * 2);
    // Guards the division; with an erase block of 0 the count stays 0 and CheckBootloaderSupported
    // refuses the device.
    if (info.eraseBlockSize > 0)
        info.eraseBlockCount = quint16((info.map.programSize - kApplicationStart) / info.eraseBlockSize);
    return info;
}

int CheckBootloaderSupported(const BootloaderInfo &info)
{
    if (info.eraseBlockSize == 0 || info.writeBlockSize != kSupportedWriteBlockSize)
        return UpgradeResult::kUnsupportedVersion;
    return UpgradeResult::kSuccess;
}

// The extra 1 stands for the start page, whose data is in writtenSum but which writtenProgramPages
// leaves out. With 240 blocks and 200 counted pages, 39 stay blank and 39 * 128 = 4992 is taken
// off. The subtraction runs in int and may go negative; the cast brings it back modulo 65536, so
// -112 becomes 65424.
quint16 ExpectedProgramChecksum(quint16 writtenSum, int writtenProgramPages, const BootloaderInfo &info)
{
    if (info.writeBlockSize == 0)
        return writtenSum;
    const int blocks = int((info.map.programSize - kApplicationStart) / info.writeBlockSize);
    return quint16(int(writtenSum) - kBlankBlockSum * (blocks - writtenProgramPages - 1));
}

BootloaderPlan PlanBootloaderUpload(const HexPageList &pages, const BootloaderInfo &info)
{
    BootloaderPlan plan;
    qsizetype start = 0;
    // Skipping stops at the first page that is not below the application start. If that page
    // stands anywhere else, for example at 0x1100, the plan carries only a result code and no
    // writes.
    while (start < pages.size() && pages.at(start).address < kApplicationStart)
        ++start;
    if (start == pages.size() || pages.at(start).address != kApplicationStart) {
        plan.result = UpgradeResult::kMissingFirstPage;
        return plan;
    }

    quint16 programSum = 0;
    quint16 userIdSum = 0;
    quint16 deviceInformationSum = 0;
    std::optional<HexPage> configuration;
    for (qsizetype i = start + 1; i < pages.size(); ++i) {
        const HexPage &page = pages.at(i);
        BootloaderWrite w;
        // Taken out before the range tests so that it can be placed after the start page; if the
        // list holds several, the last one is kept.
        if (page.address == MemoryMap::kConfigurationStart) {
            configuration = page;
            continue;
        }
        // The bootloader's own pages are never written over, wherever they stand in the image.
        if (page.address < kApplicationStart)
            continue;
        if (page.address < info.map.programSize) {
            w = {BootloaderWrite::Area::Program, BootloaderRequest::write(page, info.writeBlockSize)};
            programSum = quint16(programSum + w.request.dataChecksum);
            ++plan.writtenProgramPages;
        } else if (page.address == MemoryMap::kUserIdStart) {
            // The write is cut to the length that the user ID check asks for, so both sums cover
            // the same bytes.
            w = {BootloaderWrite::Area::UserId, BootloaderRequest::write(page, int(MemoryMap::kUserIdLength))};
            userIdSum = w.request.dataChecksum;
            plan.hasUserId = true;
        } else if (page.address == MemoryMap::kDeviceInfoStart) {
            w = {BootloaderWrite::Area::DeviceInformation, BootloaderRequest::write(page, info.writeBlockSize)};
            deviceInformationSum = w.request.dataChecksum;
            plan.hasDeviceInformation = true;
        } else {
            // No area to write it to; an image check refuses such a page before the upload.
            continue;
        }
        plan.writes.append(w);
    }

    const BootloaderWrite startPage{BootloaderWrite::Area::StartPage,
                                    BootloaderRequest::write(pages.at(start), info.writeBlockSize)};
    programSum = quint16(programSum + startPage.request.dataChecksum);
    plan.writes.append(startPage);
    quint16 configurationSum = 0;
    if (configuration) {
        plan.hasConfiguration = true;
        const BootloaderWrite w{BootloaderWrite::Area::Configuration, BootloaderRequest::writeConfiguration(*configuration)};
        configurationSum = w.request.dataChecksum;
        plan.writes.append(w);
    }

    if (plan.hasUserId)
        plan.checks.append({BootloaderCheck::Area::UserId,
                            BootloaderRequest::checksum(MemoryMap::kUserIdStart, MemoryMap::kUserIdLength), userIdSum});
    if (plan.hasDeviceInformation)
        plan.checks.append({BootloaderCheck::Area::DeviceInformation,
                            BootloaderRequest::checksum(MemoryMap::kDeviceInfoStart, MemoryMap::kDeviceInfoLength),
                            deviceInformationSum});
    // This check is always made and covers the whole application area, blank blocks included,
    // which is why its expected value needs the correction. The other areas are checked only if
    // they were written.
    plan.checks.append({BootloaderCheck::Area::Program,
                        BootloaderRequest::checksum(kApplicationStart, info.map.programSize - kApplicationStart),
                        ExpectedProgramChecksum(programSum, plan.writtenProgramPages, info)});
    if (plan.hasConfiguration)
        plan.checks.append({BootloaderCheck::Area::Configuration,
                            BootloaderRequest::checksum(MemoryMap::kConfigurationStart, MemoryMap::kConfigurationLength),
                            configurationSum});
    return plan;
}
