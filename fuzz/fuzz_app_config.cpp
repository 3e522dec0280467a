#include "app_config.h"
#include "fuzz_promise.h"
#include "ini_promise.h"

// The input is VorixSet's Config.ini. The choices read from it, written back into it, read
// again as the same choices; the write keeps every other line, and writing again changes nothing.

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const IniFile ini = IniFile::fromBytes(fuzzInput(data, size));
    const AppConfig read = appConfigFrom(ini);

    IniFile written = ini;
    storeAppConfig(written, read);
    require(keepsLinesOtherThanKeys(ini, written));
    const AppConfig reread = appConfigFrom(IniFile::fromBytes(written.toBytes()));
    require(reread.usb == read.usb && reread.com == read.com && reread.logFile == read.logFile
            && reread.intercom == read.intercom);
    for (const auto &[before, after] : {std::pair{read.comPortName, reread.comPortName}, std::pair{read.lang, reread.lang},
                                        std::pair{read.firmwarePath, reread.firmwarePath}}) {
        if (survivesRewrite(before))
            require(after == before);
    }
    require(reread.logOn() == read.logOn());

    IniFile again = written;
    storeAppConfig(again, read);
    require(again.toBytes() == written.toBytes());
    return 0;
}
