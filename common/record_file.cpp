/*
 * Converts between lists of tag and value pairs and the flat bytes of a settings file. Reading
 * takes at most the asked number of records from disk, cuts the bytes into 50-byte slices and
 * decodes each slice; the first error ends the read with a message that names the path. Writing
 * encodes record by record into a temporary file that replaces the target only on commit.
 */
#include "record_file.h"

#include <QFile>
#include <QSaveFile>

using namespace FixedRecordLayout;

QByteArray trimRecordValue(const QByteArray &value)
{
    // Compared unsigned: where char is signed, 0xA0 would be negative and count as blank.
    const auto blank = [](char c) { return quint8(c) <= quint8(' '); };
    qsizetype begin = 0;
    qsizetype end = value.size();
    while (begin < end && blank(value[begin]))
        ++begin;
    while (end > begin && blank(value[end - 1]))
        --end;
    return value.mid(begin, end - begin);
}

QByteArray encodeFixedRecord(const FixedRecord &record)
{
    QByteArray bytes(kSize, '\0');
    // The cut applies to tag and separator together, so a tag of up to 14 bytes keeps both
    // separator characters.
    const QByteArray tag = (record.tag + ": ").left(kTagField);
    bytes[0] = char(tag.size());
    std::copy(tag.begin(), tag.end(), bytes.begin() + 1);

    const QByteArray value = record.value.left(kValueField);
    bytes[kValueOffset] = char(value.size());
    // The original writer left blanks behind the value and a zero in the last byte.
    std::fill(bytes.begin() + kValueOffset + 1, bytes.begin() + kSize - 1, ' ');
    // Must follow the fill, which would wipe the value. "abc" gives length 3 in byte 17, text in
    // 18 to 20, blanks up to 48 and zero in 49; a full 32-byte value runs through byte 49 and
    // replaces that zero.
    std::copy(value.begin(), value.end(), bytes.begin() + kValueOffset + 1);
    return bytes;
}

Result<FixedRecord> decodeFixedRecord(const QByteArray &bytes)
{
    if (bytes.size() != kSize)
        return Result<FixedRecord>::failure(QStringLiteral("record is cut short"));
    // Read unsigned, so a length byte above 127 fails the limits below instead of passing as a
    // negative number.
    const int tagLength = quint8(bytes[0]);
    const int valueLength = quint8(bytes[kValueOffset]);
    if (tagLength > kTagField)
        return Result<FixedRecord>::failure(QStringLiteral("tag length %1 is over %2").arg(tagLength).arg(kTagField));
    if (valueLength > kValueField)
        return Result<FixedRecord>::failure(QStringLiteral("value length %1 is over %2").arg(valueLength).arg(kValueField));
    FixedRecord record;
    record.tag = bytes.mid(1, tagLength);
    if (record.tag.endsWith(": "))
        record.tag.chop(2);
    record.value = bytes.mid(kValueOffset + 1, valueLength);
    return record;
}

Result<QList<FixedRecord>> readFixedRecordFile(const QString &path, int maxRecords)
{
    using R = Result<QList<FixedRecord>>;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return R::failure(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    const QByteArray data = file.read(qint64(maxRecords) * kSize);
    if (file.error() != QFileDevice::NoError)
        return R::failure(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return decodeFixedRecordFile(data, maxRecords, path);
}

Result<QList<FixedRecord>> decodeFixedRecordFile(const QByteArray &bytes, int maxRecords, const QString &path)
{
    using R = Result<QList<FixedRecord>>;
    const QByteArray data = bytes.left(qsizetype(maxRecords) * kSize);
    const int whole = int(data.size() / kSize);
    // With a limit of 10, 120 bytes hold 2 whole records and 20 spare bytes, so the message names
    // record 3. An empty file gives an empty list.
    if (whole < maxRecords && data.size() % kSize != 0)
        return R::failure(QStringLiteral("Read error in %1: the file ends inside record %2").arg(path).arg(whole + 1));

    QList<FixedRecord> records;
    records.reserve(whole);
    for (int i = 0; i < whole; ++i) {
        auto record = decodeFixedRecord(data.mid(qsizetype(i) * kSize, kSize));
        if (!record)
            return R::failure(QStringLiteral("Read error in %1: record %2 is damaged (%3)").arg(path).arg(i + 1).arg(record.error()));
        records.append(record.value());
    }
    return records;
}

Status writeFixedRecordFile(const QString &path, const QList<FixedRecord> &records)
{
    QSaveFile file(path);
    // Unbuffered, so that a write the disk refuses fails at once: commit() does not see an
    // error in the flush of a buffered write and would rename a cut file over the target.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Status::failure(QStringLiteral("Cannot create %1: %2").arg(path, file.errorString()));
    for (const FixedRecord &record : records) {
        // Leaving before the commit makes QSaveFile drop its temporary file, so the old target
        // stays.
        if (file.write(encodeFixedRecord(record)) != kSize)
            return Status::failure(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    }
    if (!file.commit())
        return Status::failure(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    return {};
}
