/*
 * Builds the table that describes each intercom setting: its control name, file tag, record
 * number, default, input rules and caption. The constructor feeds a Builder one definition after
 * another, then adds the units in a second pass and stores the finished list. The order of those
 * calls is the record order of settings files, so it carries meaning beyond layout. Lookups go
 * through instance(), which creates the table on first use, and indexOf, which maps names, tags
 * and radio buttons to positions. The number-to-control arithmetic for telephone numbers exists in
 * both directions and has to stay in step.
 */
#include "settings_schema.h"

#include <QHash>

namespace {

// The order given is kept, and it matters: a choice stores the position of its radio button in
// this list, not the button's number.
QStringList numbered(const QString &prefix, std::initializer_list<int> numbers)
{
    QStringList out;
    for (int n : numbers)
        out << prefix + QString::number(n);
    return out;
}

// Both ends are included, so range(-16, -4) has 13 items and index 6 is "-10". The sign of `step`
// selects the comparison; it must not be 0, which would never advance.
QStringList range(int from, int to, int step = 1, const QString &suffix = {})
{
    QStringList out;
    for (int v = from; step > 0 ? v <= to : v >= to; v += step)
        out << QString::number(v) + suffix;
    return out;
}

QString edit(int n) { return QStringLiteral("Edit%1").arg(n); }

// Collects definitions in call order. Each adding method appends exactly one, so inserting a call
// shifts the record number of everything after it.
class Builder {
public:
    QList<SettingDef> defs;

    // The definition is named after the group box, while `members` holds its radio buttons. The
    // default is a position: 1 for "Mode" selects RadioButton4, the second member.
    void choice(const QString &tag, const QString &group, const QStringList &members, int def,
                const QString &code, const QString &caption)
    {
        SettingDef d = base(tag, group, SettingKind::Choice, code, caption);
        d.members = members;
        d.defaultValue = QString::number(def);
        defs << d;
    }
    void text(const QString &tag, const QString &name, int maxLength, KeyFilter filter, LeaveRule rule,
              const QString &def, const QString &code, const QString &caption)
    {
        SettingDef d = base(tag, name, SettingKind::Text, code, caption);
        d.maxLength = maxLength;
        d.filter = filter;
        d.rule = rule;
        d.defaultValue = def;
        defs << d;
    }
    void flag(const QString &tag, const QString &name, bool on, const QString &code, const QString &caption)
    {
        SettingDef d = base(tag, name, SettingKind::Flag, code, caption);
        d.defaultValue = on ? QStringLiteral("1") : QStringLiteral("0");
        defs << d;
    }
    // `def` and `reset` are both positions in `items`, not item texts, and they may differ: "Nobt"
    // has default 4, the item "6", but reset index 3, the item "5".
    void list(const QString &tag, const QString &name, const QStringList &items, int def, int reset,
              const QString &code, const QString &caption)
    {
        SettingDef d = base(tag, name, SettingKind::List, code, caption);
        d.items = items;
        d.filter = KeyFilter::None;
        d.rule = LeaveRule::EmptyList;
        d.defaultValue = QString::number(def);
        d.resetIndex = reset;
        defs << d;
    }
    // Gives access to the newest definition for properties the adding methods take no parameter
    // for. It has to be used before the next definition is added, and the list must not be empty.
    SettingDef &last() { return defs.last(); }

private:
    SettingDef base(const QString &tag, const QString &name, SettingKind kind, const QString &code, const QString &caption)
    {
        SettingDef d;
        d.name = name;
        d.kind = kind;
        d.tag = tag;
        // Counted before the append, so the first definition becomes record 1. This holds only
        // while the caller appends the result before calling base() again.
        d.record = int(defs.size()) + 1;
        d.code = code;
        d.caption = caption;
        return d;
    }
};

// External codes of one relay: validity o/d/n, codes 1-6, in the file's order.
void externalCodes(Builder &b, int relay, int firstEdit)
{
    const struct { QChar letter; const char *code; const char *caption; } classes[] = {
        {u'o', "32", "Valid 24 hours a day"},
        {u'd', "33", "Valid during DAY mode only"},
        {u'n', "34", "Valid during NIGHT mode only"},
    };
    // The control number runs on across the three classes instead of restarting. Relay 1 covers
    // Edit17 to Edit34 and relay 2 Edit35 to Edit52. For relay 2, day code 3 is Edit43 with tag
    // "Kd32", and its code "332" is shared by all six day codes of that relay.
    int n = firstEdit;
    for (const auto &c : classes) {
        for (int k = 1; k <= 6; ++k, ++n) {
            b.text(QStringLiteral("K%1%2%3").arg(c.letter).arg(k).arg(relay), edit(n), 6, KeyFilter::Digits,
                   LeaveRule::ExternalCode, QString(), QString::fromLatin1(c.code) + QString::number(relay),
                   QString::fromLatin1(c.caption));
        }
    }
}

// Adds the 25 records of one relay: seven of its own and 18 external codes. Both relays share this
// layout, so relay 1 fills records 15 to 39 and relay 2 records 41 to 65, each directly after its
// relay mode.
void relay(Builder &b, int r)
{
    const bool one = r == 1;
    const QString rs = QString::number(r);
    // Picks the control number for the relay being built; the tags and codes differ just by the
    // relay digit appended to them.
    const auto e = [&](int r1, int r2) { return edit(one ? r1 : r2); };
    b.text("Ctl" + rs, e(7, 12), 2, KeyFilter::Digits, LeaveRule::ButtonNumber, "01", "31" + rs + "*", "Selected button");
    // The relays' internal codes differ from each other and from the hang-up and mode codes.
    b.text("1im" + rs, e(8, 13), 2, KeyFilter::Code, LeaveRule::TwoCharCode, one ? "12" : "22", "35" + rs,
           "Internal code (from phone) - 1 pulse");
    b.text("2im" + rs, e(9, 14), 2, KeyFilter::Code, LeaveRule::TwoCharCode, one ? "13" : "23", "36" + rs,
           "Internal code (from phone) - 2 pulses");
    b.text("Pdu" + rs, e(10, 15), 3, KeyFilter::Seconds, LeaveRule::Seconds, "5", "37" + rs, "Pulse duration");
    b.text("Pde" + rs, e(11, 16), 3, KeyFilter::Seconds, LeaveRule::Seconds, "5", "30" + rs, "Delay between pulses");
    b.flag("Ovl" + rs, one ? "CheckBox1" : "CheckBox2", true, "38" + rs, "Enable relay control on incomming call");
    b.choice("Exb" + rs, one ? "GroupBox13" : "GroupBox15",
             one ? numbered("RadioButton", {38, 39, 40}) : numbered("RadioButton", {43, 44, 45}), 0, "3*" + rs,
             "Exit button");
    externalCodes(b, r, one ? 17 : 35);
}

} // namespace

// Maps telephone-number record k (1 to 198) to its field. Records 1 to 189 are Edit92 to Edit280
// and records 190 to 198 are Edit282 to Edit290. The step over Edit281 is needed because that
// field belongs to the code relay setting "Kr1p".
QString SettingsSchema::numberControl(int k)
{
    return edit(k <= 189 ? 91 + k : 92 + k);
}

// Returns the day field first and the night field second for buttons 1 to 99. Button 95 uses
// records 185 and 194, that is Edit276 and Edit286.
QPair<QString, QString> SettingsSchema::buttonNumbers(int button)
{
    // Ten buttons to a page of twenty records, the day numbers first; the last page holds
    // nine buttons, records 181-189 and 190-198.
    if (button > 90)
        return {numberControl(180 + (button - 90)), numberControl(189 + (button - 90))};
    // Button 25 is the fifth on the third page: 2 * 20 + 4 + 1 = 45. Its night number lies ten
    // records further at 55, giving Edit136 and Edit146.
    const int k = (button - 1) / 10 * 20 + (button - 1) % 10 + 1;
    return {numberControl(k), numberControl(k + 10)};
}

QString PageLiterals::externalCodeLabel(int k)
{
    return k == 6 ? QStringLiteral("*") : QString::number(k);
}

SettingsSchema::SettingsSchema()
{
    // The calls below must keep their order, because settings files are matched by position. The
    // telephone numbers end at record 328, the code relay at 334 and the mute flag is 335, the
    // three lengths that the settings file reader accepts.
    Builder b;
    b.choice("Dial", "GroupBox1", numbered("RadioButton", {1, 2}), 0, "41", "Dialing");
    b.choice("Mode", "GroupBox2", numbered("RadioButton", {3, 4}), 1, "47", "Mode");
    b.choice("Prol", "GroupBox3", numbered("RadioButton", {5, 6}), 0, "42", "Extending the phone call");
    b.choice("Hang", "GroupBox4", numbered("RadioButton", {7, 8}), 0, "4*", "Hang up by pressing the same button");
    b.text("Pass", "Edit1", 4, KeyFilter::Digits, LeaveRule::Password, "4729", "44",
           "Password to access the programming mode");
    b.text("Khg1", "Edit2", 2, KeyFilter::Code, LeaveRule::TwoCharCode, "55", "431", "Code to hang up");
    b.text("Khg2", "Edit3", 2, KeyFilter::Code, LeaveRule::TwoCharCode, "66", "432", "Code to hang up");
    b.text("Days", "Edit4", 2, KeyFilter::Code, LeaveRule::TwoCharCode, "11", "45", "Code to switch to DAY mode");
    b.text("Nigs", "Edit5", 2, KeyFilter::Code, LeaveRule::TwoCharCode, "11", "46", "Code to switch to NIGHT mode");
    // RadioButton16 stands fourth on purpose of the stored value: 3 means RadioButton16, and
    // RadioButton12 is 4.
    b.choice("Cmod", "GroupBox8", numbered("RadioButton", {9, 10, 11, 16, 12, 13, 14, 15, 17}), 0, "48",
             "Keyboard location");
    b.choice("Kmod", "GroupBox9", numbered("RadioButton", {20, 21}), 0, "49", "Keyboard mode");
    b.choice("Ddac", "GroupBox10", numbered("RadioButton", {22, 23, 24, 25}), 0, "40", "Dial DTMF codes during a call");
    b.text("Dela", "Edit6", 3, KeyFilter::Seconds, LeaveRule::Seconds, "15", "39",
           "Delay for relay 2 activation after relay 1 was deactivated (mode = 5)");
    b.choice("Mor1", "GroupBox11", numbered("RadioButton", {30, 31, 32, 33, 34, 35, 36, 37}), 0, "311", "Relay mode 1");
    relay(b, 1);
    // The button numbers have gaps here, so the same stored value names different buttons for the
    // two relays: 6 is RadioButton36 for relay 1 and RadioButton41 for relay 2.
    b.choice("Mor2", "GroupBox14", numbered("RadioButton", {18, 19, 26, 27, 28, 29, 41, 42}), 0, "312", "Relay mode 2");
    relay(b, 2);

    b.list("Mdho", "ComboBox17", {"0.5", "1", "2", "3", "4", "5", "6", "7", "8", "9", "15", "30"}, 2, 2, "52",
           "Maximum call duration");
    b.text("Pznv", "Edit54", 1, KeyFilter::OneToNine, LeaveRule::OneDigit, "2", "51",
           "Number of rings before intercom picks up (incomming call)");
    b.text("Cmst", "Edit55", 1, KeyFilter::OneToNine, LeaveRule::OneDigit, "2", "53", "Maximal delay between buttons presses");
    b.text("Cpzv", "Edit56", 1, KeyFilter::OneToFive, LeaveRule::OneDigit, "1", "55", "Delay after pick-up before dialing number");
    b.text("Czpo", "Edit57", 1, KeyFilter::OneToFive, LeaveRule::OneDigit, "2", "54", "Hang up time during redial");
    b.text("Pvno", "Edit58", 2, KeyFilter::Digits, LeaveRule::Rings, "12", "56",
           "Number of rings before hang up or redial (outgoing call)");
    b.list("Foft", "ComboBox1",
           {"275-375", "325-425", "375-475", "425-525", "475-575", "525-625", "575-675", "625-725", "675-775", "725-825"},
           2, 2, "500", "Tone frequency");
    b.list("Nobt", "ComboBox2", range(2, 10), 4, 3, "501", "Number of busy tones");
    b.list("Dpto", "ComboBox3", range(1, 5), 2, 2, "502", "Permanent tone duration");
    // list() sets the filter to None; this is the one list that gets a digit filter instead.
    b.last().filter = KeyFilter::Digits;
    b.text("Dton", "Edit59", 3, KeyFilter::Digits, LeaveRule::Dtmf10, "100", "503", "DTMF tone duration");
    b.text("Dmez", "Edit60", 3, KeyFilter::Digits, LeaveRule::Dtmf10, "100", "504", "DTMF space duration");
    b.text("Dfla", "Edit61", 3, KeyFilter::Digits, LeaveRule::Round100, "100", "505", "Flash duration");
    // The two Round100 settings are the ones given bounds here, 100 to 600 for this one and 500 to
    // 1400 for the next. Each pair must follow its own text() call, since last() moves on with the
    // next definition.
    b.last().lowBound = 100;
    b.last().highBound = 600;
    b.text("Dpau", "Edit62", 4, KeyFilter::Digits, LeaveRule::Round100, "800", "506",
           "Duration of Pause/interdigit spaces in pulse dialing");
    b.last().lowBound = 500;
    b.last().highBound = 1400;
    b.list("Ldtt", "ComboBox4", range(-16, -4), 6, 6, "507", "Level of DTMF tone");
    b.list("Pree", "ComboBox5", {"2.2", "3.2"}, 0, 0, "508", "Pre-emphasis (DTMF high/low group ratio)");
    b.list("Conf", "ComboBox6", {"-15", "-9", "-3", "+3"}, 1, 1, "509", "Tones monitoring level");
    b.list("Lmic", "ComboBox7", range(1, 16), 7, 7, "71", "Receive level (speaker volume)");
    b.list("Ltra", "ComboBox8", range(1, 16), 7, 7, "72", "Transmit level (microphone gain)");
    b.list("Lrec", "ComboBox9", range(1, 16), 7, 7, "73", "Level of the MIC/SPK ratio");
    b.list("Lsig", "ComboBox10", range(-16, -4), 6, 6, "70", "Level of signalling tones");
    b.flag("Scli", "CheckBox3", true, "74", "Soft clipping for transmit and receive");
    b.flag("Bgrn", "CheckBox4", true, "75", "Enable background noise monitoring");
    // Default and reset differ again: index 1 is "180" and index 2 is "240". "Loos" below likewise
    // has default "20-50" and reset "off".
    b.list("Blev", "ComboBox11", {"120", "180", "240", "300"}, 1, 2, "76", "Background noise level");
    b.list("Spee", "ComboBox12", {"1", "2", "4", "8"}, 1, 1, "77", "Handsfree voice direction switching speed");
    b.list("Dcma", "ComboBox13", {"3.5", "4.5"}, 1, 1, "78", "DC-mask (DC characteristics of telephone line)");
    b.list("Loos", "ComboBox14", {"off", "20-50", "45-75"}, 1, 0, "79", "Line loss compenzation");
    b.flag("Auto", "CheckBox5", false, "09", "Enable automatic DAY/NIGHT switching");
    for (int k = 1; k <= 28; ++k) {
        // Each day takes four records: hour and minute of the day's beginning, then of the
        // night's. For k = 7 the day is 6 / 4 = 1, k is odd and 6 % 4 = 2, so this is the night
        // hour in Edit69 with tag "Ti07". Days count from 0 here but from 1 in ScheduleEditor,
        // where the same field is day 2, field 2.
        const int day = (k - 1) / 4;
        const bool hour = (k % 2) == 1;
        const bool dayStart = ((k - 1) % 4) < 2;
        b.text(QStringLiteral("Ti%1").arg(k, 2, 10, QLatin1Char('0')), edit(62 + k), 2, KeyFilter::Digits,
               hour ? LeaveRule::ScheduleHour : LeaveRule::ScheduleMinute, "00", QStringLiteral("0%1").arg(day),
               QString(dayStart ? "Beginning of the day" : "Beginning of the night") + (hour ? ", hour" : ", minute"));
    }
    b.list("Spih", "ComboBox15", {"Off", "Type 1", "Type 2"}, 1, 1, "62", "Pickup and hangup line signaling");
    b.flag("Sclo", "CheckBox7", false, "65", "Relay switching signaling (open the door)");
    b.flag("Stic", "CheckBox8", false, "63", "Ticking into conversation");
    b.flag("Soth", "CheckBox9", true, "61", "Other tones");
    b.flag("Expw", "CheckBox6", false, "64", "External power supply (DIP 3,4 = ON)");
    b.flag("Dtmi", "CheckBox10", false, "66", "Disable DTMF reception from microphone");
    b.flag("Baby", "CheckBox11", false, "67", "Baby call");
    b.flag("Siem", "CheckBox12", false, "6*", "Delayed power-on of the intercom");
    // The model list comes from the language file; its items are filled at run time.
    b.list("Modl", "ComboBox16", {}, 0, 0, QString(), "Intercom model");
    b.last().builtInDefault = false;
    b.text("Ptla", "Edit91", 1, KeyFilter::ZeroToFour, LeaveRule::MainButtons, QString(), "6#",
           "Number of buttons on the main module");
    b.last().builtInDefault = false;
    for (int k = 1; k <= 198; ++k) {
        // The inverse of buttonNumbers, so a change to one needs the same change in the other.
        // Record 45 gives page 2, a day number and button 2 * 10 + 4 + 1 = 25; record 55 gives the
        // night number of the same button.
        const int page = (k - 1) / 20;
        // From record 181 on, the halves are nine records long, not ten, and the page formula no
        // longer fits. Record 194 is past 189, hence a night number, for button 90 + 5 = 95.
        const bool last = k > 180;
        const bool day = last ? k <= 189 : ((k - 1) % 20) < 10;
        const int button = last ? (day ? 90 + (k - 180) : 90 + (k - 189)) : page * 10 + (k - 1) % 10 + 1;
        b.text(QStringLiteral("M%1").arg(k, 3, 10, QLatin1Char('0')), numberControl(k), 24, KeyFilter::Number,
               LeaveRule::None, QString(), QString(),
               QStringLiteral("Button %1, %2").arg(button).arg(day ? "Day / Group1" : "Night / Group2"));
    }
    b.flag("Kren", "CheckBox13", false, "3#0",
           "Code Relay used (Code Relay is controlled by a combination of bits representing commands)");
    b.last().builtInDefault = false;
    // The control numbers are listed one by one because they follow no sequence: Edit53 and
    // Edit281 lie in gaps left by the external codes and the telephone numbers.
    const struct { const char *tag; int edit; const char *code; const char *caption; } commands[] = {
        {"Kr1t", 53, "3#1", "1 pulse, activated by external code (buttons, keyboard)"},
        {"Kr1p", 281, "3#2", "1 pulse, activated by internal code (from telephone)"},
        {"Kr2t", 291, "3#3", "2 pulses, activated by external code (buttons, keyboard)"},
        {"Kr2p", 292, "3#4", "2 pulses, activated by internal code (from telephone)"},
        {"Krot", 293, "3#5", "Activated by other relay modes"},
    };
    for (const auto &c : commands) {
        b.text(c.tag, edit(c.edit), 4, KeyFilter::Bits, LeaveRule::CodeRelay, "0000", c.code, c.caption);
        // Has to stay inside the loop: after it, last() would reach "Krot" alone.
        b.last().builtInDefault = false;
    }
    b.flag("MutA", "CheckBox14", false, "68", "Mute speaker when relay is activated");
    b.last().builtInDefault = false;

    // Units beside their values, each in a label of its own that templates may address.
    const struct { const char *setting; const char *label; const char *unit; } units[] = {
        {"Edit6", "Label249", "s"},      {"Edit10", "Label250", "s"},     {"Edit11", "Label251", "s"},
        {"Edit15", "Label252", "s"},     {"Edit16", "Label253", "s"},     {"ComboBox17", "Label245", "min"},
        {"Edit55", "Label246", "s"},     {"Edit56", "Label247", "s"},     {"Edit57", "Label248", "s"},
        {"ComboBox1", "Label70", "Hz"},  {"ComboBox3", "Label71", "s"},   {"Edit59", "Label76", "ms"},
        {"Edit60", "Label77", "ms"},     {"Edit61", "Label78", "ms"},     {"Edit62", "Label79", "ms"},
        {"ComboBox4", "Label80", "dBm"}, {"ComboBox5", "Label81", "dB"},  {"ComboBox6", "Label82", "dB"},
        {"ComboBox10", "Label90", "dBm"}, {"ComboBox11", "Label94", "mV"}, {"ComboBox12", "Label95", "ms"},
        {"ComboBox13", "Label96", "V"},  {"ComboBox14", "Label98", "mA"},
    };
    // Runs after the last definition because it finds settings by name in the finished list. A
    // name that matches nothing is skipped without notice, and settings missing from the table
    // keep an empty unit and label.
    for (const auto &u : units) {
        for (SettingDef &d : b.defs) {
            if (d.name == QLatin1String(u.setting)) {
                d.unit = QString::fromLatin1(u.unit);
                d.unitLabel = QString::fromLatin1(u.label);
            }
        }
    }

    // From here on, position i holds record i + 1, which lets the settings file code use one index
    // for both.
    m_settings = b.defs;
}

// The table is built on the first call, and C++ guarantees that this happens once even with
// several threads. Callers share one constant object that lives until the program ends.
const SettingsSchema &SettingsSchema::instance()
{
    static const SettingsSchema schema;
    return schema;
}

// Looks a setting up regardless of case by control name, file tag or one of its radio buttons.
// "GroupBox2", "Mode" and "RadioButton4" all give 1, so a radio button leads to its group and not
// to its own position in it. An unknown name gives -1.
int SettingsSchema::indexOf(const QString &nameOrTag) const
{
    // The hash is static, so it is filled once, from the object that makes the first call, and
    // then serves all lookups.
    static const QHash<QString, int> index = [this] {
        QHash<QString, int> h;
        for (int i = 0; i < m_settings.size(); ++i) {
            const SettingDef &d = m_settings[i];
            // A repeated key would silently replace the earlier entry, so names, tags and members
            // have to stay distinct from one another even when case is ignored.
            h.insert(d.name.toLower(), i);
            h.insert(d.tag.toLower(), i);
            for (const QString &m : d.members)
                h.insert(m.toLower(), i);
        }
        return h;
    }();
    return index.value(nameOrTag.toLower(), -1);
}

const SettingDef *SettingsSchema::find(const QString &nameOrTag) const
{
    const int i = indexOf(nameOrTag);
    // The pointer refers into the schema's own list and is not the caller's to delete; an unknown
    // name gives a null pointer, which callers must test for.
    return i < 0 ? nullptr : &m_settings.at(i);
}
