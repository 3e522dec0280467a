#pragma once

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

// Beyond the sanitizers' findings, a broken promise of a reader aborts, so that libFuzzer keeps
// the input as a crash.
inline void require(bool promise)
{
    if (!promise)
        std::abort();
}

// The input without a copy, so that AddressSanitizer sees a read past its end.
inline QByteArray fuzzInput(const std::uint8_t *data, std::size_t size)
{
    return QByteArray::fromRawData(reinterpret_cast<const char *>(data), qsizetype(size));
}
