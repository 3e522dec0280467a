#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <array>

// What the HEX loader hands to the two upload methods. Value types, no I/O.

// The target's memory areas, as the bootloader's processor identification sets them.
struct MemoryMap {
    static constexpr quint32 kProgramSize64K = 0x10000;
    static constexpr quint32 kProgramSize128K = 0x20000;
    static constexpr quint32 kUserIdStart = 0x200000;
    static constexpr quint32 kUserIdLength = 64;
    static constexpr quint32 kDeviceInfoStart = 0x2C0000;
    static constexpr quint32 kDeviceInfoLength = 256;
    static constexpr quint32 kConfigurationStart = 0x300000;
    static constexpr quint32 kConfigurationLength = 10;

    quint32 programSize = kProgramSize128K;

    bool accepts(quint32 address) const
    {
        const auto in = [address](quint32 start, quint32 length) { return address >= start && address < start + length; };
        return address < programSize || in(kUserIdStart, kUserIdLength) || in(kDeviceInfoStart, kDeviceInfoLength)
            || in(kConfigurationStart, kConfigurationLength);
    }
};

// One 256-byte page of target memory; bytes no HEX record wrote stay 0xFF.
struct HexPage {
    static constexpr int kSize = 256;
    quint32 address = 0; // low 8 bits 0
    std::array<quint8, kSize> data;
    HexPage() { data.fill(0xFF); }
};

// In order of first appearance in the file, not address order; a page left and returned to
// appears twice.
using HexPageList = QList<HexPage>;

// The character-handshake upload's packets: each exactly 10 bytes (word address low, high, then
// 4 program words); the last one sent is the terminating packet when the image reached it.
using HexPacketList = QList<QByteArray>;

// Result codes of an upgrade, one numbering for the loader and both upload methods; code c shows
// the text of Message key 66 + c, and 100 + c means c persisted through three attempts.
namespace UpgradeResult {
constexpr int kSuccess = 0;
constexpr int kWrongCpu = 1;
constexpr int kNotConfirmed = 2;
constexpr int kUnsupportedCommand = 3;
constexpr int kWrongAddress = 4;
constexpr int kUnknownAnswer = 5;
constexpr int kUnsupportedVersion = 6;
constexpr int kDeviceChecksum = 7;
constexpr int kTimeOut = 8;
constexpr int kUnableToRead = 9;
constexpr int kUnknownError = 10;
constexpr int kWrongAddressInHex = 11;
constexpr int kBadChecksumInHex = 12;
constexpr int kUnexpectedEndOfHex = 13;
constexpr int kMissingFirstPage = 14;
constexpr int kTooManyErrors = 100;
constexpr int kMessageKeyBase = 66;
}
