#pragma once

#include <QList>
#include <QString>

class KeypadTexts;
class QObject;
class QWidget;

// Puts the language's captions of one window (KeypadWindow::kMain, …) into the controls found
// by name under `roots`: menus and their items, labels, buttons, check boxes, group boxes and
// the pages of a tab widget. Windows are searched only under their own roots, so controls of the
// same name in another window keep their texts.
void applyKeypadTexts(const QList<QObject *> &roots, const KeypadTexts &texts, const QString &window);

// Message texts of a language file use "\r\n" or "\n"; message boxes want "\n".
QString plainLines(QString text);
