#pragma once

#include "firmware_image.h"
#include "text_key.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <optional>

// Intel HEX firmware files: loading, the page image of the bootloader upload, the packet list of
// the character-handshake upload, and the checks that refuse an image before a byte is sent.
// Value types; the only I/O is LoadHexFile reading its file.

// Image refusals beyond the original numbering. Codes 15-23 stay unused so that code c keeps
// showing the text of Message key 66 + c.
namespace UpgradeResult {
constexpr int kInvalidCharacterInHex = 24; // a record holds a character that is no hex digit
constexpr int kDamagedRecordInHex = 25;    // digits do not match the byte count, or a malformed address record
constexpr int kTooManyPackets = 26;        // the handshake image needs more packets than the intercom takes
constexpr int kMissingConfiguration = 27;  // no page at the configuration area
constexpr int kCodeInBootloaderArea = 28;  // a page below the application start comes after the start page
constexpr int kPageWrittenTwice = 29;      // a page that would be written appears twice
constexpr int kHexOutOfOrder = 30;         // handshake code follows the end of the handshake area
}

// The text shown for a result code of the upgrade (one numbering for loader and uploads).
inline TextKey UpgradeResultText(int code)
{
    return {"Message", UpgradeResult::kMessageKeyBase + code};
}

// The retained lines of a HEX file, each followed by CR LF: what the window shows is what the
// converters read.
struct HexImage {
    QByteArray text;
    int lineCount = 0;

    // The image text of a HEX file's contents: lines split at CR LF, LF or CR, the lines from
    // HexFile::kSkipFromLine up to HexFile::kSkipUntilLine (either case of their digits)
    // dropped, the rest ended with CR LF.
    static HexImage fromFileBytes(const QByteArray &bytes);
    // Any text taken as image text as it stands; lines are counted by their line feeds, a last
    // line without one included.
    static HexImage fromText(const QByteArray &text);
};

namespace HexFile {
// The records between these two lines belong to the intercom's own loader and are never sent.
inline constexpr char kSkipFromLine[] = ":103C400088018C018E018D012400900122008C01DD";
inline constexpr char kSkipUntilLine[] = ":020000040001F9";
// A full image of a 128 KB part with every area is far below this; anything larger is no firmware.
constexpr qint64 kMaxFileSize = 16 * 1024 * 1024;
constexpr int kMinPathLength = 8;
inline constexpr TextKey kFileErrorText{"Message", 27};
}

// The name test of the file chooser: at least 8 characters of full path, extension "HEX" in any case.
bool IsHexFileName(const QString &path);

// Reads the file into image text (HexImage::fromFileBytes). Nothing when the name fails IsHexFileName or the file cannot be read; the caller shows
// HexFile::kFileErrorText and keeps its previous image.
std::optional<HexImage> LoadHexFile(const QString &path);

// Told the image's line count with position 0 first, then one step per record start found.
struct HexProgress {
    std::function<void(int total)> begin;
    std::function<void()> step;
};

struct HexPageBuild {
    int code = UpgradeResult::kSuccess;
    HexPageList pages; // empty unless code is 0
    int pageCount() const { return int(pages.size()); }
};

// The page image for the bootloader upload: 0, or 11 (address in no area of the map), 12 (bad
// checksum), 13 (no end-of-file record), 24 or 25 (damaged record).
HexPageBuild ParseHexPages(const HexImage &image, const MemoryMap &map, const HexProgress &progress = {});

namespace HexPackets {
constexpr int kSlots = 2100;
constexpr int kPacketSize = 10;
constexpr int kWordsPerPacket = 4;
// The intercom's handshake loader keeps the first four program words and everything from word
// address 0x1E00 (byte 0x3C00) up; the image ends at the first code there.
constexpr quint32 kFirstWord = 4;
constexpr quint32 kEndWord = 0x1E00;
// Only the low 64 KB of program memory travels by handshake.
constexpr quint32 kAreaEnd = 0x10000;
QByteArray terminatingPacket(); // "U" and nine 0xFF
}

struct HexPacketBuild {
    int code = UpgradeResult::kSuccess;
    HexPacketList packets; // empty unless code is 0; slot k is packets[k - 1]
    bool terminated = false; // the last packet is the terminating packet
    int lastPacketIndex() const { return int(packets.size()); }
};

// The packet list for the character-handshake upload: 0, or 11 (code at an odd byte address),
// 12, 13, 24, 25 as ParseHexPages, 26 (more than 2100 packets), 30 (handshake code after the end
// of the handshake area).
HexPacketBuild BuildHexPackets(const HexImage &image);

namespace BootloaderImage {
// Everything below belongs to the bootloader itself.
constexpr quint32 kApplicationStart = 0x1000;
}

// Decides, before anything reaches the intercom, whether the bootloader upload of these pages can
// succeed, following its order: the start page 0x1000 first among the pages at or above it,
// every other page written before it, the configuration page written last.
// 0, or 11 (a page in no area of the map), 14 (no start page), 28, 29, 27 (no configuration page).
int ValidateForBootloader(const HexPageList &pages, const MemoryMap &map);

// The same for the handshake upload: 0, or 26 (more than 2100 packets), 14 (no program packet),
// 25 (a packet not of 10 bytes), 11 (a packet outside the handshake area), 30 (a packet after
// the terminating packet).
int ValidateForHandshake(const HexPacketList &packets);
