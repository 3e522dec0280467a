/*
 * Fits the settings record to an intercom model described by a template file. One part reads the
 * `Enable` section and sets which controls and tree nodes are available, resetting some choices
 * the model lacks; the other reads the `Defaults` section and writes the setting values. Each has
 * a form taking a path, which falls back to an unrestricted or built-in state when the file cannot
 * be read, and a form taking the parsed file. The `Enable` keys are handled in a fixed order,
 * because later ones override control states set by earlier ones.
 */
#include "model_template.h"

#include "comm_log.h"
#include "ini_file.h"
#include "program_folder.h"

#include <QFileInfo>

#include <algorithm>

namespace {

const QByteArray kEnable = "Enable";
const QByteArray kDefaults = "Defaults";
const QString kYes = QStringLiteral("1");

const TextKey kNoTemplateFile{"Message", 58};
const QString kBlankPicture = QStringLiteral("blank.jpg");
// A picture path shorter than this cannot name a file ("x.jpg" is the shortest).
constexpr int kMinPicturePath = 5;

constexpr int kDefaultBasicNumber = 2;
constexpr int kDefaultButtons = 99;
const QString kDefaultLabels = QStringLiteral("2");
constexpr int kMaxButtons = 99;
constexpr int kButtonsPerPage = 10;
constexpr int kNumberPages = 10;

const QStringList kKeyboardPositions = {"RadioButton10", "RadioButton11", "RadioButton16", "RadioButton12",
                                        "RadioButton13", "RadioButton14", "RadioButton15", "RadioButton17"};
const QStringList kKeyboardModeMembers = {"RadioButton20", "RadioButton21", "RadioButton22",
                                          "RadioButton23", "RadioButton24", "RadioButton25"};
const QStringList kKeyboardGroups = {"GroupBox9", "GroupBox10"};
const QStringList kRelay2Groups = {"GroupBox14", "GroupBox15", "InternalCodes2",
                                   "GroupBox20", "GroupBox21", "GroupBox22"};
const QStringList kRelay2Delay = {"Edit6", "Label17", "Label249"};
const QStringList kExternalPowerModes = {"RadioButton36", "RadioButton37", "RadioButton41", "RadioButton42"};
const QStringList kExitButtons = {"GroupBox13", "RadioButton38", "RadioButton39", "RadioButton40",
                                  "GroupBox15", "RadioButton43", "RadioButton44", "RadioButton45"};
const QStringList kTimeFromPc = {"Button1", "SendtimefromPC1"};
const QStringList kChipSetDialParameters = {"Edit61",    "Label74", "Label78", "ComboBox4", "Label83", "Label80",
                                            "ComboBox5", "Label84", "Label81", "ComboBox6", "Label85", "Label82"};
const QStringList kAudioGroups = {"GroupBox26", "GroupBox27"};

void setEnabled(IntercomSettings &s, const QStringList &controls, bool on)
{
    // Asking for a state creates the entry on first use, so a control needs no registration before
    // a template names it.
    for (const QString &c : controls)
        s.state(c).enabled = on;
}

void setVisible(IntercomSettings &s, const QStringList &controls, bool on)
{
    for (const QString &c : controls)
        s.state(c).visible = on;
}

void logLine(CommLog *log, const QString &line)
{
    if (log)
        log->LogLine(line);
}

QString buttonRow(int button) { return QStringLiteral("ButtonRow%1").arg(button); }
QString pageHeading(int page) { return QStringLiteral("Heading.p%1").arg(page); }

// The label and the day and night number fields of one call button.
void setButtonRowVisible(IntercomSettings &s, int button, bool on)
{
    const auto [day, night] = SettingsSchema::buttonNumbers(button);
    s.state(buttonRow(button)).visible = on;
    s.state(day).visible = on;
    s.state(night).visible = on;
}

void showAllButtons(IntercomSettings &s)
{
    for (int b = 1; b <= kMaxButtons; ++b)
        setButtonRowVisible(s, b, true);
    for (int p = 1; p <= kNumberPages; ++p) {
        s.state(pageHeading(p)).visible = true;
        // The ten pages take nodes 16 to 25, the last ones of the tree: page 1 is node 16 and page
        // 10 is node 25.
        s.setNavBlank(NavNode::kFirstButtons + p - 1, false);
    }
}

void limitButtons(IntercomSettings &s, int buttons)
{
    // Everything is shown first, so that rows hidden by a smaller model come back when a larger
    // one is applied.
    showAllButtons(s);
    // A template may hold any number: below one hides every row, above 99 none.
    for (int b = std::clamp(buttons, 0, kMaxButtons) + 1; b <= kMaxButtons; ++b)
        setButtonRowVisible(s, b, false);
    for (int p = 1; p <= kNumberPages; ++p) {
        // Page 3 starts at button 21, so it is hidden for 20 buttons and shown for 21. The
        // unclamped number works here as well: zero or less hides all ten pages, and above 99
        // hides none.
        const int firstButton = (p - 1) * kButtonsPerPage + 1;
        if (firstButton > buttons) {
            s.state(pageHeading(p)).visible = false;
            s.setNavBlank(NavNode::kFirstButtons + p - 1, true);
        }
    }
}

void setRelay2Present(IntercomSettings &s, bool on)
{
    // Each state is written for both outcomes, so applying a model with the second relay after one
    // without it brings the controls back.
    s.setNavBlank(NavNode::kRelay2, !on);
    s.setNavBlank(NavNode::kExternalCodes2, !on);
    setVisible(s, kRelay2Groups, on);
    setEnabled(s, kRelay2Delay, on);
    // The choice must not stay on an option of a relay the model lacks. It is not restored when
    // the relay returns.
    if (!on)
        s.select(QStringLiteral("RadioButton18"));
}

// Edit91 may not be blank, above the model's limit or below one.
void correctMainButtons(IntercomSettings &s, int limit)
{
    const QString current = s.text(QStringLiteral("Edit91")).trimmed();
    bool ok = false;
    // With a limit of 4, "7", "0" and a blank field all become "4", while "3" stays. Text that is
    // not a number fails the conversion and is replaced as well.
    const int v = current.toInt(&ok);
    if (!ok || v > limit || v < 1)
        s.setText(QStringLiteral("Edit91"), QString::number(limit));
}

void liftRestrictions(IntercomSettings &s)
{
    // Undoes what an earlier template may have hidden or disabled, so that a model without a file
    // is not left with another model's limits. Setting values are not touched.
    const auto release = [&s](const QStringList &controls) {
        setEnabled(s, controls, true);
        setVisible(s, controls, true);
    };
    release({QStringLiteral("Edit91"), QStringLiteral("Label123")});
    release(kKeyboardPositions);
    release(kKeyboardModeMembers);
    release(kKeyboardGroups);
    release(kRelay2Delay);
    release(kRelay2Groups);
    release(kExternalPowerModes);
    release({QStringLiteral("CheckBox6")});
    release(kExitButtons);
    release({QStringLiteral("CheckBox5"), QStringLiteral("GroupBox28")});
    release(kTimeFromPc);
    s.setNavBlank(NavNode::kRelay2, false);
    s.setNavBlank(NavNode::kExternalCodes2, false);
    showAllButtons(s);
    s.templateState().labelCode = kDefaultLabels;
    s.templateState().buttons = kMaxButtons;
}

void applyCableKind(bool ardo, const CableHooks &hooks, CommLog *log)
{
    // In this list true stands for Ardo and false for QARM. Each hook may be unset: without the
    // first the list is empty and nothing is logged.
    const QList<bool> present = hooks.presentCableKinds ? hooks.presentCableKinds() : QList<bool>();
    if (present.contains(true))
        logLine(log, QStringLiteral("Cable Ardo-USB present"));
    if (present.contains(false))
        logLine(log, QStringLiteral("Cable QARM-USB present"));
    // Switching is skipped when the link already uses the wanted kind.
    if (hooks.cableKindArdo && hooks.switchCableKind && hooks.cableKindArdo() != ardo)
        hooks.switchCableKind(ardo);
}

// The `Defaults` keys in the order the template is read; the order decides what the relay interlock
// leaves selected.
struct KeyRun {
    const char *prefix;
    int from;
    int to;
};

// Both ends of a run are included, so {"ET", 6, 6} is a single key. Some numbers are left out on
// purpose of the order: Edit53, Edit281 and CheckBox13 are filled through the `CR` keys, and
// Edit91 and the model list ComboBox16 are not read from `Defaults` at all.
constexpr KeyRun kDefaultsOrder[] = {
    {"RB", 1, 8},    {"ET", 1, 5},     {"RB", 9, 17},    {"RB", 20, 25},  {"ET", 6, 6},   {"RB", 30, 37},
    {"ET", 7, 11},   {"CKB", 1, 1},    {"RB", 38, 40},   {"ET", 17, 34},  {"CR", 1, 6},   {"RB", 18, 19},
    {"RB", 26, 29},  {"RB", 41, 42},   {"ET", 12, 16},   {"CKB", 2, 2},   {"RB", 43, 45}, {"ET", 35, 52},
    {"CB", 17, 17},  {"ET", 54, 58},   {"CB", 1, 3},     {"ET", 59, 62},  {"CB", 4, 10},  {"CKB", 3, 4},
    {"CB", 11, 14},  {"CKB", 5, 5},    {"ET", 63, 90},   {"CB", 15, 15},  {"CKB", 7, 9},  {"CKB", 6, 6},
    {"CKB", 10, 12}, {"CKB", 14, 14},  {"ET", 92, 280},  {"ET", 282, 290},
};

// Relay 1 mode 5 does not exist, so its key selects mode 1.
constexpr int kRelay1Mode5Key = 34;
const QString kRelay1Mode1 = QStringLiteral("RadioButton30");
// A file without them leaves the keyboard-mode and dial-during-call choices as they are.
constexpr int kKeepIfMissing[] = {20, 22};

const QString kCodeRelayFlag = QStringLiteral("CheckBox13");
const QStringList kCodeRelayCommands = {"Edit53", "Edit281", "Edit291", "Edit292", "Edit293"};
const QString kCodeRelayCommandDefault = QStringLiteral("0000");

const SettingDef &definition(const IntercomSettings &s, const QString &name)
{
    // The result is dereferenced unchecked, so a name built from a key must exist in the schema.
    // Extending a run to a number without a control would break this.
    return *s.schema().find(name);
}

void applyRadioKey(IntercomSettings &s, const IniFile &ini, int n)
{
    const QString member = QStringLiteral("RadioButton%1").arg(n);
    const SettingDef &d = definition(s, member);
    // Each option button has its own key. A missing key counts as "1" for the schema's default
    // member and as "0" for the others, so a file that names no button of a group selects the
    // default. The exceptions in kKeepIfMissing count as "0" too.
    const bool isDefault = d.members.indexOf(member) == d.defaultValue.toInt();
    const bool keep = std::find(std::begin(kKeepIfMissing), std::end(kKeepIfMissing), n) != std::end(kKeepIfMissing);
    const QString fallback = isDefault && !keep ? kYes : QStringLiteral("0");
    // A "0" does not deselect anything. If several buttons of one group have "1", each is selected
    // in turn and the last one read stays.
    if (ini.text(kDefaults, "RB" + QByteArray::number(n), fallback) == kYes)
        s.select(n == kRelay1Mode5Key ? kRelay1Mode1 : member);
}

void applyDefaultsKey(IntercomSettings &s, const IniFile &ini, const char *prefix, int n)
{
    const QByteArray kind(prefix);
    const QByteArray key = kind + QByteArray::number(n);
    if (kind == "RB") {
        applyRadioKey(s, ini, n);
    } else if (kind == "ET") {
        const QString name = QStringLiteral("Edit%1").arg(n);
        // The text is stored as the file gives it; neither the key filter, the length limit nor
        // the leave-field rule runs.
        s.setText(name, ini.text(kDefaults, key, definition(s, name).defaultValue));
    } else if (kind == "CB") {
        const QString name = QStringLiteral("ComboBox%1").arg(n);
        // An index that does not fit is handled by the setter, which for a list means nothing is
        // selected.
        s.setIndex(name, ini.integer(kDefaults, key, definition(s, name).defaultValue.toInt()));
    } else if (kind == "CKB") {
        const QString name = QStringLiteral("CheckBox%1").arg(n);
        // Only the exact text "1" ticks the box; a word such as "yes" leaves it clear.
        s.setFlag(name, ini.text(kDefaults, key, definition(s, name).defaultValue) == kYes);
    } else {
        // CR01 switches the code relay, CR02..CR06 are its commands.
        const QByteArray crKey = QByteArray("CR0") + QByteArray::number(n);
        // CR01 sets the flag. The others are shifted by two into the command list, so CR02 fills
        // Edit53 and CR06 fills Edit293.
        if (n == 1)
            s.setFlag(kCodeRelayFlag, ini.text(kDefaults, crKey, QStringLiteral("0")) == kYes);
        else
            s.setText(kCodeRelayCommands.at(n - 2), ini.text(kDefaults, crKey, kCodeRelayCommandDefault));
    }
}

// The template as read, or nothing when there is no readable file.
std::optional<IniFile> readTemplate(const QString &path)
{
    // A folder or a missing path is treated like a file that fails to load: the callers get
    // nothing and use their fallback.
    if (!QFileInfo(path).isFile())
        return std::nullopt;
    Result<IniFile> ini = IniFile::load(path);
    if (!ini)
        return std::nullopt;
    return ini.value();
}

} // namespace

// Without a readable template the restrictions are lifted and the result reports failure with a
// message, so the program can go on with every listed control available. Template fields that
// liftRestrictions does not set keep their values.
TemplateResult ApplyTemplate(const QString &templatePath, IntercomSettings &settings, CommLog *log,
                             const CableHooks &hooks, const QString &programFolder,
                             const QString &keypadProgramFile)
{
    logLine(log, QStringLiteral("Template file: ") + templatePath);
    const std::optional<IniFile> ini = readTemplate(templatePath);
    if (!ini) {
        logLine(log, QStringLiteral("Template file: BASIC - no file"));
        liftRestrictions(settings);
        return {false, UserMessage{{kNoTemplateFile}, TextKey{}, MessageIcon::Information}};
    }
    return ApplyTemplate(*ini, settings, log, hooks, programFolder, keypadProgramFile);
}

TemplateResult ApplyTemplate(const IniFile &templateFile, IntercomSettings &settings, CommLog *log,
                             const CableHooks &hooks, const QString &programFolder,
                             const QString &keypadProgramFile)
{
    TemplateState &t = settings.templateState();
    // These helpers log each value as it is read, fallbacks included, so the log shows what was
    // applied even for keys the file lacks.
    const auto read = [&](const char *key, const QString &fallback, const QString &logPrefix) {
        const QString value = templateFile.text(kEnable, key, fallback);
        logLine(log, logPrefix + value);
        return value;
    };
    const auto yes = [&](const char *key, const char *fallback) {
        return read(key, QString::fromLatin1(fallback), QString::fromLatin1(key) + QStringLiteral(": ")) == kYes;
    };
    const auto integer = [&](const char *key, int fallback) {
        const int value = templateFile.integer(kEnable, key, fallback);
        logLine(log, QString::fromLatin1(key) + QStringLiteral(": ") + QString::number(value));
        return value;
    };

    // Kept in the template state as well as passed to the hooks, since the device session later
    // reads it to choose the emulated cable.
    t.ardoCable = read("ArdoCable", QStringLiteral("0"), QStringLiteral("Kind of Cable USB (Ardo=1/QARM=0): ")) == kYes;
    applyCableKind(t.ardoCable, hooks, log);

    const bool ardoKey = read("ArdoKey", QStringLiteral("0"), QStringLiteral("Possible use ArdoKey set: ")) == kYes;
    // This reference points into a hash, and asking for another control may insert an entry and
    // move it. Finish with it before the next state() call.
    ControlState &key1 = settings.state(QStringLiteral("key1"));
    key1.visible = ardoKey;
    // Visibility depends on the template alone, but the command can be used only if the keypad
    // program is in the program folder.
    key1.enabled = ardoKey && QFileInfo(inFolder(programFolder, keypadProgramFile)).isFile();

    // A hidden Edit91 takes the model's number, which the next key brings.
    const bool basicButtons = yes("BasicButtons", "1");
    // Read here without logging because a hidden Edit91 needs it at once; the logged read follows
    // below.
    const int basicNumber = templateFile.integer(kEnable, "BasicNumber", kDefaultBasicNumber);
    for (const QString &c : {QStringLiteral("Edit91"), QStringLiteral("Label123")}) {
        settings.state(c).visible = basicButtons;
        settings.state(c).bold = basicButtons;
    }
    if (!basicButtons)
        settings.setText(QStringLiteral("Edit91"), QString::number(basicNumber));

    t.buttonsLimit = integer("BasicNumber", kDefaultBasicNumber);
    // Must follow the new limit: a count kept from a larger model, such as 8 under a limit of 4,
    // is cut to 4 here.
    correctMainButtons(settings, t.buttonsLimit);

    // The key is inverted: "1" hides the group and a missing key shows it.
    settings.state(QStringLiteral("GroupBox8")).visible = !yes("KeyAuto", "0");

    const bool keyboard = yes("Keyboard", "1");
    setEnabled(settings, kKeyboardPositions, keyboard);
    setEnabled(settings, kKeyboardModeMembers, keyboard);
    setVisible(settings, kKeyboardGroups, keyboard);
    // Without a keyboard the groups are only hidden, and the choice moves to RadioButton9 so that
    // it does not stay on a position that can no longer be picked.
    if (keyboard)
        setEnabled(settings, kKeyboardGroups, true);
    else
        settings.select(QStringLiteral("RadioButton9"));

    setRelay2Present(settings, yes("Rele2", "1"));

    const bool externalPower = yes("ExternalPower", "1");
    // Disabling a control does not change its value, so the modes that need external power are
    // first replaced by mode 1 and the flag is cleared. Otherwise the record would keep a value
    // the user could not change.
    if (!externalPower) {
        settings.select(kRelay1Mode1);
        settings.setFlag(QStringLiteral("CheckBox6"), false);
    }
    setEnabled(settings, kExternalPowerModes, externalPower);
    settings.state(QStringLiteral("CheckBox6")).enabled = externalPower;

    const bool exitButton = yes("ExitButton", "1");
    // GroupBox15 is also in the second relay's list, but that list sets its visibility and this
    // one its enabled state, so the two keys do not undo each other.
    setEnabled(settings, kExitButtons, exitButton);
    if (!exitButton) {
        settings.select(QStringLiteral("RadioButton38"));
        settings.select(QStringLiteral("RadioButton43"));
    }

    const bool rtc = yes("RTC", "1");
    // The flag is cleared before its box is disabled, so it cannot stay ticked on a model without
    // the clock.
    if (!rtc)
        settings.setFlag(QStringLiteral("CheckBox5"), false);
    settings.state(QStringLiteral("CheckBox5")).enabled = rtc;
    setEnabled(settings, kTimeFromPc, rtc);
    settings.state(QStringLiteral("GroupBox28")).visible = rtc;

    // This block has to come after the ExternalPower and RTC keys. Both of those set states that
    // it overrides: RadioButton37 and RadioButton42 were enabled with external power, and
    // GroupBox28 was shown with the clock. For a model without the chipset they keep what those
    // keys decided.
    t.chipSet = yes("ChipSet", "0");
    settings.state(QStringLiteral("Sampleoftones1")).enabled = !t.chipSet;
    settings.state(QStringLiteral("RadioButton2")).enabled = !t.chipSet;
    setVisible(settings, kChipSetDialParameters, !t.chipSet);
    settings.setNavBlank(NavNode::kHandsFree, t.chipSet);
    settings.setNavBlank(NavNode::kDayNight, t.chipSet);
    setVisible(settings, kAudioGroups, !t.chipSet);
    settings.state(QStringLiteral("CheckBox5")).visible = !t.chipSet;
    settings.state(QStringLiteral("Button1")).visible = !t.chipSet;
    if (t.chipSet) {
        // RadioButton2 has just been disabled, so the choice moves to RadioButton1.
        settings.select(QStringLiteral("RadioButton1"));
        settings.state(QStringLiteral("RadioButton37")).enabled = false;
        settings.state(QStringLiteral("RadioButton42")).enabled = false;
        // Only RTC shows the schedule again.
        settings.state(QStringLiteral("GroupBox28")).visible = false;
    }

    // The leave-field rule for Edit91 uses this code: with "4" it does not accept three main
    // buttons.
    t.labelCode = read("Labels", kDefaultLabels, QStringLiteral("Labels: "));

    t.buttons = integer("Buttons", kDefaultButtons);
    // The page nodes 16 to 25 set here do not overlap the nodes blanked above, so this step cannot
    // bring those back.
    limitButtons(settings, t.buttons);

    return {true, std::nullopt};
}

void LoadModelDefaults(const QString &templatePath, IntercomSettings &settings, CommLog *log)
{
    logLine(log, QStringLiteral("Defaults: ") + templatePath);
    const std::optional<IniFile> ini = readTemplate(templatePath);
    if (!ini) {
        logLine(log, QStringLiteral("Defaults: BASIC - no file"));
        // The built-in defaults cover a smaller set than a file does: settings without one, such
        // as the code relay and CheckBox14, keep their present values.
        settings.ApplyBuiltInDefaults();
        return;
    }
    LoadModelDefaults(*ini, settings);
}

void LoadModelDefaults(const IniFile &templateFile, IntercomSettings &settings)
{
    // Nothing is cleared beforehand; a key the file lacks takes its own fallback. The runs must
    // stay in this order, because a relay mode is accepted or reset according to the other relay's
    // mode at that moment.
    for (const KeyRun &run : kDefaultsOrder) {
        for (int n = run.from; n <= run.to; ++n)
            applyDefaultsKey(settings, templateFile, run.prefix, n);
    }
}

QString ModelPicturePath(const QString &picturePath, const QString &programFolder, CommLog *log)
{
    // The length test comes first, so an empty or very short path never reaches the file system.
    // The substitute picture is returned without checking that it exists, so the caller must cope
    // with a missing one.
    const bool usable = picturePath.size() >= kMinPicturePath && QFileInfo(picturePath).isFile();
    const QString path = usable ? picturePath : inFolder(programFolder, kBlankPicture);
    logLine(log, QStringLiteral("Picture file: ") + path);
    return path;
}
