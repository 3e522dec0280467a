#include "fuzz_promise.h"
#include "keypad_block.h"

// The input is what came as the keypad's 128-byte settings block. Whatever it holds, the block
// written from the settings it leaves has the marker and reads back as the same block: what
// Tarnel shows of a block it read is what it writes.

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray block = fuzzInput(data, size);
    static const KeypadSettings defaults;
    KeypadSettings settings = defaults;
    const KeypadBlock::Decoded decoded = KeypadBlock::decode(block, settings);
    require(decoded.markerOk == (!block.isEmpty() && quint8(block[0]) == KeypadBlock::kMarker));
    for (int n = 1; n <= KeypadSettings::kCodeCount; ++n) {
        const QString code = settings.code(n);
        require(code.size() <= KeypadSettings::kCodeMaxLength);
        for (QChar c : code)
            require(QStringLiteral("0123456789*#PRD").contains(c));
        require(KeypadBlock::decodeCode(KeypadBlock::encodeCode(code)) == code);
    }

    const QByteArray written = KeypadBlock::encode(settings);
    require(written.size() == KeypadBlock::kSize && quint8(written[0]) == KeypadBlock::kMarker);
    KeypadSettings reread = defaults;
    require(KeypadBlock::decode(written, reread).markerOk);
    require(KeypadBlock::encode(reread) == written);
    return 0;
}
