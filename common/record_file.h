#pragma once

#include "result.h"

#include <QByteArray>
#include <QList>
#include <QString>

// Settings files of both programs are flat sequences of 50-byte records: a length-prefixed tag
// of at most 16 characters and a length-prefixed value of at most 32 characters.
struct FixedRecord {
    QByteArray tag;   // without the ": " that the file adds
    QByteArray value;
};

namespace FixedRecordLayout {
constexpr int kSize = 50;
constexpr int kTagField = 16;
constexpr int kValueOffset = 17;
constexpr int kValueField = 32;
}

QByteArray encodeFixedRecord(const FixedRecord &record);

// A value as the settings files' readers take it: without the bytes up to and including the
// space (0x00-0x20) at either end. Every other byte stays, 0xA0 (a no-break space) too.
QByteArray trimRecordValue(const QByteArray &value);

// The value of one record; fails when the record is not well formed.
Result<FixedRecord> decodeFixedRecord(const QByteArray &bytes);

// Reads every whole record, at most `maxRecords`. Fails when the file cannot be read, when a
// record is damaged, or when the file ends inside a record before `maxRecords`.
Result<QList<FixedRecord>> readFixedRecordFile(const QString &path, int maxRecords);
// The same for the bytes of a file; `path` names it in the messages. Bytes past `maxRecords`
// records are not looked at, as the file reader does not read them.
Result<QList<FixedRecord>> decodeFixedRecordFile(const QByteArray &bytes, int maxRecords, const QString &path);

// Writes the records to a temporary file beside `path` and renames it over `path`, so a failed
// write never destroys the previous file.
Status writeFixedRecordFile(const QString &path, const QList<FixedRecord> &records);
