#pragma once

#include "intercom_settings.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class CommLog;
class IniFile;

// The model template: an INI file per intercom model. Its `Enable` section restricts and forces
// settings, its `Defaults` section presets them. Every effect lands on IntercomSettings as a value,
// a control state or a blank navigation entry, so the window only mirrors it.
//
// Control names used here that the window does not otherwise name:
//   "InternalCodes2"   relay 2's internal-code group (selected button, codes, pulse times)
//   "ButtonRow<b>"     the row of call button b (1..99): its label and both number fields; the
//                      number fields also carry the same state under their own Edit names
//   "Heading.p<k>"     the "Day / Group1" and "Night / Group2" column headings of telephone-number
//                      page k (1..10, navigation node 15 + k)
// Unit labels keep the window's names: Label249 (Edit6), Label78 (Edit61), Label80, Label81 and
// Label82 (ComboBox4, ComboBox5, ComboBox6).

// The link manager's side of the `ArdoCable` key; empty functions do nothing.
struct CableHooks {
    // Kinds found by enumerating the USB devices, true for the Ardo cable (may be empty).
    std::function<QList<bool>()> presentCableKinds;
    // Kind in use, true for the Ardo cable.
    std::function<bool()> cableKindArdo;
    // Switches the kind, sets the connection text to "------------" and marks the link not connected.
    std::function<void(bool ardo)> switchCableKind;
};

struct TemplateResult {
    bool templateFound = false;
    // "No template file found", shown each time a model without a template file is applied.
    std::optional<UserMessage> message;
};

// Applies the `Enable` section of `templatePath`; without the file every restriction is lifted.
// `keypadProgramFile` is looked up in `programFolder` to enable the keypad-program command.
TemplateResult ApplyTemplate(const QString &templatePath, IntercomSettings &settings, CommLog *log,
                             const CableHooks &hooks, const QString &programFolder,
                             const QString &keypadProgramFile);

// The same for a template file as read.
TemplateResult ApplyTemplate(const IniFile &templateFile, IntercomSettings &settings, CommLog *log,
                             const CableHooks &hooks, const QString &programFolder,
                             const QString &keypadProgramFile);

// Reads the `Defaults` section of `templatePath` into the settings, key by key in the file's fixed
// order; without the file the built-in defaults apply. Restrictions are left alone.
void LoadModelDefaults(const QString &templatePath, IntercomSettings &settings, CommLog *log);
// The same for a template file as read.
void LoadModelDefaults(const IniFile &templateFile, IntercomSettings &settings);

// The picture the model page shows: `picturePath`, or "blank.jpg" in `programFolder` when the path
// is too short to name a file or the file is missing.
QString ModelPicturePath(const QString &picturePath, const QString &programFolder, CommLog *log);
