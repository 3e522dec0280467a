#pragma once

#include "keypad_settings.h"
#include "result.h"

#include <QByteArray>
#include <QList>
#include <QString>

// The keypad settings file (*.KDI): 33 records of 50 bytes, the record layout of the intercom
// settings file, no header and no trailer.
namespace KdiFile {

constexpr int kRecordCount = 33;
constexpr int kFileSize = 1650;
constexpr const char *kExtension = "KDI";

// One record as stored: the key as written ("CB01: ", "CoB4:") and the value text.
struct Record {
    QByteArray key;
    QByteArray value;

    // The key without its trailing colon and blanks ("CB01", "CoB4").
    QString tag() const;
};

// The 33 records of the settings, in file order.
QList<Record> records(const KeypadSettings &settings);
// 1650 bytes, byte for byte as the original program wrote them.
QByteArray encode(const KeypadSettings &settings);

// The records of a file, checked: it has all 33 records, every record is well formed, and each
// list record holds an integer. Nothing is applied; the error says what is wrong and where.
Result<QList<Record>> readRecords(const QString &path);
// The same for the bytes of a file; `path` names it in the messages. Bytes past the 33 records
// are not looked at, as the file reader does not read them.
Result<QList<Record>> decodeRecords(const QByteArray &bytes, const QString &path);

// Applies checked records: the keys are not compared, only the record order counts. List
// indices outside their list select nothing; record 13 other than "0"/"1" leaves CheckBox5.
void apply(const QList<Record> &records, KeypadSettings &settings);

// Reads the file into the settings; a file that is damaged changes nothing and says why.
Status read(const QString &path, KeypadSettings &settings);
// Writes atomically: a temporary file beside `path` renamed over it.
Status write(const QString &path, const KeypadSettings &settings);

// The acceptance rule of Open and of a file named on the command line: longer than seven
// characters and the extension (after the last ".", trimmed, any case) "KDI".
bool isLongEnough(const QString &path);
bool hasKdiExtension(const QString &path);

} // namespace KdiFile
