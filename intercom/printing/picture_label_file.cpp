/*
 * Turns a picture label file's stored values into texts, a size and picture names, and back.
 * Reading parses the file, then picks the values out; writing sets the same keys inside one file
 * update.
 */
#include "picture_label_file.h"

#include "label_file.h"
#include "picture_labels.h"

using namespace PictureLabelFileKeys;

std::optional<int> pictureLabelSizeFromText(const QString &value)
{
    // Text order, not number order: "10" sorts after "1" but before "4" and equals neither "2" nor
    // "3", so it selects no size, while "5" gives 4.
    if (value.compare(QLatin1String("1")) <= 0)
        return 1;
    if (value == QLatin1String("2"))
        return 2;
    if (value == QLatin1String("3"))
        return 3;
    if (value.compare(QLatin1String("4")) >= 0)
        return 4;
    return std::nullopt;
}

Result<PictureLabelFile> readPictureLabelFile(const QString &path)
{
    const Result<IniFile> ini = readLabelIni(path);
    if (!ini)
        return Result<PictureLabelFile>::failure(ini.error());
    return pictureLabelsFrom(*ini);
}

PictureLabelFile pictureLabelsFrom(const IniFile &ini)
{
    PictureLabelFile file;
    file.texts = labelTexts(ini);
    file.size = pictureLabelSizeFromText(ini.text(kSizeSection, "1", QString::fromLatin1(kDefaultSize)));
    for (int k = 1; k <= PictureLabels::kPanels; ++k)
        file.pictures << ini.text(kPictureSection, QByteArray::number(k));
    return file;
}

Status writePictureLabelFile(const QString &path, const QStringList &texts, int size, const QStringList &pictures)
{
    return updateLabelFile(path, [&](IniFile &ini) { storePictureLabels(ini, texts, size, pictures); });
}

void storePictureLabels(IniFile &ini, const QStringList &texts, int size, const QStringList &pictures)
{
    setLabelTexts(ini, texts);
    ini.setText(kSizeSection, "1", QString::number(size));
    // Past the end of a short list value() gives an empty string, so all four keys are still set.
    for (int k = 1; k <= PictureLabels::kPanels; ++k)
        ini.setText(kPictureSection, QByteArray::number(k), pictures.value(k - 1));
}
