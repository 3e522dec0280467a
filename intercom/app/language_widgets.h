#pragma once

#include "language.h"

class QWidget;

// Writes every caption and hint the language gives `windowName` into the window's widgets and
// actions, found by their object names. Names that stand for parts of a widget (tree nodes,
// list items, headings) are left to the window that owns them; the window's own title is "".
void applyControlTexts(QWidget *window, const LanguageTexts &texts, const QString &windowName);

// Memo texts carry Windows line breaks; widgets want "\n".
QString plainLines(QString text);
