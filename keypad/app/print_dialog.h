#pragma once

#include <QPrinter>
#include <QString>

#include <memory>

class PrintTarget;
class QWidget;

// The system's print dialog of Tarnel's Print command and the printer it remembers from one job
// to the next. It offers every installed printer and printing into a PDF file.
class KeypadPrintDialog {
public:
    explicit KeypadPrintDialog(QWidget *parent);
    ~KeypadPrintDialog();

    // A print job on the printer or file the installer confirmed, titled `jobTitle`; nothing
    // when the dialog was cancelled. The document ends when the job is destroyed.
    std::unique_ptr<PrintTarget> exec(const QString &jobTitle);
    QPrinter &printer() { return m_printer; }

private:
    QWidget *m_parent;
    QPrinter m_printer;
};
