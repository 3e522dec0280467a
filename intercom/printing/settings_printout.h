#pragma once

#include "intercom_settings.h"
#include "language.h"
#include "text_key.h"

#include <QDate>
#include <QString>

class PrintTarget;

// What the settings printout takes from the main window beyond the settings and the language:
// the status bar and the day/night mode the intercom last reported, and the Print command's
// caption, which begins the report's title.
struct PrintoutWindowState {
    QString printCommand;  // caption of `Print1`, hot-key marker and all
    QString firmwarePanel; // status-bar panel 1
    QString resetPanel;    // status-bar panel 3
    bool dayMode = true;   // `DayMode` of the protocol state
};

namespace SettingsPrintout {
// The print job's title, also named in the communication log.
inline constexpr TextKey kJobTitle{"Message", 23};
// Follows the Print command's caption in the page header (" VorixSet").
inline constexpr TextKey kTitleSuffix{"Message", 24};
inline constexpr char kStatusHeading[] = "Status:";
inline constexpr char kDay[] = "DAY";
inline constexpr char kNight[] = "NIGHT";

QString jobTitle(const LanguageTexts &texts);
// "Print: " + the job title.
QString logLine(const LanguageTexts &texts);
// The page header's title: the Print command's caption without its hot-key marker, then
// Message key 24.
QString pageTitle(const LanguageTexts &texts, const QString &printCommand);
}

// The settings as the main window shows them, as a paged report onto a print job that has
// begun: a section per navigation node, a caption and a value per line, the telephone numbers
// in columns, a header on every page and a frame around each. The caller ends the job.
void PrintSettings(PrintTarget &target, const IntercomSettings &settings, const LanguageTexts &texts,
                   const PrintoutWindowState &window, const QDate &date);
