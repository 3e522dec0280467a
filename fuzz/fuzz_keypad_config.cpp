#include "fuzz_promise.h"
#include "ini_promise.h"
#include "keypad_config.h"

// The input is Tarnel's Tarnel.ini. The choices read from it, written back into it, read again
// as the same choices; the write keeps every other line, and writing again changes nothing.

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const IniFile ini = IniFile::fromBytes(fuzzInput(data, size));
    const KeypadConfig read = keypadConfigFrom(ini);
    const int colour = keypadColourIndex(read.color);
    require(colour >= 1 && colour <= int(keypadColours().size()));

    IniFile written = ini;
    storeKeypadConfig(written, read);
    require(keepsLinesOtherThanKeys(ini, written));
    const KeypadConfig reread = keypadConfigFrom(IniFile::fromBytes(written.toBytes()));
    for (const auto &[before, after] : {std::pair{read.lang, reread.lang}, std::pair{read.color, reread.color},
                                        std::pair{read.port, reread.port}}) {
        if (survivesRewrite(before))
            require(after == before);
    }
    if (survivesRewrite(read.port))
        require(reread.usesUsb() == read.usesUsb());

    IniFile again = written;
    storeKeypadConfig(again, read);
    require(again.toBytes() == written.toBytes());
    return 0;
}
