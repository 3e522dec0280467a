/*
 * Reads and writes label files as INI text, refusing content that cannot be label text. readBytes
 * loads and classifies a file; a failed read is an error, while unsuitable content is a successful
 * result that the caller judges. Reading turns such content into a failure, whereas
 * updateLabelFile starts from an empty IniFile instead. readLabelFile and writeLabelFile are thin
 * wrappers over these two paths.
 */
#include "label_file.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

enum class Content { Text, TooLarge, Binary };

struct FileBytes {
    QByteArray bytes;
    Content content = Content::Text;
};

// Control characters other than tab and line ends do not occur in text an installer typed.
bool isText(const QByteArray &bytes)
{
    return std::none_of(bytes.begin(), bytes.end(), [](char c) {
        // The cast keeps bytes from 0x80 up, such as accented letters, out of the control range;
        // as a signed char they would be negative and fail the test.
        const auto u = static_cast<unsigned char>(c);
        return u < 0x20 && u != '\t' && u != '\r' && u != '\n';
    });
}

Result<FileBytes> readBytes(const QString &path)
{
    QFile file(path);
    if (QFileInfo(path).isDir() || !file.open(QIODevice::ReadOnly)) {
        const QString why = QFileInfo(path).isDir() ? QStringLiteral("it is a folder") : file.errorString();
        return Result<FileBytes>::failure(QStringLiteral("Cannot read %1: %2").arg(path, why));
    }
    FileBytes read;
    // The size is tested before readAll, so an oversized file is not loaded into memory.
    if (file.size() > LabelFile::kMaxBytes) {
        read.content = Content::TooLarge;
        return read;
    }
    read.bytes = file.readAll();
    if (!isText(read.bytes))
        read.content = Content::Binary;
    return read;
}

QByteArray keyName(int index)
{
    return QByteArray::number(index + 1);
}

} // namespace

QString labelFileExtension(const QString &path)
{
    // Without a dot the index is -1, and mid(0) returns the whole name.
    const int dot = path.lastIndexOf(u'.');
    return path.mid(dot + 1).trimmed().toUpper();
}

Result<IniFile> readLabelIni(const QString &path)
{
    const Result<FileBytes> read = readBytes(path);
    if (!read)
        return Result<IniFile>::failure(read.error());
    if (read->content == Content::TooLarge)
        return Result<IniFile>::failure(QStringLiteral("%1 is not a label file: it is larger than 1 MB").arg(path));
    // Binary content needs no test here, because labelIniFromBytes checks the bytes itself.
    return labelIniFromBytes(read->bytes, path);
}

Result<IniFile> labelIniFromBytes(const QByteArray &bytes, const QString &path)
{
    if (!isText(bytes))
        return Result<IniFile>::failure(QStringLiteral("%1 is damaged: it holds binary data, not label text").arg(path));
    IniFile ini = IniFile::fromBytes(bytes);
    if (!ini.hasSection(LabelFile::kTextSection))
        return Result<IniFile>::failure(QStringLiteral("%1 holds no label texts: its section [N] is missing").arg(path));
    return ini;
}

QStringList labelTexts(const IniFile &file)
{
    QStringList texts;
    for (int i = 0; i < LabelFile::kTexts; ++i)
        texts << file.text(LabelFile::kTextSection, keyName(i));
    return texts;
}

void setLabelTexts(IniFile &file, const QStringList &texts)
{
    // value(i) yields an empty text past the end of a short list, so all 24 keys are written and
    // old texts do not linger.
    for (int i = 0; i < LabelFile::kTexts; ++i)
        file.setText(LabelFile::kTextSection, keyName(i), texts.value(i));
}

Status updateLabelFile(const QString &path, const std::function<void(IniFile &)> &update)
{
    IniFile ini;
    if (QFileInfo::exists(path)) {
        const Result<FileBytes> read = readBytes(path);
        // An existing file that cannot be read stops here, before anything is changed or saved.
        if (!read)
            return Status::failure(read.error());
        if (read->content == Content::Text)
            ini = IniFile::fromBytes(read->bytes);
    }
    update(ini);
    return ini.save(path);
}

Result<QStringList> readLabelFile(const QString &path)
{
    const Result<IniFile> ini = readLabelIni(path);
    if (!ini)
        return Result<QStringList>::failure(ini.error());
    return labelTexts(*ini);
}

Status writeLabelFile(const QString &path, const QStringList &texts)
{
    return updateLabelFile(path, [&texts](IniFile &ini) { setLabelTexts(ini, texts); });
}
