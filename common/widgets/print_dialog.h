#pragma once

#include <QPrinter>
#include <QString>

#include <functional>
#include <memory>

class PrintTarget;
class QWidget;

// The system's print dialog and the printer it remembers from one job to the next. It offers
// every installed printer and "Print to File (PDF)".
class SystemPrintDialog {
public:
    explicit SystemPrintDialog(QWidget *parent);
    ~SystemPrintDialog();

    // A print job on the printer or file the user confirmed, titled `jobTitle`; nothing when the
    // dialog is cancelled. The job's document ends when the job is destroyed.
    std::unique_ptr<PrintTarget> exec(const QString &jobTitle);
    // The printer the next dialog starts from.
    QPrinter &printer() { return m_printer; }

private:
    QWidget *m_parent;
    QPrinter m_printer;
};

// Draws a print job onto the printer the installer picks; false when nothing was printed.
// Windows hold one of these so tests can print into a recording target instead.
using PrintRunner = std::function<bool(const QString &title, const std::function<void(PrintTarget &)> &draw)>;

// The system's print dialog for one job, which also offers printing into a PDF file; the job is
// drawn on the chosen printer at its own resolution.
bool printWithDialog(QWidget *parent, const QString &title, const std::function<void(PrintTarget &)> &draw);
