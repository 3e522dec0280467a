#pragma once

#include "intercom_settings.h"
#include "language.h"
#include "memory_difference.h"

#include <QList>
#include <QString>

// One difference as the lists show it, in the current language.
struct DifferenceRow {
    QString caption;  // what names the setting on its page; a bare block position's tag
    int node = -1;    // the navigation node of its page; -1 for a bare position
    QString page;     // that node's text
    // The value in the window, or the value sent, as the page shows it; followed by the bytes
    // when both values show alike.
    QString ours;
    QString intercom; // the value in the intercom, or the value read back
};

// `settings` gives what the values cannot say themselves: the items of the lists, the units.
QList<DifferenceRow> describeDifferences(const QList<SettingDifference> &differences, const IntercomSettings &settings,
                                         const LanguageTexts &texts);
