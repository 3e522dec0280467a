#pragma once

#include <QList>
#include <QString>
#include <QStringList>

class PrintScale;
class PrintTarget;
class QFont;
class QPainter;

// Where the next label goes: two labels side by side in each row. Reset at the start of a job
// and on every new page.
struct LabelCursor {
    int row = 0;
    int column = 0;

    void reset() { row = column = 0; }
    void advance()
    {
        if (column == 0) {
            column = 1;
        } else {
            column = 0;
            ++row;
        }
    }
};

// Fits the lines of one label: every line starts at `startPoints`; each pass lowers by one point
// the first line (in order) wider than `maxWidth`, or else, when `heightLimit` is given and the
// lines are together taller, every line; one change per pass. Empty lines measure 0 × 0. No size
// goes below the engine's lowest: a line that cannot fit even there is left at it.
QList<int> fitLabelLines(QPainter &painter, const QFont &font, const QStringList &lines, int startPoints,
                         double maxWidth, double heightLimit = 0);

// The label frame, column and row pitch of the button label sheet, in millimetres, by the
// model's label code and, for code "1", the number of buttons on the main module.
struct LabelLayout {
    double widthMm = 0;
    double heightMm = 0;
    double columnPitchMm = 0;
    double rowPitchMm = 0;
    // One four-row label of the first four texts instead of one-line labels.
    bool large = false;
};

namespace LabelSheet {
// Positions are measured from the printable area's top-left corner, 10 mm in.
constexpr double kOriginMm = 10;
// A one-line label must end at least this far above the bottom of the printable area.
constexpr double kBottomMarginMm = 15;
constexpr int kStartPoints = 16;

// The large label: 55 × 35 mm frames; its rows share 30 mm below a 3 mm margin, each at most
// 45 mm wide and together at most 29 mm tall, centred on the frame's first 52 mm.
constexpr double kLargeColumnPitchMm = 70;
constexpr double kLargeRowPitchMm = 50;
constexpr double kLargeRightMm = 65;
constexpr double kLargeBottomMm = 45;
constexpr double kLargeBottomMarginMm = 50;
constexpr int kLargeRows = 4;
constexpr int kLargeStartPoints = 20;
constexpr double kLargeMaxWidthMm = 45;
constexpr double kLargeHeightLimitMm = 29;
constexpr double kLargeTextAreaMm = 30;
constexpr double kLargeTopMarginMm = 3;
constexpr double kLargeCentringWidthMm = 52;
}

LabelLayout labelLayout(const QString &labelCode, bool oneButton);

// The order in which the sheet prints its 24 texts: row k of the left column (Edit1-Edit12),
// then row k of the right column (Edit13-Edit24), as 0-based indexes.
QList<int> labelPrintOrder();

// Prints the sheet's 24 texts (Edit1 … Edit24) onto a started job: one-line labels in the
// print order, empty texts leaving no gap, or for a large layout one label of the first four.
void printLabelSheet(PrintTarget &target, const QStringList &texts, const LabelLayout &layout);
