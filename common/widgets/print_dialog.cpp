/*
 * Asks for a printer, turns the answer into a print job and lets a callback draw on it. Cancelling
 * and a job that fails to become active both end as null from exec and false from printWithDialog,
 * without the callback being run.
 */
#include "print_dialog.h"

#include "print_target.h"

#include <QApplication>
#include <QPrintDialog>

SystemPrintDialog::SystemPrintDialog(QWidget *parent) : m_parent(parent), m_printer(QPrinter::HighResolution)
{
}

SystemPrintDialog::~SystemPrintDialog() = default;

std::unique_ptr<PrintTarget> SystemPrintDialog::exec(const QString &jobTitle)
{
    m_printer.setDocName(jobTitle);
    QPrintDialog dialog(&m_printer, m_parent);
    dialog.setOption(QAbstractPrintDialog::PrintToFile, true);
    // The command shows the busy cursor while it runs; the dialog is for the user's hand.
    QApplication::setOverrideCursor(Qt::ArrowCursor);
    const bool confirmed = dialog.exec() == QDialog::Accepted;
    QApplication::restoreOverrideCursor();
    if (!confirmed)
        return nullptr;
    auto job = std::make_unique<PagedPrintTarget>(m_printer);
    if (!job->isActive())
        return nullptr;
    return job;
}

bool printWithDialog(QWidget *parent, const QString &title, const std::function<void(PrintTarget &)> &draw)
{
    SystemPrintDialog dialog(parent);
    // The job draws on the printer inside `dialog`, so it is declared after it and destroyed
    // first, while that printer still exists.
    const std::unique_ptr<PrintTarget> job = dialog.exec(title);
    if (!job)
        return false;
    draw(*job);
    return true;
}
