#pragma once

#include "keypad_language.h"
#include "keypad_settings.h"

#include <QDate>
#include <QString>

class PrintTarget;

namespace KeypadPrintout {
// The print job's title; not a language text.
inline constexpr const char *kJobTitle = "ArdoKeyBoard print";
// Follows the Print command's caption in the first page's header only.
inline constexpr const char *kTitleSuffix = " ArdoKeyBoard";

// The caption of the Print command without its hot-key mark.
QString pageTitle(const QString &printCommand);
// The first page's title: the caption without its mark, then " ArdoKeyBoard".
QString firstPageTitle(const QString &printCommand);
}

// The keypad settings as the window shows them, as a paged report onto a print job that has
// begun: a group heading per group, a caption and a value per line (yes/no as Message 153 and
// 154), a header on every page and a blue frame around each. `printCommand` is the caption of
// the Print command as the menu holds it. The caller ends the job.
void PrintKeypadSettings(PrintTarget &target, const KeypadSettings &settings, const KeypadTexts &texts,
                         const QString &printCommand, const QDate &date);
