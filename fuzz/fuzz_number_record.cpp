#include "fuzz_promise.h"
#include "digit_code.h"
#include "number_codec.h"

// The input is what came as a telephone-number record. Only a whole record for a record number
// changes a setting; the number read, written back and read again, is the same number.

namespace {

QByteArray recordBytes(const NumberSlots &buffer)
{
    QByteArray bytes;
    for (int v : buffer) {
        require(v >= 0 && v <= 0xFF);
        bytes += char(v);
    }
    return bytes;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray record = fuzzInput(data, size);
    const QString number = DecodeNumberRecord(record);
    require(number.size() <= record.size());
    for (QChar c : number)
        require(QStringLiteral("0123456789*#PRD-").contains(c));

    static const IntercomSettings before;
    for (const int n : {1, 99, 100, 101, 199, 200}) {
        IntercomSettings settings = before;
        const bool taken = DecodeNumberRecord(record, n, settings);
        const QString control = numberControlForRecord(n);
        require(taken == (record.size() == kNumberRecordSize && !control.isEmpty()));
        if (!taken) {
            require(settings == before);
            continue;
        }
        require(settings.text(control) == number);

        NumberSlots buffer{};
        for (int k = 0; k < kNumberRecordSize; ++k)
            buffer[k] = quint8(record[k]);
        BuildNumberRecord(settings, n, buffer);
        const QByteArray written = recordBytes(buffer);
        for (int k = int(number.size()); k < kNumberRecordSize; ++k)
            require(quint8(written[k]) == DigitCode::kEmpty);
        // Digit code 16 reads as "-", which is never written: the builder leaves its position
        // as it was, so such a number may change from one round to the next.
        if (number.contains(u'-'))
            continue;
        require(DecodeNumberRecord(written) == number);
        IntercomSettings reread = before;
        require(DecodeNumberRecord(written, n, reread) && reread == settings);
    }
    return 0;
}
