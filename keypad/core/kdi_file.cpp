/*
 * Converts keypad settings to and from a file of fixed-size records: 13 settings, then the codes.
 * A record's position decides which control it belongs to; its key is written but not used to find
 * the control on reading. Writing goes from records() through encode() to a QSaveFile. Reading
 * goes through readRecords() and decodeRecords() to apply(), and read() changes the settings only
 * after the whole file has been accepted.
 */
#include "kdi_file.h"

#include "record_file.h"

#include <QFile>
#include <QSaveFile>

#include <array>

namespace KdiFile {

namespace {

using namespace FixedRecordLayout;

// Flag and SwitchFlag are both written as 1 or 0, and List as its index. They differ on reading: a
// Flag is off for anything but 1, while a SwitchFlag keeps its present setting when the value is
// neither 0 nor 1.
enum class Kind { Flag, List, SwitchFlag };
// Row i of the table describes record i + 1, so reordering or inserting rows changes the file
// format.
struct Row {
    const char *key;
    Kind kind;
    const char *control;
};

// Keys of six characters end in a blank, keys of five in the colon, as the original wrote them.
const std::array<Row, 13> kSettingRows = {{
    {"CB01: ", Kind::Flag, "CheckBox1"},
    {"CB02: ", Kind::Flag, "CheckBox2"},
    {"CB03: ", Kind::Flag, "CheckBox3"},
    {"CB04: ", Kind::Flag, "CheckBox4"},
    {"CoB1: ", Kind::List, "ComboBox1"},
    {"CoB4:", Kind::List, "ComboBox4"},
    {"CoB5:", Kind::List, "ComboBox5"},
    {"CoB2:", Kind::List, "ComboBox2"},
    {"CoB6:", Kind::List, "ComboBox6"},
    {"CoB3:", Kind::List, "ComboBox3"},
    {"CoB7:", Kind::List, "ComboBox7"},
    {"CoB8:", Kind::List, "ComboBox8"},
    {"RB01: ", Kind::SwitchFlag, "CheckBox5"},
}};
// Records 14–33 hold the codes Edit1–Edit20.
constexpr int kFirstCodeRecord = int(kSettingRows.size()) + 1;

QByteArray codeKey(int number)
{
    return QByteArrayLiteral("ED") + QByteArray::number(number).rightJustified(2, '0') + ':';
}

// Key and value are each stored as a length byte followed by the characters. For the key "CoB4:"
// byte 0 is 5 and bytes 1 to 5 hold the key. Text beyond a field's size is cut before its length
// is taken, so the two agree.
QByteArray encodeRecord(const Record &r)
{
    QByteArray bytes(kSize, '\0');
    const QByteArray key = r.key.left(kTagField);
    bytes[0] = char(key.size());
    std::copy(key.begin(), key.end(), bytes.begin() + 1);
    // The original reused one key buffer: a five-character key keeps the blank that the
    // six-character key before it left behind.
    if (key.size() == 5)
        bytes[6] = ' ';
    const QByteArray value = r.value.left(kValueField);
    bytes[kValueOffset] = char(value.size());
    // Blanks go in first and the value over them; the record's last byte stays zero.
    std::fill(bytes.begin() + kValueOffset + 1, bytes.begin() + kSize - 1, ' ');
    std::copy(value.begin(), value.end(), bytes.begin() + kValueOffset + 1);
    return bytes;
}

QString valueText(const QByteArray &value)
{
    return QString::fromLatin1(trimRecordValue(value));
}

} // namespace

QString Record::tag() const
{
    QByteArray t = key;
    // "CB01: " loses its blank, then its colon, and gives "CB01". The cast keeps bytes above 127
    // from counting as negative and being stripped.
    while (!t.isEmpty() && (t.back() == ':' || quint8(t.back()) <= quint8(' ')))
        t.chop(1);
    return QString::fromLatin1(t);
}

QList<Record> records(const KeypadSettings &settings)
{
    QList<Record> out;
    for (const Row &row : kSettingRows) {
        const QString name = QLatin1String(row.control);
        QByteArray value;
        if (row.kind == Kind::List)
            value = QByteArray::number(settings.listIndex(name));
        else
            value = settings.flag(name) ? "1" : "0";
        out.append({row.key, value});
    }
    for (int n = 1; n <= KeypadSettings::kCodeCount; ++n)
        out.append({codeKey(n), settings.code(n).toLatin1()});
    return out;
}

QByteArray encode(const KeypadSettings &settings)
{
    QByteArray bytes;
    for (const Record &r : records(settings))
        bytes += encodeRecord(r);
    return bytes;
}

Result<QList<Record>> readRecords(const QString &path)
{
    using R = Result<QList<Record>>;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return R::failure(QStringLiteral("Cannot open %1: %2").arg(path, file.errorString()));
    // Bytes past the last record are not read, so a longer file is accepted.
    const QByteArray data = file.read(kFileSize);
    if (file.error() != QFileDevice::NoError)
        return R::failure(QStringLiteral("Cannot read %1: %2").arg(path, file.errorString()));
    return decodeRecords(data, path);
}

Result<QList<Record>> decodeRecords(const QByteArray &fileBytes, const QString &path)
{
    using R = Result<QList<Record>>;
    const QByteArray data = fileBytes.left(kFileSize);
    if (data.size() < kFileSize) {
        // The record after the whole ones is the cut one: with 3 whole records the message names
        // record 4.
        const int whole = int(data.size() / kSize);
        return R::failure(QStringLiteral("Read error in %1: the file ends in record %2 of %3; "
                                         "a keypad settings file has %4 bytes")
                              .arg(path).arg(whole + 1).arg(kRecordCount).arg(kFileSize));
    }
    QList<Record> out;
    for (int i = 0; i < kRecordCount; ++i) {
        const QByteArray bytes = data.mid(qsizetype(i) * kSize, kSize);
        const Result<FixedRecord> decoded = decodeFixedRecord(bytes);
        if (!decoded)
            return R::failure(QStringLiteral("Read error in %1: record %2 is damaged (%3)").arg(path).arg(i + 1).arg(decoded.error()));
        Record r{bytes.mid(1, quint8(bytes[0])), decoded->value};
        // A list position must be a number here, because apply() would turn other text into 0; its
        // range is not checked.
        if (i < int(kSettingRows.size()) && kSettingRows[i].kind == Kind::List) {
            bool ok = false;
            valueText(r.value).toInt(&ok);
            if (!ok)
                return R::failure(QStringLiteral("Read error in %1: record %2 (%3) holds \"%4\", which is no list position")
                                      .arg(path).arg(i + 1).arg(QString::fromLatin1(kSettingRows[i].key).trimmed(),
                                                                 QString::fromLatin1(r.value)));
        }
        out.append(r);
    }
    return out;
}

void apply(const QList<Record> &records, KeypadSettings &settings)
{
    for (int i = 0; i < records.size() && i < kRecordCount; ++i) {
        const QString value = valueText(records[i].value);
        if (i + 1 >= kFirstCodeRecord) {
            // Index 13 is record 14 and gives code 13 + 2 - 14 = 1; index 32 gives code 20.
            settings.setCode(i + 2 - kFirstCodeRecord, value);
            continue;
        }
        const Row &row = kSettingRows[i];
        const QString name = QLatin1String(row.control);
        switch (row.kind) {
        case Kind::Flag: settings.setFlag(name, value == QLatin1String("1")); break;
        case Kind::List: settings.setListIndex(name, value.toInt()); break;
        case Kind::SwitchFlag:
            if (value == QLatin1String("0") || value == QLatin1String("1"))
                settings.setFlag(name, value == QLatin1String("1"));
            break;
        }
    }
}

Status read(const QString &path, KeypadSettings &settings)
{
    const Result<QList<Record>> checked = readRecords(path);
    if (!checked)
        return Status::failure(checked.error());
    apply(*checked, settings);
    return {};
}

Status write(const QString &path, const KeypadSettings &settings)
{
    QSaveFile file(path);
    // Unbuffered, so that a write the disk refuses fails here: an error in the flush of a
    // buffered write is not seen by commit(), which would rename a cut file over the target.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return Status::failure(QStringLiteral("Cannot create %1: %2").arg(path, file.errorString()));
    const QByteArray bytes = encode(settings);
    // Until commit() succeeds the target keeps its old content; returning early discards the
    // temporary file.
    if (file.write(bytes) != bytes.size() || !file.commit())
        return Status::failure(QStringLiteral("Cannot write %1: %2").arg(path, file.errorString()));
    return {};
}

bool isLongEnough(const QString &path)
{
    // Counts the whole path with its folder: 7 characters are too few, 8 are enough.
    return path.size() > 7;
}

bool hasKdiExtension(const QString &path)
{
    // Compares the text after the last dot, trimmed and in upper case, so kExtension has to be in
    // upper case to match. A path without a dot fails.
    const int dot = int(path.lastIndexOf(u'.'));
    return dot >= 0 && path.mid(dot + 1).trimmed().toUpper() == QLatin1String(kExtension);
}

} // namespace KdiFile
