#include "fuzz_promise.h"
#include "keypad_block.h"

// The input is what came as the keypad's identification reply: four pairs of a tag and a value.
// Bytes past the eighth are never examined; the version is the value of the last "V" pair and
// shows as its digits with a point after the first.

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray reply = fuzzInput(data, size);
    const KeypadIdentification id = KeypadIdentification::decode(reply);

    std::optional<int> version;
    bool keypad = false;
    for (int pair = 0; pair < KeypadIdentification::kSize / 2 && 2 * pair + 1 < reply.size(); ++pair) {
        if (reply[2 * pair] == 'V')
            version = quint8(reply[2 * pair + 1]);
        keypad = keypad || reply[2 * pair] == 'X';
    }
    require(id.version == version && id.keypad == keypad);
    if (id.version) {
        const QString digits = QString::number(*id.version);
        require(keypadFirmwareText(*id.version) == digits.left(1) + u'.' + digits.mid(1));
    }
    return 0;
}
