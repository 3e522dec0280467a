#pragma once

#include "picture_labels.h"
#include "print_dialog.h"

#include <QDialog>
#include <QList>
#include <QMessageBox>
#include <QStringList>

#include <array>
#include <functional>

class Configurator;
class LanguageTexts;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;

// The door phone's picture labels: four panels of six lines, a picture over the first four lines
// at the two larger of four sizes, printed as framed labels and kept in label files (*.IDL).
class TForm5 : public QDialog {
    Q_OBJECT
public:
    explicit TForm5(Configurator &program, QWidget *parent = nullptr);

    // Dialogs and the printer go through these so tests can answer them.
    std::function<QMessageBox::StandardButton(QMessageBox::Icon, const QString &title, const QString &text,
                                              QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)>
        messageBox;
    // The chosen file, or empty when the dialog was cancelled.
    std::function<QString(bool save, const QString &title, const QString &filter, const QString &folder)> fileDialog;
    std::function<QString(const QString &title, const QString &folder)> pictureDialog;
    PrintRunner print;

    void applyTexts(const LanguageTexts &texts);

    // Shows the size chosen: the lines it uses, and at sizes 3 and 4 each panel's picture in
    // place of its first four lines. `reportPictures` names the pictures that cannot be shown.
    void applySize(bool reportPictures);
    void chooseSize(int size);
    void Button9Click(); // New
    void Button2Click(); // Open
    void Button3Click(); // Save
    void Button1Click(); // Print labels
    // The picture button of panel 1 … 4 (Button6, Button5, Button7, Button8).
    void pictureButtonClick(int panel);

    int labelSize() const { return m_size; }
    QStringList texts() const;
    QStringList pictureNames() const;
    bool pictureFlag(int panel) const { return m_pictureFlags[panel - 1]; }

protected:
    void showEvent(QShowEvent *event) override;

private:
    void showMessage(const QString &text, QMessageBox::Icon icon = QMessageBox::Information);
    QString pictureFile(int panel) const;
    QString refusalText(const LabelPicture &picture, const QString &name) const;
    void resizeAndCentre();

    Configurator &m_program;
    int m_size = 1;
    std::array<QString, PictureLabels::kPanels> m_pictureNames;
    std::array<bool, PictureLabels::kPanels> m_pictureFlags{};
    // Relative picture names are taken from the folder of the label file they came from.
    QString m_fileFolder;

    QScrollArea *m_scroll = nullptr;
    QList<QLineEdit *> m_edits;
    QList<QLabel *> m_images;
    QList<QPushButton *> m_pictureButtons;
    QList<QRadioButton *> m_sizeButtons;
    QPushButton *m_Button1 = nullptr;
};
