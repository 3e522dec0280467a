#pragma once

#include "print_dialog.h"

#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QStringList>

#include <functional>

class Configurator;
class LanguageTexts;
class QLabel;
class QLineEdit;
class QPushButton;
class TForm7;

// The button label sheet: 24 names typed for the call buttons' cards, printed as framed labels
// in the layout of the selected model, and kept in label files (*.TVL).
class TForm14 : public QDialog {
    Q_OBJECT
public:
    explicit TForm14(Configurator &program, QWidget *parent = nullptr);

    // Dialogs and the printer go through these so tests can answer them.
    std::function<QMessageBox::StandardButton(QMessageBox::Icon, const QString &title, const QString &text,
                                              QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)>
        messageBox;
    // The chosen file, or empty when the dialog was cancelled.
    std::function<QString(bool save, const QString &title, const QString &filter, const QString &folder)> fileDialog;
    PrintRunner print;

    // The flag "the main module has one button", set only by the question window and kept for
    // the whole run.
    bool &oneButtonFlag() { return m_oneButton; }
    void setButtonCountWindow(TForm7 *window) { m_buttonCount = window; }

    void applyTexts(const LanguageTexts &texts);

    // Run each time the window is shown: the texts emptied, the fields shown for the model.
    void FormShow();
    void Button2Click(); // Open
    void Button3Click(); // Save
    void Button1Click(); // Print

    QStringList texts() const;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString labelCode() const;
    void showMessage(const QString &text, QMessageBox::Icon icon = QMessageBox::Information);

    Configurator &m_program;
    TForm7 *m_buttonCount = nullptr;
    bool m_oneButton = false;

    QList<QLineEdit *> m_edits;
    QLabel *m_Label1 = nullptr;
    QPushButton *m_Button1 = nullptr;
    QPushButton *m_Button2 = nullptr;
    QPushButton *m_Button3 = nullptr;
};
