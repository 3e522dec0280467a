#pragma once

#include <QMessageBox>
#include <QString>

class QWidget;

// The message box and file dialog the windows ask through. Each window holds them behind a
// function of its own so tests can answer in their place; these are what the installer sees.

QMessageBox::StandardButton ShowMessageBox(QWidget *parent, QMessageBox::Icon icon, const QString &title,
                                           const QString &text, QMessageBox::StandardButtons buttons,
                                           QMessageBox::StandardButton defaultButton);

struct FileChoice {
    bool save = false;
    QString title;
    QString filter;
    QString folder;
    // The file name the dialog starts with, if any.
    QString name;
    // Added to a name typed without an extension.
    QString defaultSuffix;
    // The window asks about replacing a file itself, in its own words.
    bool windowAsksToReplace = false;
};

// The file the installer chose, or an empty text when the dialog was cancelled. A file to open
// must exist.
QString ChooseFile(QWidget *parent, const FileChoice &choice);
