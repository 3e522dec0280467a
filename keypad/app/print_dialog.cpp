/*
 * Shows Qt's print dialog and turns a confirmed choice into a paged print job. Every call uses the
 * same QPrinter member, so what was picked for one job is preset for the next.
 */
#include "print_dialog.h"

#include "print_target.h"

#include <QApplication>
#include <QPrintDialog>

KeypadPrintDialog::KeypadPrintDialog(QWidget *parent) : m_parent(parent), m_printer(QPrinter::HighResolution)
{
}

KeypadPrintDialog::~KeypadPrintDialog() = default;

std::unique_ptr<PrintTarget> KeypadPrintDialog::exec(const QString &jobTitle)
{
    m_printer.setDocName(jobTitle);
    QPrintDialog dialog(&m_printer, m_parent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    // The command shows the busy cursor while it runs; the dialog is for the installer's hand.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    QApplication::restoreOverrideCursor();
    if (!confirmed)
        return nullptr;
    auto job = std::make_unique<PagedPrintTarget>(m_printer);
    // An inactive job is dropped, so the caller gets null here as after a cancel.
    if (!job->isActive())
        return nullptr;
    return job;
}
