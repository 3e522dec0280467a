/*
 * Builds the message box and file dialog anew for each call, runs them modally and returns the
 * user's answer.
 */
#include "system_dialogs.h"

#include <QFileDialog>

QMessageBox::StandardButton ShowMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                           const QString &text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton)
{
    QMessageBox box(icon, title, text, buttons, parent);
    box.setDefaultButton(defaultButton);
    return QMessageBox::StandardButton(box.exec());
}

QString ChooseFile(QWidget *parent, const FileChoice &choice)
{
    QFileDialog dialog(parent, choice.title, choice.folder, choice.filter);
    dialog.setAcceptMode(choice.save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
    // Saving keeps the dialog's default mode, which accepts a name that does not exist yet.
    if (!choice.save)
        dialog.setFileMode(QFileDialog::ExistingFile);
    if (!choice.defaultSuffix.isEmpty())
        dialog.setDefaultSuffix(choice.defaultSuffix);
    if (choice.windowAsksToReplace)
        dialog.setOption(QFileDialog::DontConfirmOverwrite);
    if (!choice.name.isEmpty())
        dialog.selectFile(choice.name);
    // The empty-list test guards first(), which must not be called on an empty list.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return {};
    return dialog.selectedFiles().first();
}
