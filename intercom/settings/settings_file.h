#pragma once

#include "intercom_settings.h"
#include "record_file.h"
#include "result.h"

class CommLog;

namespace SettingsFile {
constexpr int kRecords = 335;
// Files of earlier program versions end after the telephone numbers or after the code relay.
constexpr int kWithoutCodeRelay = 328;
constexpr int kWithoutMute = 334;
}

// The records of a whole settings file, in file order.
QList<FixedRecord> settingsRecords(const IntercomSettings &settings);

// Creates or replaces the file atomically; the previous file survives a failed write.
Status WriteSettingsFile(const IntercomSettings &settings, const QString &path, CommLog *log);

// The records of a settings file, checked as a whole: 328, 334 or 335 well-formed records and a
// number in every list choice. Nothing is applied when any of it is wrong.
Result<QList<FixedRecord>> readSettingsRecords(const QString &path);
// The same for the bytes of a file; `path` names it in the messages.
Result<QList<FixedRecord>> decodeSettingsRecords(const QByteArray &bytes, const QString &path);

// Reads the file into `settings`. A damaged file changes nothing and reports why.
Status ReadSettingsFile(IntercomSettings &settings, const QString &path, CommLog *log);

// Applies the records to `settings` by position, as the file rules say.
void applySettingsRecords(IntercomSettings &settings, const QList<FixedRecord> &records);

bool IsSettingsFileName(const QString &path);
