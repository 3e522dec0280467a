#pragma once

#include "result.h"

#include <QString>
#include <QStringList>

#include <optional>

class IniFile;

// *.IDL: the door phone's picture labels. Section "N" keys "1"-"24" the texts of the four panels
// (six lines each), section "R" key "1" the label size, section "F" keys "1"-"4" the picture
// file of each panel as chosen, or empty.
struct PictureLabelFile {
    QStringList texts;
    // Empty when the stored size selects none; the size shown then stays.
    std::optional<int> size;
    QStringList pictures;
};

namespace PictureLabelFileKeys {
inline constexpr const char *kSizeSection = "R";
inline constexpr const char *kPictureSection = "F";
inline constexpr const char *kDefaultSize = "1";
}

// The size a stored value selects, compared as text: up to "1" size 1, "2" and "3" themselves,
// from "4" on size 4; anything between selects none.
std::optional<int> pictureLabelSizeFromText(const QString &value);

// A damaged file gives the reason and no labels.
Result<PictureLabelFile> readPictureLabelFile(const QString &path);
// The labels of a file's text as readLabelIni() gives it.
PictureLabelFile pictureLabelsFrom(const IniFile &ini);
// Writes all 29 values atomically, keeping whatever else the file holds.
Status writePictureLabelFile(const QString &path, const QStringList &texts, int size, const QStringList &pictures);
// The 29 values set in the file's text, as the write does.
void storePictureLabels(IniFile &ini, const QStringList &texts, int size, const QStringList &pictures);
