#pragma once

#include <QString>

#include <functional>

class PrintTarget;
class QWidget;

// Draws a print job onto the printer the installer picks; false when nothing was printed.
// Windows hold one of these so tests can print into a recording target instead.
using PrintRunner = std::function<bool(const QString &title, const std::function<void(PrintTarget &)> &draw)>;

// The system's print dialog, which also offers printing into a PDF file; the job is drawn on the
// chosen printer at its own resolution.
bool printWithDialog(QWidget *parent, const QString &title, const std::function<void(PrintTarget &)> &draw);
