/*
 * Runs one print job from dialog to drawing: the drawing function is called only after the user
 * accepts and the target reports active, otherwise the result is false.
 */
#include "print_dialog.h"

#include "print_target.h"

#include <QPrintDialog>
#include <QPrinter>

bool printWithDialog(QWidget *parent, const QString &title, const std::function<void(PrintTarget &)> &draw)
{
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(title);
    QPrintDialog dialog(&printer, parent);
    dialog.setWindowTitle(title);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    PagedPrintTarget target(printer);
    if (!target.isActive())
        return false;
    draw(target);
    return true;
}
