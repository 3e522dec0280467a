#include "fuzz_promise.h"
#include "ini_promise.h"
#include "label_file.h"
#include "picture_label_file.h"
#include "picture_labels.h"

// The input is a picture label file (*.IDL). The labels read, saved back into the file, read
// again the same; the save keeps every other line, and labels an installer chose read back
// exactly.

namespace {

const QString kPath = QStringLiteral("fuzz.IDL");

PictureLabelFile reread(const IniFile &ini)
{
    const Result<IniFile> again = labelIniFromBytes(ini.toBytes(), kPath);
    require(again.ok());
    return pictureLabelsFrom(*again);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    const Result<IniFile> ini = labelIniFromBytes(fuzzInput(data, size), kPath);
    if (!ini) {
        require(ini.error().contains(kPath));
        return 0;
    }
    const PictureLabelFile read = pictureLabelsFrom(*ini);
    require(read.texts.size() == LabelFile::kTexts && read.pictures.size() == PictureLabels::kPanels);
    require(!read.size || (*read.size >= 1 && *read.size <= 4));

    // A size that selects none leaves the size shown, which the save then writes.
    constexpr int kShownSize = 2;
    const int labelSize = read.size.value_or(kShownSize);
    IniFile saved = *ini;
    storePictureLabels(saved, read.texts, labelSize, read.pictures);
    require(keepsLinesOtherThanKeys(*ini, saved));
    const PictureLabelFile again = reread(saved);
    require(again.size == labelSize);
    for (int i = 0; i < LabelFile::kTexts; ++i) {
        if (survivesRewrite(read.texts[i]))
            require(again.texts[i] == read.texts[i]);
    }
    for (int k = 0; k < PictureLabels::kPanels; ++k) {
        if (survivesRewrite(read.pictures[k]))
            require(again.pictures[k] == read.pictures[k]);
    }

    QStringList texts;
    for (int i = 1; i <= LabelFile::kTexts; ++i)
        texts << QStringLiteral("Line %1 Dvořák").arg(i);
    const QStringList pictures = {QStringLiteral("/home/installer/Obrázky/door.jpg"), QString(),
                                  QStringLiteral("bell.png"), QStringLiteral("C:\\Pictures\\key.bmp")};
    IniFile chosen = *ini;
    storePictureLabels(chosen, texts, 4, pictures);
    const PictureLabelFile chosenRead = reread(chosen);
    require(chosenRead.texts == texts && chosenRead.size == 4 && chosenRead.pictures == pictures);
    return 0;
}
