#pragma once

#include "firmware_image.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

// The frames of the intercom's serial bootloader, built and checked as values with no I/O.
// A request is a 10-byte header (0x55, command, count, two marker bytes, 32-bit address, all
// little-endian), followed by data for the write commands; every reply starts with the
// request's header and has a known length.
namespace Bootloader {

constexpr quint8 kSync = 0x55;
constexpr quint8 kMarkerLow = 0x55;
constexpr quint8 kMarkerHigh = 0xAA;
constexpr int kHeaderSize = 10;
// Everything below belongs to the bootloader itself.
constexpr quint32 kApplicationStart = 0x1000;

constexpr int kVersionReplyLength = 26;
constexpr int kStatusReplyLength = 11;
constexpr int kChecksumReplyLength = 12;

enum class Command : quint8 {
    Version = 0x00,
    Write = 0x02,
    Erase = 0x03,
    WriteConfiguration = 0x07,
    Checksum = 0x08,
    Restart = 0x09,
};

// Byte 10 of the write, erase, configuration and restart replies.
constexpr quint8 kStatusDone = 0x01;
constexpr quint8 kStatusWrongAddress = 0xFE;
constexpr quint8 kStatusUnsupported = 0xFF;

// How a reply is judged after its header.
enum class ReplyCheck { Status, HeaderOnly, ChecksumCompare };

// The processors the upload knows: byte 17 of the version reply is the family, byte 16 the part.
constexpr quint8 kCpuFamily = 0x74;

// The bootloader's checksum of a range: the 16-bit sum of its little-endian words, so even
// offsets count as they are and odd offsets times 256.
quint16 checksum(const quint8 *data, qsizetype length);
inline quint16 checksum(const QByteArray &bytes)
{
    return checksum(reinterpret_cast<const quint8 *>(bytes.constData()), bytes.size());
}

} // namespace Bootloader

// One request with the length of the reply it expects.
struct BootloaderRequest {
    QByteArray bytes;
    int replyLength = 0;
    // The checksum of the data a write request carries.
    quint16 dataChecksum = 0;

    Bootloader::Command command() const { return Bootloader::Command(quint8(bytes.at(1))); }
    quint32 address() const;

    static BootloaderRequest version();
    // The first `length` bytes of the page (at most the page).
    static BootloaderRequest write(const HexPage &page, int length);
    static BootloaderRequest erase(quint16 blockCount, quint32 address = Bootloader::kApplicationStart);
    // The first 10 bytes of the configuration page.
    static BootloaderRequest writeConfiguration(const HexPage &page);
    // The length is 24 bits; the request's byte 5 is 0.
    static BootloaderRequest checksum(quint32 start, quint32 length);
    static BootloaderRequest restart();
};

// 0 when the reply answers the request; otherwise the upgrade result code: 2 a header byte
// differs (bytes 4 and 5, which the intercom may change, excepted), 3/4/5 status 0xFF / 0xFE /
// anything but 0x01, 7 the checksum differs from `expectedChecksum`. Missing bytes count as
// differing.
int CheckBootloaderReply(const QByteArray &request, const QByteArray &reply, Bootloader::ReplyCheck kind,
                         quint16 expectedChecksum = 0);

// What the version reply says about the bootloader and the processor.
struct BootloaderInfo {
    QString version;          // major "." minor, in decimal
    quint16 cpuId = 0;
    QString memorySizeText;   // "64KB" or "128KB"
    MemoryMap map;
    quint16 eraseBlockSize = 0; // bytes
    quint16 writeBlockSize = 0; // bytes
    // Erase blocks from the application start to the end of program memory.
    quint16 eraseBlockCount = 0;
};

// Nothing when the reply names a processor that is not in the table (result code 1).
std::optional<BootloaderInfo> IdentifyBootloader(const QByteArray &versionReply);

// The page image is sent in 256-byte pages and the unwritten-page correction of the program
// checksum counts 128 words per write block: both hold only for a 256-byte write block. Any
// other block, or an erase block of 0, is refused before anything is erased: 0 or result 6.
constexpr quint16 kSupportedWriteBlockSize = HexPage::kSize;
int CheckBootloaderSupported(const BootloaderInfo &info);

// One write of the upload.
struct BootloaderWrite {
    enum class Area { Program, UserId, DeviceInformation, StartPage, Configuration };
    Area area = Area::Program;
    BootloaderRequest request;
};

// One checksum request of the verification and the value the intercom must answer.
struct BootloaderCheck {
    enum class Area { UserId, DeviceInformation, Program, Configuration };
    Area area = Area::Program;
    BootloaderRequest request;
    quint16 expected = 0;
};

// What the upload sends after the erase, in order: every page after the start page in list
// order (the configuration page held back), then the start page, then the configuration, then
// the checksum requests. The start page is the first page at or above the application start;
// pages below it belong to the bootloader and are never sent. It goes last of the code so that
// an interrupted upload leaves no application that could start.
struct BootloaderPlan {
    // 0, or 14 when the image has no page at the application start.
    int result = UpgradeResult::kSuccess;
    QList<BootloaderWrite> writes;
    QList<BootloaderCheck> checks;
    // Program pages written apart from the start page.
    int writtenProgramPages = 0;
    bool hasUserId = false;
    bool hasDeviceInformation = false;
    // Without a configuration page nothing is written to the configuration area and it is not
    // checked: the erase does not touch it, so the intercom keeps its configuration.
    bool hasConfiguration = false;
};

BootloaderPlan PlanBootloaderUpload(const HexPageList &pages, const BootloaderInfo &info);

// The program memory checksum the intercom computes over the application area once the pages
// are written: the sum of what was written, less 128 (a block of 0xFFFF words) for every write
// block the erase left blank, modulo 65536.
quint16 ExpectedProgramChecksum(quint16 writtenSum, int writtenProgramPages, const BootloaderInfo &info);
