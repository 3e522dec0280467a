/*
 * Converts IntercomSettings to and from a file of fixed records, where a record's position alone
 * decides which setting it belongs to. Writing walks the schema and emits one record per
 * definition. Reading decodes the records, checks them as a whole and applies them only after that
 * check has passed, so an error leaves the settings as they were.
 */
#include "settings_file.h"

#include "comm_log.h"

namespace {

// Settings values survive byte for byte: one character per byte.
QByteArray valueBytes(const QString &text) { return text.toLatin1(); }
// Latin-1 pairs each byte value with the character of the same number, which makes this the exact
// inverse of valueBytes for characters up to U+00FF.
QString valueText(const QByteArray &bytes) { return QString::fromLatin1(bytes); }

Result<QList<FixedRecord>> checkSettingsRecords(const Result<QList<FixedRecord>> &records, const QString &path)
{
    using R = Result<QList<FixedRecord>>;
    if (!records)
        return R::failure(records.error());
    const int count = int(records->size());
    // Just these three lengths pass; a file cut off after record 330 is refused even if its
    // records are well formed.
    if (count != SettingsFile::kWithoutCodeRelay && count != SettingsFile::kWithoutMute && count != SettingsFile::kRecords) {
        return R::failure(QStringLiteral("Read error in %1: the file ends after record %2 of %3")
                              .arg(path).arg(count).arg(SettingsFile::kRecords));
    }
    const SettingsSchema &schema = SettingsSchema::instance();
    // List values need this check because applySettingsRecords converts them without one, and a
    // non-number would silently become index 0.
    for (int i = 0; i < count; ++i) {
        if (schema.settings()[i].kind != SettingKind::List)
            continue;
        bool ok = false;
        const QByteArray value = trimRecordValue(records->at(i).value);
        value.toInt(&ok);
        if (!ok) {
            return R::failure(QStringLiteral("Conversion error in %1: record %2 (%3) holds '%4', which is not a number")
                                  .arg(path).arg(i + 1).arg(schema.settings()[i].tag, valueText(value)));
        }
    }
    return records;
}

} // namespace

QList<FixedRecord> settingsRecords(const IntercomSettings &settings)
{
    QList<FixedRecord> records;
    const auto &defs = settings.schema().settings();
    records.reserve(defs.size());
    // Tags are written but not compared when applying, so the schema order is part of the file
    // format.
    for (int i = 0; i < defs.size(); ++i)
        records.append({defs[i].tag.toLatin1(), valueBytes(settings.valueText(i))});
    return records;
}

Status WriteSettingsFile(const IntercomSettings &settings, const QString &path, CommLog *log)
{
    if (log)
        log->LogLine(QStringLiteral("Write file: ") + path);
    return writeFixedRecordFile(path, settingsRecords(settings));
}

Result<QList<FixedRecord>> readSettingsRecords(const QString &path)
{
    return checkSettingsRecords(readFixedRecordFile(path, SettingsFile::kRecords), path);
}

Result<QList<FixedRecord>> decodeSettingsRecords(const QByteArray &bytes, const QString &path)
{
    return checkSettingsRecords(decodeFixedRecordFile(bytes, SettingsFile::kRecords, path), path);
}

void applySettingsRecords(IntercomSettings &settings, const QList<FixedRecord> &records)
{
    const auto &defs = settings.schema().settings();
    // Settings beyond the end of a shorter file keep their current values: with 328 records the
    // code relay and mute settings stay untouched.
    for (int i = 0; i < records.size() && i < defs.size(); ++i) {
        const SettingDef &d = defs[i];
        const QString value = valueText(trimRecordValue(records[i].value));
        switch (d.kind) {
        case SettingKind::Choice:
            for (int m = 0; m < d.members.size(); ++m) {
                // The texts are compared, not numbers, so "01", an empty value or a position past
                // the last member leaves the choice unchanged.
                if (value == QString::number(m))
                    settings.setIndexAt(i, m);
            }
            break;
        case SettingKind::Flag:
            // The code relay switch keeps its state on anything but "0" or "1".
            if (d.name == QLatin1String("CheckBox13")) {
                if (value == QLatin1String("0") || value == QLatin1String("1"))
                    settings.setIndexAt(i, value.toInt());
            } else {
                settings.setIndexAt(i, value == QLatin1String("1") ? 1 : 0);
            }
            break;
        case SettingKind::List:
            settings.setIndexAt(i, value.toInt());
            break;
        case SettingKind::Text:
            settings.setTextAt(i, value);
            break;
        }
    }
}

Status ReadSettingsFile(IntercomSettings &settings, const QString &path, CommLog *log)
{
    if (log)
        log->LogLine(QStringLiteral("Read file: ") + path);
    auto records = readSettingsRecords(path);
    if (!records)
        return Status::failure(records.error());
    applySettingsRecords(settings, *records);
    return {};
}

bool IsSettingsFileName(const QString &path)
{
    // The length counts the whole path with its folder: "abc.tvs" has 7 characters and is refused.
    if (path.size() <= 7)
        return false;
    const int dot = path.lastIndexOf(u'.');
    if (dot < 0)
        return false;
    return path.mid(dot + 1).trimmed().toUpper() == QLatin1String("TVS");
}
