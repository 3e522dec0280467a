#pragma once

#include <QImage>
#include <QSize>
#include <QString>
#include <QStringList>

#include <array>

class PrintTarget;

// The door phone's labels: 62 mm wide in four heights, each with up to six lines of text, the
// two larger ones also with a picture over their first four lines.
namespace PictureLabels {
constexpr int kPanels = 4;
constexpr int kLines = 6;
constexpr int kSizes = 4;
// The largest picture a label takes, in pixels; a larger one is refused, never scaled down.
constexpr int kMaxPictureWidth = 220;
constexpr int kMaxPictureHeight = 80;
// A picture's name must be this long to stand for a file.
constexpr int kShortestPictureName = 4;
constexpr double kFrameWidthMm = 62;
constexpr double kColumnPitchMm = 75;
constexpr double kOriginMm = 10;
constexpr double kLineMaxWidthMm = 56;
constexpr double kTextTopMm = 3;
constexpr double kPictureTopMm = 4;
// Pictures are sized as a 1200 dpi printer sized them, so they come out the same on every device.
constexpr int kPictureDotsPerInch = 1200;
}

struct PictureLabelSize {
    int lines = 0;          // lines 1 … lines are printed
    bool pictures = false;
    double heightMm = 0;    // of the frame; all frames are 62 mm wide
    double rowPitchMm = 0;
    double pageMarginMm = 0;
    double textAreaMm = 0;
    int startPoints = 0;
    double heightLimitMm = 0; // 0: the lines' heights are not limited
};

// Size 1 to 4 (22, 28, 41 and 56 mm high).
const PictureLabelSize &pictureLabelSize(int size);

// One panel of the window as it prints: its six lines, its picture (null for none) and whether
// a picture was chosen for it in this run.
struct PictureLabelPanel {
    QStringList lines;
    QImage picture;
    bool pictureChosen = false;
};

enum class PictureRefusal { None, Unreadable, TooLarge };

struct LabelPicture {
    QImage image;
    PictureRefusal refusal = PictureRefusal::None;
};

// The picture a panel's file name stands for: nothing for a name shorter than 4 characters,
// else the file's image, refused when it cannot be read or is larger than 220 × 80 pixels.
LabelPicture loadLabelPicture(const QString &name);

// A picture's file: a name as stored, taken from `folder` when it is not a full path.
QString picturePath(const QString &name, const QString &folder);

// Width and height on paper, in whole millimetres, of a picture of `pixels` on panel 1 … 4:
// 5 printer dots a pixel on panels 1 and 2, 6 dots and a millimetre more on panels 3 and 4, as
// a 1200 dpi printer prints it.
QSize pictureSizeMm(QSize pixels, int panel);

// Prints the four panels at the size onto a started job, each as one label; a panel with no
// text (and, at sizes 3 and 4, no picture chosen) leaves no gap.
void printPictureLabels(PrintTarget &target, const std::array<PictureLabelPanel, PictureLabels::kPanels> &panels, int size);
