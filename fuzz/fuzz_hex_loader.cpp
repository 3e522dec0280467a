/*
 * Runs an image through the page parser for two program sizes and through the packet builder, then
 * holds the results against each other. A failed build must be empty and carry an expected code; a
 * successful one goes on to its validator, which may refuse it only for listed reasons. The file
 * reader's line endings are checked before its image takes the same path.
 */
#include "fuzz_promise.h"
#include "hex_loader.h"

// The input is both a HEX file's contents and image text as it stands.

namespace {

using namespace UpgradeResult;

bool isRecordDamage(int code)
{
    return code == kBadChecksumInHex || code == kUnexpectedEndOfHex || code == kInvalidCharacterInHex
        || code == kDamagedRecordInHex;
}

void checkFileImage(const HexImage &image)
{
    require(image.lineCount == image.text.count("\r\n"));
    // With as many of each character as there are pairs, neither can stand alone: "a\r\nb\n" has
    // one pair but two '\n' and fails.
    require(image.text.count('\r') == image.lineCount && image.text.count('\n') == image.lineCount);
}

void checkPages(const HexPageBuild &built, const MemoryMap &map)
{
    if (built.code != kSuccess) {
        require(built.pages.isEmpty());
        require(built.code == kWrongAddressInHex || isRecordDamage(built.code));
        return;
    }
    require(!built.pages.isEmpty());
    // Pages start on 256-byte boundaries, so 0x1200 passes and 0x1280 does not.
    for (const HexPage &page : built.pages)
        require((page.address & 0xFF) == 0 && map.accepts(page.address));
    const int verdict = ValidateForBootloader(built.pages, map);
    require(verdict == kSuccess || verdict == kMissingFirstPage || verdict == kMissingConfiguration
            || verdict == kCodeInBootloaderArea || verdict == kPageWrittenTwice);
}

bool samePages(const HexPageList &a, const HexPageList &b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (a[i].address != b[i].address || a[i].data != b[i].data)
            return false;
    }
    return true;
}

void checkPackets(const HexPacketBuild &built)
{
    if (built.code != kSuccess) {
        require(built.packets.isEmpty() && !built.terminated);
        return;
    }
    require(built.lastPacketIndex() <= HexPackets::kSlots);
    // The emptiness test must come before back(); a successful build without packets has to report
    // terminated as false.
    require(built.terminated == (!built.packets.isEmpty() && built.packets.back() == HexPackets::terminatingPacket()));
    const int verdict = ValidateForHandshake(built.packets);
    require(verdict == kSuccess || verdict == kMissingFirstPage);
}

void checkImage(const HexImage &image)
{
    MemoryMap small;
    small.programSize = MemoryMap::kProgramSize64K;
    const MemoryMap large;

    // Starting at -1 tells a total that was never reported from a reported 0.
    int total = -1;
    int steps = 0;
    const HexProgress progress{[&](int t) { total = t; }, [&] { ++steps; }};
    const HexPageBuild pages64 = ParseHexPages(image, small, progress);
    require(total == image.lineCount && steps <= image.text.count(':'));
    checkPages(pages64, small);
    const HexPageBuild pages128 = ParseHexPages(image, large);
    checkPages(pages128, large);
    // The larger part accepts every address the smaller one does.
    if (pages64.code == kSuccess)
        require(pages128.code == kSuccess && samePages(pages64.pages, pages128.pages));

    const HexPacketBuild packets = BuildHexPackets(image);
    checkPackets(packets);
    // Both converters read the same records, so a damaged image is refused by both.
    if (isRecordDamage(pages128.code))
        require(packets.code != kSuccess);
    // Only record damage is ruled out here; sound records may still fail to become packets for
    // another reason.
    if (pages128.code == kSuccess)
        require(!isRecordDamage(packets.code));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzzInput(data, size);
    checkImage(HexImage::fromText(bytes));
    const HexImage fromFile = HexImage::fromFileBytes(bytes);
    checkFileImage(fromFile);
    // Text that file loading left unchanged has already been through checkImage above.
    if (fromFile.text != bytes)
        checkImage(fromFile);
    return 0;
}
