#include "fuzz_promise.h"
#include "settings_file.h"

// The input is a settings file (*.TVS). A file the reader takes is applied to the settings; the
// settings written back out read again as the same settings, so nothing read is lost on save.

namespace {

const QString kPath = QStringLiteral("fuzz.TVS");

// Built once: a copy is cheaper than a new one.
const IntercomSettings &defaults()
{
    static const IntercomSettings settings;
    return settings;
}

QByteArray fileBytes(const IntercomSettings &settings)
{
    QByteArray bytes;
    for (const FixedRecord &record : settingsRecords(settings))
        bytes += encodeFixedRecord(record);
    return bytes;
}

// A list record holds a number the reader accepted; the list selects it, or nothing when the
// list has no such item.
void checkLists(const IntercomSettings &settings, const QList<FixedRecord> &records)
{
    const SettingsSchema &schema = settings.schema();
    for (int i = 0; i < records.size(); ++i) {
        if (schema.settings()[i].kind != SettingKind::List)
            continue;
        bool ok = false;
        const int number = trimRecordValue(records[i].value).toInt(&ok);
        require(ok);
        const bool inList = number >= 0 && number < settings.itemCount(i);
        require(settings.indexAt(i) == (inList ? number : -1));
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const QByteArray bytes = fuzzInput(data, size);
    const Result<QList<FixedRecord>> records = decodeSettingsRecords(bytes, kPath);
    if (!records) {
        require(records.error().contains(kPath));
        return 0;
    }
    const qsizetype count = records->size();
    require(count == SettingsFile::kWithoutCodeRelay || count == SettingsFile::kWithoutMute
            || count == SettingsFile::kRecords);
    for (const FixedRecord &record : *records)
        require(record.tag.size() <= FixedRecordLayout::kTagField && record.value.size() <= FixedRecordLayout::kValueField);

    IntercomSettings settings = defaults();
    applySettingsRecords(settings, *records);
    checkLists(settings, *records);

    const QByteArray saved = fileBytes(settings);
    require(saved.size() == qsizetype(SettingsFile::kRecords) * FixedRecordLayout::kSize);
    const Result<QList<FixedRecord>> again = decodeSettingsRecords(saved, kPath);
    require(again.ok() && again->size() == SettingsFile::kRecords);
    IntercomSettings reread = defaults();
    applySettingsRecords(reread, *again);
    require(reread == settings);
    require(fileBytes(reread) == saved);
    return 0;
}
