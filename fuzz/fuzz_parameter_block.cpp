#include "fuzz_promise.h"
#include "parameter_codec.h"

// The input is what came as the intercom's parameter block. A block of the wrong length or
// without its marker changes no setting. A block taken is applied; the block then written from
// the settings, read back and written again, is the same block: what the program shows of a
// block it read is what it writes. The log never shows the service password.

namespace {

QByteArray writtenBlock(const IntercomSettings &settings, const QByteArray &lastBlock)
{
    ParameterSlots positions{};
    for (int k = 0; k < ParameterBlock::kSize; ++k)
        positions[k] = quint8(lastBlock[k]);
    BuildParameterBlock(settings, true, QStringLiteral("261"), positions);
    require(positions[ParameterBlock::kSize - 1] == 0);
    QByteArray block = blockBytesToSend(positions);
    block += '\0';
    return block;
}

bool hasDash(const IntercomSettings &settings)
{
    for (int i = 0; i < settings.schema().count(); ++i) {
        if (settings.textAt(i).contains(u'-'))
            return true;
    }
    return false;
}

void checkLog(const QByteArray &block)
{
    const QStringList lines = ParameterBlockLogLines(block);
    if (block.size() != ParameterBlock::kSize) {
        require(lines.size() == 1);
        return;
    }
    require(lines.size() == ParameterBlock::kSize);
    for (int position = 7; position <= 10; ++position)
        require(lines[position - 1] == QStringLiteral("Par.%1 : *").arg(position));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray block = fuzzInput(data, size);
    checkLog(block);

    static const IntercomSettings before;
    IntercomSettings settings = before;
    const BlockError error = DecodeParameterBlock(block, settings);
    if (block.size() != ParameterBlock::kSize) {
        require(error == BlockError::Length && settings == before);
        return 0;
    }
    if (quint8(block[ParameterBlock::kMarkerPosition - 1]) != ParameterBlock::kMarker) {
        require(error == BlockError::Marker && settings == before);
        return 0;
    }
    require(error == BlockError::None);

    const QByteArray written = writtenBlock(settings, block);
    require(quint8(written[ParameterBlock::kMarkerPosition - 1]) == ParameterBlock::kMarker);
    IntercomSettings reread = before;
    require(DecodeParameterBlock(written, reread) == BlockError::None);
    // Digit code 16 reads as "-", which is never written: the builder leaves its position as
    // it was, so such a code may change from one round to the next.
    if (!hasDash(settings))
        require(writtenBlock(reread, written) == written);
    return 0;
}
