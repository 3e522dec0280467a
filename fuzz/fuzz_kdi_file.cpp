#include "fuzz_promise.h"
#include "kdi_file.h"

// The input is a keypad settings file (*.KDI). A file the reader takes is applied to the
// settings; the file written from them reads again as the same settings, so nothing read is
// lost on save.

namespace {

const QString kPath = QStringLiteral("fuzz.KDI");

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzzInput(data, size);
    const Result<QList<KdiFile::Record>> records = KdiFile::decodeRecords(bytes, kPath);
    if (!records) {
        require(records.error().contains(kPath));
        return 0;
    }
    require(records->size() == KdiFile::kRecordCount);

    static const KeypadSettings defaults;
    KeypadSettings settings = defaults;
    KdiFile::apply(*records, settings);

    const QByteArray saved = KdiFile::encode(settings);
    require(saved.size() == KdiFile::kFileSize);
    const Result<QList<KdiFile::Record>> again = KdiFile::decodeRecords(saved, kPath);
    require(again.ok());
    KeypadSettings reread = defaults;
    KdiFile::apply(*again, reread);
    require(reread.sameValues(settings));
    require(KdiFile::encode(reread) == saved);
    // The keys are written as the original program wrote them, whatever the file held.
    const QList<KdiFile::Record> written = KdiFile::records(settings);
    for (int i = 0; i < KdiFile::kRecordCount; ++i)
        require(again->at(i).key == written.at(i).key);
    return 0;
}
