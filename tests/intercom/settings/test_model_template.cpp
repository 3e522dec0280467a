/*
 * Checks how a model's template file shapes the settings. ApplyTemplate reads the Enable section,
 * which shows, hides or disables controls, blanks navigation entries and forces some values;
 * LoadModelDefaults reads the Defaults section into the values themselves. The tests share a
 * fixture that writes a small model.ini into a temporary folder, passes it to one of the two
 * functions and inspects the settings object. That object lives on between calls within a test, so
 * a second template can prove that it lifts what the first one restricted. The last tests run the
 * same functions on the shipped templates and check the shipped pictures.
 */
#include "comm_log.h"
#include "ini_file.h"
#include "intercom_settings.h"
#include "model_template.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFileInfo>

#include <optional>
#include <set>
#include <utility>

namespace {

// ApplyTemplate gets this name together with a folder. Whether the file exists there decides if
// key1 is enabled or only visible under ArdoKey=1.
const QString kKeypadProgram = QStringLiteral("Tarnel.exe");

// How a template leaves a control.
enum class Look { Shown, Disabled, Hidden, Gone };

// Ends each line with CR LF, the last one included, which is the line ending the shipped templates
// are also required to have.
QByteArray joined(std::initializer_list<const char *> lines)
{
    QByteArray out;
    for (const char *l : lines)
        out += QByteArray(l) + "\r\n";
    return out;
}

// GoogleTest builds a new fixture for each test, so folder and settings start fresh there. Within
// one test they carry over from call to call, which loops over cases have to allow for.
class ModelTemplateTest : public ::testing::Test {
protected:
    // Replaces model.ini with an Enable section holding just these lines. A key left out is
    // therefore missing for this call and takes its fallback, even if the previous call had set
    // it.
    TemplateResult apply(std::initializer_list<const char *> enable, const CableHooks &hooks = {})
    {
        folder.write(QStringLiteral("model.ini"), "[Enable]\r\n" + joined(enable));
        return ApplyTemplate(folder.file(QStringLiteral("model.ini")), settings, nullptr, hooks, folder.path(),
                             kKeypadProgram);
    }
    // Writes a file without an Enable section and does not call ApplyTemplate, so values are
    // loaded under whatever restrictions the settings already have.
    void loadDefaults(std::initializer_list<const char *> defaults)
    {
        folder.write(QStringLiteral("model.ini"), "[Defaults]\r\n" + joined(defaults));
        LoadModelDefaults(folder.file(QStringLiteral("model.ini")), settings, nullptr);
    }
    void expectLook(const char *control, Look look) const
    {
        // The two flags encode the four looks: Shown is visible and enabled, Disabled only
        // visible, Hidden only enabled, Gone neither. A hidden control that was also disabled
        // would therefore fail as Hidden.
        const ControlState s = settings.stateOf(QString::fromLatin1(control));
        EXPECT_EQ(s.visible, look == Look::Shown || look == Look::Disabled) << control;
        EXPECT_EQ(s.enabled, look == Look::Shown || look == Look::Hidden) << control;
    }
    // Every setting away from its default: the last member, the first item, flags toggled.
    void dirtyAll()
    {
        for (int i = 0; i < settings.schema().count(); ++i) {
            const SettingDef &d = settings.schema().settings()[i];
            switch (d.kind) {
            // The raw 9 is stored even where LeaveField would repair it; Edit53, for example,
            // keeps it.
            case SettingKind::Text: settings.setTextAt(i, QStringLiteral("9")); break;
            case SettingKind::Choice: settings.setIndexAt(i, int(d.members.size()) - 1); break;
            case SettingKind::List: settings.setIndexAt(i, 0); break;
            case SettingKind::Flag: settings.setIndexAt(i, d.defaultValue == QLatin1String("1") ? 0 : 1); break;
            }
        }
    }

    TempFolder folder;
    IntercomSettings settings;
};

// One template line with its expected effects, sorted by kind. An empty list means that the row
// makes no statement about that kind, not that nothing happens.
struct EnableCase {
    const char *line;
    const char *before; // the opposite value, applied first so the case must undo it
    QList<std::pair<const char *, Look>> looks;
    QStringList selected;
    QStringList flagsOff;
    QList<std::pair<int, bool>> navBlank;
};

TEST_F(ModelTemplateTest, EachEnableKeyRestrictsAndReleases)
{
    using enum Look;
    // Rows come in pairs that swap line and before, so each key is tested in both directions.
    // KeyAuto works the other way round from BasicButtons: 1 hides its group and 0 shows it.
    // ArdoKey=1 gives Disabled here because the folder holds no keypad program.
    const EnableCase cases[] = {
        {"ArdoKey=1", "ArdoKey=0", {{"key1", Disabled}}, {}, {}, {}},
        {"ArdoKey=0", "ArdoKey=1", {{"key1", Gone}}, {}, {}, {}},
        {"BasicButtons=1", "BasicButtons=0", {{"Edit91", Shown}, {"Label123", Shown}}, {}, {}, {}},
        {"BasicButtons=0", "BasicButtons=1", {{"Edit91", Hidden}, {"Label123", Hidden}}, {}, {}, {}},
        {"KeyAuto=1", "KeyAuto=0", {{"GroupBox8", Hidden}}, {}, {}, {}},
        {"KeyAuto=0", "KeyAuto=1", {{"GroupBox8", Shown}}, {}, {}, {}},
        {"Keyboard=1", "Keyboard=0",
         {{"RadioButton10", Shown}, {"RadioButton17", Shown}, {"RadioButton20", Shown}, {"RadioButton25", Shown},
          {"GroupBox9", Shown}, {"GroupBox10", Shown}},
         {}, {}, {}},
        {"Keyboard=0", "Keyboard=1",
         {{"RadioButton9", Shown}, {"RadioButton10", Disabled}, {"RadioButton16", Disabled},
          {"RadioButton17", Disabled}, {"RadioButton21", Disabled}, {"RadioButton25", Disabled},
          {"GroupBox9", Hidden}, {"GroupBox10", Hidden}},
         {"RadioButton9"}, {}, {}},
        {"Rele2=1", "Rele2=0",
         {{"GroupBox14", Shown}, {"GroupBox15", Shown}, {"InternalCodes2", Shown}, {"GroupBox20", Shown},
          {"GroupBox21", Shown}, {"GroupBox22", Shown}, {"Edit6", Shown}, {"Label17", Shown}, {"Label249", Shown}},
         {}, {}, {{NavNode::kRelay2, false}, {NavNode::kExternalCodes2, false}}},
        {"Rele2=0", "Rele2=1",
         {{"GroupBox14", Hidden}, {"GroupBox15", Hidden}, {"InternalCodes2", Hidden}, {"GroupBox20", Hidden},
          {"GroupBox21", Hidden}, {"GroupBox22", Hidden}, {"Edit6", Disabled}, {"Label17", Disabled},
          {"Label249", Disabled}},
         {"RadioButton18"}, {}, {{NavNode::kRelay2, true}, {NavNode::kExternalCodes2, true}}},
        {"ExternalPower=1", "ExternalPower=0",
         {{"RadioButton36", Shown}, {"RadioButton37", Shown}, {"RadioButton41", Shown}, {"RadioButton42", Shown},
          {"CheckBox6", Shown}},
         {}, {}, {}},
        {"ExternalPower=0", "ExternalPower=1",
         {{"RadioButton35", Shown}, {"RadioButton36", Disabled}, {"RadioButton37", Disabled},
          {"RadioButton41", Disabled}, {"RadioButton42", Disabled}, {"CheckBox6", Disabled}},
         {"RadioButton30"}, {"CheckBox6"}, {}},
        {"ExitButton=1", "ExitButton=0",
         {{"GroupBox13", Shown}, {"RadioButton40", Shown}, {"GroupBox15", Shown}, {"RadioButton44", Shown}},
         {}, {}, {}},
        {"ExitButton=0", "ExitButton=1",
         {{"GroupBox13", Disabled}, {"RadioButton38", Disabled}, {"RadioButton40", Disabled},
          {"GroupBox15", Disabled}, {"RadioButton43", Disabled}, {"RadioButton45", Disabled}},
         {"RadioButton38", "RadioButton43"}, {}, {}},
        {"RTC=1", "RTC=0",
         {{"CheckBox5", Shown}, {"Button1", Shown}, {"SendtimefromPC1", Shown}, {"GroupBox28", Shown}}, {}, {}, {}},
        {"RTC=0", "RTC=1",
         {{"CheckBox5", Disabled}, {"Button1", Disabled}, {"SendtimefromPC1", Disabled}, {"GroupBox28", Hidden}},
         {}, {"CheckBox5"}, {}},
        {"ChipSet=1", "ChipSet=0",
         {{"Sampleoftones1", Disabled}, {"RadioButton2", Disabled}, {"RadioButton36", Shown},
          {"RadioButton37", Disabled}, {"RadioButton42", Disabled}, {"Edit61", Hidden}, {"Label74", Hidden},
          {"Label78", Hidden}, {"ComboBox4", Hidden}, {"Label83", Hidden}, {"Label80", Hidden},
          {"ComboBox5", Hidden}, {"Label84", Hidden}, {"Label81", Hidden}, {"ComboBox6", Hidden},
          {"Label85", Hidden}, {"Label82", Hidden}, {"GroupBox26", Hidden}, {"GroupBox27", Hidden},
          {"GroupBox28", Hidden}, {"CheckBox5", Hidden}, {"Button1", Hidden}, {"Edit60", Shown}},
         {"RadioButton1"}, {}, {{NavNode::kHandsFree, true}, {NavNode::kDayNight, true}}},
        {"ChipSet=0", "ChipSet=1",
         {{"Sampleoftones1", Shown}, {"RadioButton2", Shown}, {"RadioButton37", Shown}, {"Edit61", Shown},
          {"Label74", Shown}, {"Label78", Shown}, {"ComboBox4", Shown}, {"Label80", Shown}, {"ComboBox6", Shown},
          {"Label82", Shown}, {"GroupBox26", Shown}, {"GroupBox27", Shown}, {"CheckBox5", Shown},
          {"Button1", Shown}},
         {}, {}, {{NavNode::kHandsFree, false}, {NavNode::kDayNight, false}}},
    };
    for (const EnableCase &c : cases) {
        SCOPED_TRACE(c.line);
        // A new object keeps the forced values and restrictions of the previous row out of this
        // one.
        settings = IntercomSettings();
        // The opposite template goes in before the selections below. In the reverse order it could
        // force some of them back itself, and the tested line would have nothing left to correct.
        apply({c.before});
        // Values the "no" side must force back.
        settings.select(QStringLiteral("RadioButton12"));
        settings.select(QStringLiteral("RadioButton27"));
        settings.select(QStringLiteral("RadioButton36"));
        settings.select(QStringLiteral("RadioButton40"));
        settings.select(QStringLiteral("RadioButton45"));
        settings.select(QStringLiteral("RadioButton2"));
        settings.setFlag(QStringLiteral("CheckBox5"), true);
        settings.setFlag(QStringLiteral("CheckBox6"), true);

        // Asserted because a template that isn't found lifts every restriction, and rows that
        // expect Shown would then pass for the wrong reason.
        ASSERT_TRUE(apply({c.line}).templateFound);
        for (const auto &[control, look] : c.looks)
            expectLook(control, look);
        for (const QString &member : c.selected)
            EXPECT_TRUE(settings.isSelected(member)) << member.toStdString();
        for (const QString &flag : c.flagsOff)
            EXPECT_FALSE(settings.flag(flag)) << flag.toStdString();
        for (const auto &[node, blank] : c.navBlank)
            EXPECT_EQ(settings.isNavBlank(node), blank) << node;
    }
}

TEST_F(ModelTemplateTest, KeypadCommandIsEnabledOnlyWhenTheKeypadProgramExists)
{
    // An empty file will do, since its existence is what counts.
    folder.write(kKeypadProgram, "");
    apply({"ArdoKey=1"});
    expectLook("key1", Look::Shown);
    // Only the text 1 switches the key on. With "yes" key1 disappears although the program is
    // there.
    apply({"ArdoKey=yes"});
    expectLook("key1", Look::Gone);
}

TEST_F(ModelTemplateTest, OnlyRele2InEnableHidesRelay2)
{
    settings.select(QStringLiteral("RadioButton26"));
    apply({"Rele2=0"});
    EXPECT_TRUE(settings.isSelected(QStringLiteral("RadioButton18")));
    EXPECT_TRUE(settings.isNavBlank(NavNode::kRelay2));
    EXPECT_TRUE(settings.isNavBlank(NavNode::kExternalCodes2));
    expectLook("GroupBox14", Look::Hidden);
    // Edit6 stays visible and is merely disabled, while GroupBox14 vanishes.
    expectLook("Edit6", Look::Disabled);
}

TEST_F(ModelTemplateTest, MainModuleButtonsShownInBoldOrHiddenWithTheModelsNumber)
{
    apply({"BasicButtons=1"});
    EXPECT_TRUE(settings.stateOf(QStringLiteral("Edit91")).bold);
    EXPECT_TRUE(settings.stateOf(QStringLiteral("Label123")).bold);

    // With the buttons shown, a number within the limit is kept, as 3 is under a limit of 4 in the
    // next test. Hidden, the field takes the model's number even though 1 would fit.
    settings.setText(QStringLiteral("Edit91"), QStringLiteral("1"));
    apply({"BasicButtons=0", "BasicNumber=4"});
    expectLook("Edit91", Look::Hidden);
    EXPECT_FALSE(settings.stateOf(QStringLiteral("Edit91")).bold);
    EXPECT_FALSE(settings.stateOf(QStringLiteral("Label123")).bold);
    EXPECT_EQ(settings.text(QStringLiteral("Edit91")), QStringLiteral("4"));
}

TEST_F(ModelTemplateTest, BasicNumberBecomesTheLimitAndCorrectsEdit91)
{
    // An empty text, 0, a text that is no number and a number above the limit all become the
    // limit. If BasicNumber is missing or unreadable the limit is 2, as the rows with "Labels=2"
    // and "four" show.
    const struct {
        const char *line;
        const char *before;
        const char *after;
        int limit;
    } cases[] = {
        {"BasicNumber=4", "", "4", 4},
        {"BasicNumber=2", "4", "2", 2},
        {"BasicNumber=4", "0", "4", 4},
        {"BasicNumber=4", "3", "3", 4},
        {"BasicNumber=4", "x", "4", 4},
        {"BasicNumber=four", "", "2", 2},
        {"Labels=2", "1", "1", 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.line) + " over " + c.before);
        // Written before the template is applied, because the correction happens inside
        // ApplyTemplate and looks at the value present then.
        settings.setText(QStringLiteral("Edit91"), QString::fromLatin1(c.before));
        apply({c.line});
        EXPECT_EQ(settings.templateState().buttonsLimit, c.limit);
        EXPECT_EQ(settings.text(QStringLiteral("Edit91")), QString::fromLatin1(c.after));
    }
}

TEST_F(ModelTemplateTest, ButtonsHideRowsAndBlankTheirPages)
{
    // A page holds ten rows and has one navigation entry, the first being 16. Buttons=25 needs
    // three pages, entries 16 to 18, so blanks start at 19; Buttons=1 and Buttons=10 both need one
    // page and blank from 17. A missing or unreadable number counts as 99. The smallest int is
    // written as a subtraction because 2147483648 does not fit an int literal.
    const struct {
        const char *line;
        int buttons;        // the number the template state keeps
        int shown;          // rows 1..shown stay visible
        int firstBlankNode; // navigation entries from here on are blank
    } cases[] = {
        {"Buttons=25", 25, 25, 19}, {"Buttons=10", 10, 10, 17}, {"Buttons=99", 99, 99, NavNode::kCount},
        {"Buttons=1", 1, 1, 17},    {"Buttons=x", 99, 99, NavNode::kCount}, {"Labels=2", 99, 99, NavNode::kCount},
        // Numbers past either end; the largest once overflowed.
        {"Buttons=2147483647", 2147483647, 99, NavNode::kCount}, {"Buttons=100", 100, 99, NavNode::kCount},
        {"Buttons=0", 0, 0, NavNode::kFirstButtons}, {"Buttons=-2147483648", -2147483647 - 1, 0, NavNode::kFirstButtons},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // Restricts the rows first, so that a following larger number has to bring back rows and
        // pages instead of finding them still visible.
        apply({"Buttons=5"});
        apply({c.line});
        // The state keeps the number as read, 100 or a negative one included; only the rows shown
        // are held between 0 and 99.
        EXPECT_EQ(settings.templateState().buttons, c.buttons);
        for (int b = 1; b <= 99; ++b)
            ASSERT_EQ(settings.stateOf(QStringLiteral("ButtonRow%1").arg(b)).visible, b <= c.shown) << b;
        for (int node = NavNode::kFirstButtons; node < NavNode::kCount; ++node) {
            // Turns the navigation entry into a heading number counted from 1: entry 16 belongs to
            // Heading.p1 and entry 18 to Heading.p3.
            const int page = node - NavNode::kFirstButtons + 1;
            EXPECT_EQ(settings.isNavBlank(node), node >= c.firstBlankNode) << node;
            EXPECT_EQ(settings.stateOf(QStringLiteral("Heading.p%1").arg(page)).visible, node < c.firstBlankNode)
                << page;
        }
    }
}

TEST_F(ModelTemplateTest, HiddenButtonRowsHideBothNumberFieldsButKeepTheirValues)
{
    // Stored before its row is hidden, so that the check further down can tell a hidden field from
    // a cleared one.
    settings.setText(QStringLiteral("Edit137"), QStringLiteral("123"));
    apply({"Buttons=25"});
    // Button 25: Edit136 and Edit146; button 26: Edit137 and Edit147; button 99: Edit280 and Edit290.
    for (const char *shown : {"Edit136", "Edit146"})
        expectLook(shown, Look::Shown);
    for (const char *hidden : {"Edit137", "Edit147", "Edit280", "Edit290"})
        expectLook(hidden, Look::Hidden);
    EXPECT_EQ(settings.text(QStringLiteral("Edit137")), QStringLiteral("123"));
    // The entry for buttons 21 to 30 stays, from 31 on they are blank.
    EXPECT_FALSE(settings.isNavBlank(NavNode::kFirstButtons + 2));
    EXPECT_TRUE(settings.isNavBlank(NavNode::kFirstButtons + 3));
}

TEST_F(ModelTemplateTest, LaterKeysWinOverEarlierOnes)
{
    // RTC=1 alone shows both controls. ChipSet is handled after RTC and hides them again.
    apply({"RTC=1", "ChipSet=1"});
    expectLook("GroupBox28", Look::Hidden);
    expectLook("CheckBox5", Look::Hidden);

    // ChipSet "0" does not bring back a schedule that RTC hid.
    apply({"RTC=0", "ChipSet=0"});
    expectLook("GroupBox28", Look::Hidden);
    // The two keys add up differently for each control: ChipSet=0 makes CheckBox5 visible, but it
    // stays disabled from RTC=0, while GroupBox28 stays hidden.
    expectLook("CheckBox5", Look::Disabled);

    // ExternalPower=1 enables both buttons; ChipSet=1 then takes RadioButton42 away and leaves
    // RadioButton36.
    apply({"ExternalPower=1", "ChipSet=1"});
    expectLook("RadioButton36", Look::Shown);
    expectLook("RadioButton42", Look::Disabled);
}

TEST_F(ModelTemplateTest, ChipSetForcesToneDiallingButAFileCanStillSelectPulse)
{
    settings.select(QStringLiteral("RadioButton2"));
    apply({"ChipSet=1"});
    EXPECT_TRUE(settings.isSelected(QStringLiteral("RadioButton1")));
    EXPECT_TRUE(settings.templateState().chipSet);

    // The template forces RadioButton1 once, at the moment it is applied. Disabling affects the
    // control and not select(), so a later caller can still choose the member. The relay interlock
    // is stricter and does hold select() back.
    settings.select(QStringLiteral("RadioButton2"));
    EXPECT_TRUE(settings.isSelected(QStringLiteral("RadioButton2")));
    expectLook("RadioButton2", Look::Disabled);
}

TEST_F(ModelTemplateTest, LabelsKeepTheirCode)
{
    // The code is kept as text, so even "x" survives, and a missing key gives "2". The first row
    // names std::pair because the list's type is deduced from it; the bare braces of the others
    // have no type of their own.
    for (auto [line, code] : {std::pair{"Labels=4", "4"}, {"Labels=0", "0"}, {"Labels=x", "x"}, {"RTC=1", "2"}}) {
        apply({line});
        EXPECT_EQ(settings.templateState().labelCode, QString::fromLatin1(code)) << line;
    }
}

TEST_F(ModelTemplateTest, NoTemplateFileLiftsEveryRestrictionAndKeepsTheLimit)
{
    // Without any earlier template the limit is still 0, because a missing file does not set one.
    const TemplateResult fresh = ApplyTemplate(folder.file(QStringLiteral("none.ini")), settings, nullptr, {},
                                               folder.path(), kKeypadProgram);
    EXPECT_EQ(settings.templateState().buttonsLimit, 0);
    EXPECT_FALSE(fresh.templateFound);

    // Sets as many restrictions as possible, so that the missing file has something to lift in
    // each area checked below.
    apply({"BasicButtons=0", "BasicNumber=4", "Keyboard=0", "Rele2=0", "ExternalPower=0", "ExitButton=0", "RTC=0",
           "Labels=4", "Buttons=10"});
    const TemplateResult r = ApplyTemplate(folder.file(QStringLiteral("none.ini")), settings, nullptr, {},
                                           folder.path(), kKeypadProgram);
    EXPECT_FALSE(r.templateFound);
    ASSERT_TRUE(r.message.has_value());
    // A missing template is reported through the result's message, and the restrictions are lifted
    // all the same.
    EXPECT_EQ(r.message->lines, (QList<TextKey>{{"Message", 58}}));

    for (const char *control :
         {"Edit91", "Label123", "RadioButton10", "RadioButton17", "RadioButton20", "RadioButton25", "GroupBox9",
          "GroupBox10", "Edit6", "Label17", "Label249", "GroupBox14", "GroupBox15", "InternalCodes2", "GroupBox20",
          "GroupBox22", "RadioButton36", "RadioButton37", "RadioButton41", "RadioButton42", "CheckBox6",
          "GroupBox13", "RadioButton38", "RadioButton45", "CheckBox5", "Button1", "SendtimefromPC1", "GroupBox28",
          "ButtonRow99", "Edit290", "Heading.p10"})
        expectLook(control, Look::Shown);
    for (int node : {NavNode::kRelay2, NavNode::kExternalCodes2, NavNode::kFirstButtons, NavNode::kCount - 1})
        EXPECT_FALSE(settings.isNavBlank(node)) << node;
    // The label code falls back from 4 to 2, but the limit keeps the 4 of the last template that
    // was found.
    EXPECT_EQ(settings.templateState().labelCode, QStringLiteral("2"));
    EXPECT_EQ(settings.templateState().buttonsLimit, 4);
}

TEST_F(ModelTemplateTest, CableKindSwitchesOnlyWhenItDiffers)
{
    // inUse is the cable kind the hook reports, true for Ardo. An empty switchedTo means that the
    // switch hook must not be called: either the kind already matches or the template has no
    // ArdoCable key. Any text other than 1 asks for the other kind.
    const struct {
        bool inUse;
        const char *line;
        std::optional<bool> switchedTo;
    } cases[] = {
        {false, "ArdoCable=1", true},  {true, "ArdoCable=0", false}, {true, "ArdoCable=yes", false},
        {true, "ArdoCable=1", std::nullopt}, {false, "Rele2=1", std::nullopt},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        // Optional, so that a call with false can be told apart from no call at all. The hooks
        // capture the loop's variables by reference, which works because apply runs them within
        // the same iteration.
        std::optional<bool> switchedTo;
        CableHooks hooks;
        hooks.cableKindArdo = [&] { return c.inUse; };
        hooks.switchCableKind = [&](bool ardo) { switchedTo = ardo; };
        apply({c.line}, hooks);
        EXPECT_EQ(switchedTo, c.switchedTo);
        EXPECT_EQ(settings.templateState().ardoCable, QByteArray(c.line) == "ArdoCable=1");
    }
}

// Returns the log without its opening lines, the first of which holds the time and can't be
// compared. The final line end leaves one empty piece after the split, which is removed; an empty
// line in the middle stays and shows up as a difference.
QStringList logLines(const TempFolder &folder)
{
    QStringList lines = QString::fromLatin1(folder.read(QString::fromLatin1(CommLog::kFileName))).split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.back().isEmpty())
        lines.removeLast();
    return lines.mid(3); // date-time line, rule, "Start"
}

TEST_F(ModelTemplateTest, WritesItsLogLines)
{
    CommLog log(folder.path());
    ASSERT_TRUE(log.StartLog());
    const QString path = folder.file(QStringLiteral("model.ini"));
    const QString missing = folder.file(QStringLiteral("none.ini"));
    folder.write(QStringLiteral("model.ini"), joined({"[Enable]", "ArdoCable=1", "BasicNumber=4", "Buttons=25",
                                                      "Labels=4", "[Defaults]", "ET1=1234"}));
    CableHooks hooks;
    // Reports both kinds as present, and the log gives each a line of its own.
    hooks.presentCableKinds = [] { return QList<bool>{false, true}; };

    ApplyTemplate(path, settings, &log, hooks, folder.path(), kKeypadProgram);
    LoadModelDefaults(path, settings, &log);
    ApplyTemplate(missing, settings, &log, {}, folder.path(), kKeypadProgram);
    LoadModelDefaults(missing, settings, &log);
    const QString blank = ModelPicturePath(QString(), folder.path(), &log);
    // Stops the log before logLines reads the file back.
    log.StopLog();

    // The file sets only ArdoCable, BasicNumber, Buttons and Labels, so the other key lines show
    // what a missing key counts as: 1 for BasicButtons or RTC, 0 for KeyAuto or ChipSet. The order
    // is fixed and not that of the file, where Buttons stands before Labels. A missing template
    // logs its path and the BASIC line, with no key lines.
    const QStringList expected = {
        "Template file: " + path,
        "Kind of Cable USB (Ardo=1/QARM=0): 1",
        "Cable Ardo-USB present",
        "Cable QARM-USB present",
        "Possible use ArdoKey set: 0",
        "BasicButtons: 1",
        "BasicNumber: 4",
        "KeyAuto: 0",
        "Keyboard: 1",
        "Rele2: 1",
        "ExternalPower: 1",
        "ExitButton: 1",
        "RTC: 1",
        "ChipSet: 0",
        "Labels: 4",
        "Buttons: 25",
        "Defaults: " + path,
        "Template file: " + missing,
        "Template file: BASIC - no file",
        "Defaults: " + missing,
        "Defaults: BASIC - no file",
        "Picture file: " + blank,
    };
    EXPECT_EQ(logLines(folder), expected);
}

TEST_F(ModelTemplateTest, ModelPictureFallsBackToBlank)
{
    // Only ardo.jpg is copied. The fallback is returned although blank.jpg was not put into the
    // folder, so callers get a path and no promise that the file exists. A folder's path falls
    // back as well, even though it exists.
    folder.copyData(QStringLiteral("ardo.jpg"));
    const QString ardo = folder.file(QStringLiteral("ardo.jpg"));
    const QString blank = folder.file(QStringLiteral("blank.jpg"));
    const std::pair<QString, QString> cases[] = {
        {ardo, ardo},
        {QString(), blank},
        {QStringLiteral("a.jp"), blank},
        {folder.file(QStringLiteral("missing.jpg")), blank},
        {folder.path(), blank},
    };
    for (const auto &[picture, used] : cases)
        EXPECT_EQ(ModelPicturePath(picture, folder.path(), nullptr), used) << picture.toStdString();
}

TEST_F(ModelTemplateTest, MissingDefaultsKeysTakeTheBuiltInDefaults)
{
    // Gives ComboBox16 items, so that dirtyAll can select index 0 in it.
    settings.setModelNames({QStringLiteral("A"), QStringLiteral("B")});
    dirtyAll();
    // Copied before loading, as the source of the expected values for settings that a Defaults
    // section does not touch.
    const IntercomSettings dirty = settings;
    loadDefaults({});

    IntercomSettings expected;
    expected.ApplyBuiltInDefaults();
    // Not in the Defaults section at all, or kept when RB20 and RB22 are missing.
    const QStringList kept = {"Edit91", "ComboBox16", "RadioButton20", "RadioButton22"};
    // ApplyBuiltInDefaults leaves the code relay alone, but a template file without CR keys resets
    // it, so these values are listed separately.
    const std::pair<const char *, const char *> codeRelay[] = {
        {"CheckBox13", "0"}, {"Edit53", "0000"}, {"Edit281", "0000"},
        {"Edit291", "0000"}, {"Edit292", "0000"}, {"Edit293", "0000"},
    };
    for (int i = 0; i < settings.schema().count(); ++i) {
        const SettingDef &d = settings.schema().settings()[i];
        QString want = expected.valueText(i);
        // The expected value starts as the built-in one and is then replaced for kept and code
        // relay settings. indexOf maps a member such as RadioButton20 to the setting of its whole
        // group, so naming one member covers the group.
        for (const QString &k : kept)
            if (settings.schema().indexOf(k) == i)
                want = dirty.valueText(i);
        for (const auto &[name, value] : codeRelay)
            if (d.name == QLatin1String(name))
                want = QString::fromLatin1(value);
        EXPECT_EQ(settings.valueText(i), want) << d.name.toStdString();
    }
    EXPECT_EQ(settings.text(QStringLiteral("Edit1")), QStringLiteral("4729"));
}

TEST_F(ModelTemplateTest, DefaultsKeysApplyInTheirFixedOrder)
{
    // Texts that are not usable fall back: CB5=x gives index 0, CKB4=yes is off and RB2=yes leaves
    // RadioButton1. CR keys count through the code relay controls, so CR02 lands in Edit53 and
    // CR06 in Edit293. ET91, CB16 and ET53 in the last row are not read at all.
    const struct {
        std::initializer_list<const char *> defaults;
        QStringList selected;
        QList<std::pair<const char *, const char *>> values;
    } cases[] = {
        // Relay 1 mode 5 does not exist: its key means mode 1.
        {{"RB30=0", "RB33=1", "RB34=1"}, {"RadioButton30"}, {}},
        // Relay 2 is read after relay 1, so gradual switching pulls relay 1 back to mode 1.
        {{"RB32=1", "RB18=0", "RB28=1"}, {"RadioButton30", "RadioButton28"}, {}},
        {{"RB2=1", "RB21=1", "RB25=1", "RB45=1"}, {"RadioButton2", "RadioButton21", "RadioButton25", "RadioButton45"}, {}},
        {{"RB2=yes"}, {"RadioButton1"}, {}},
        {{"CKB3=1", "CKB4=yes", "CKB14=1", "CR01=1", "CR02=1100", "CR06=0110"}, {},
         {{"CheckBox3", "1"}, {"CheckBox4", "0"}, {"CheckBox14", "1"}, {"CheckBox13", "1"},
          {"Edit53", "1100"}, {"Edit281", "0000"}, {"Edit293", "0110"}}},
        {{"CB4=3", "CB5=x", "CB17=11"}, {}, {{"ComboBox4", "3"}, {"ComboBox5", "0"}, {"ComboBox17", "11"}}},
        {{"ET1=1111", "ET6=7", "ET92=123", "ET290=*45#"}, {},
         {{"Edit1", "1111"}, {"Edit6", "7"}, {"Edit92", "123"}, {"Edit290", "*45#"}, {"Edit2", "55"}}},
        {{"ET91=3", "CB16=1", "ET53=1111"}, {}, {{"Edit91", "9"}, {"ComboBox16", "0"}, {"Edit53", "0000"}}},
    };
    for (const auto &c : cases) {
        settings = IntercomSettings();
        // Two names make index 1 valid for ComboBox16, so CB16=1 would show if it were read. The 9
        // in Edit91 serves the same purpose for ET91.
        settings.setModelNames({QStringLiteral("A"), QStringLiteral("B")});
        settings.setText(QStringLiteral("Edit91"), QStringLiteral("9"));
        loadDefaults(c.defaults);
        SCOPED_TRACE(*c.defaults.begin());
        for (const QString &member : c.selected)
            EXPECT_TRUE(settings.isSelected(member)) << member.toStdString();
        for (const auto &[name, value] : c.values)
            EXPECT_EQ(settings.valueText(QString::fromLatin1(name)), QString::fromLatin1(value)) << name;
    }
}

TEST_F(ModelTemplateTest, RelayInterlockFollowsTheReadingOrder)
{
    // Relay 2 still switches gradually when relay 1's keys are read.
    settings.select(QStringLiteral("RadioButton28"));
    loadDefaults({"RB32=1", "RB18=1", "RB28=0"});
    // RB32 is turned down while RadioButton28 is still selected. RB18 then frees relay 1, but RB32
    // is not tried again, so RadioButton30 remains.
    EXPECT_TRUE(settings.isSelected(QStringLiteral("RadioButton30")));
    EXPECT_TRUE(settings.isSelected(QStringLiteral("RadioButton18")));
}

TEST_F(ModelTemplateTest, MissingRb20LeavesTheKeyboardModeAsItWas)
{
    settings.select(QStringLiteral("RadioButton21"));
    settings.select(QStringLiteral("RadioButton24"));
    // RB1 merely gives the section a key. Other groups take their default when their keys are
    // missing; these two keep the member they had.
    loadDefaults({"RB1=1"});
    EXPECT_TRUE(settings.isSelected(QStringLiteral("RadioButton21")));
    EXPECT_TRUE(settings.isSelected(QStringLiteral("RadioButton24")));
    loadDefaults({"RB20=1", "RB22=1"});
    EXPECT_TRUE(settings.isSelected(QStringLiteral("RadioButton20")));
    EXPECT_TRUE(settings.isSelected(QStringLiteral("RadioButton22")));
}

TEST_F(ModelTemplateTest, NoTemplateFileLoadsTheBuiltInDefaults)
{
    dirtyAll();
    // Copied from the changed settings and not built new, so the values that ApplyBuiltInDefaults
    // leaves alone have to match as well.
    IntercomSettings expected = settings;
    expected.ApplyBuiltInDefaults();
    LoadModelDefaults(folder.file(QStringLiteral("none.ini")), settings, nullptr);
    EXPECT_TRUE(settings == expected);
    // A missing file leaves the code relay untouched, whereas a file with an empty Defaults
    // section sets Edit53 to 0000.
    EXPECT_EQ(settings.text(QStringLiteral("Edit53")), QStringLiteral("9"));
}

// QStringLiteral needs a literal, so the macro has to expand to a quoted string.
QString shipped(const QString &name) { return QDir(QStringLiteral(VORIX_PROGRAM_DIR)).filePath(name); }

// The Defaults section as key and value pairs, in file order.
QList<std::pair<QString, QString>> defaultsOf(const QByteArray &bytes)
{
    // Reads the lines itself instead of through IniFile, so the expected values do not depend on
    // that parser. Trimming removes the CR left by the split, any other section header ends the
    // section, and the text is cut at the first equals sign, so a value may contain another one.
    QList<std::pair<QString, QString>> out;
    bool inside = false;
    for (const QByteArray &line : bytes.split('\n')) {
        const QByteArray t = line.trimmed();
        if (t.startsWith('['))
            inside = t.compare("[Defaults]", Qt::CaseInsensitive) == 0;
        else if (inside && t.contains('='))
            out.append({QString::fromLatin1(t.left(t.indexOf('='))), QString::fromLatin1(t.mid(t.indexOf('=') + 1))});
    }
    return out;
}

// The value a Defaults entry should leave behind, as valueText of its control.
std::pair<QString, QString> expectedSetting(const QString &key, const QString &value)
{
    // The position in this list is the CR number less one: CR02 gives index 1, Edit53. CR numbers
    // must therefore lie between 1 and 6. RB keys must not be passed in, because anything
    // unmatched is taken for an Edit field.
    const QStringList codeRelay = {"CheckBox13", "Edit53", "Edit281", "Edit291", "Edit292", "Edit293"};
    if (key.startsWith(QLatin1String("CR")))
        return {codeRelay.at(key.mid(2).toInt() - 1), key == QLatin1String("CR01") ? QString(value == "1" ? "1" : "0") : value};
    if (key.startsWith(QLatin1String("CKB")))
        return {"CheckBox" + key.mid(3), value == QLatin1String("1") ? QStringLiteral("1") : QStringLiteral("0")};
    if (key.startsWith(QLatin1String("CB")))
        return {"ComboBox" + key.mid(2), value};
    return {"Edit" + key.mid(2), value};
}

TEST_F(ModelTemplateTest, ShippedTemplatesParseAndApply)
{
    const struct {
        const char *file;
        bool ardo;
        int limit;
        const char *labels;
        bool chipSet;
        int buttons;
    } cases[] = {
        {"ardo.ini", true, 4, "4", false, 4},       {"vorix99.ini", false, 4, "2", false, 99},
        {"vorix10.ini", false, 2, "2", false, 10},  {"vorixcs.ini", false, 2, "2", true, 25},
        {"tavik25.ini", false, 2, "0", false, 25},  {"vorixmini.ini", false, 2, "2", false, 2},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        QFile file(shipped(QString::fromLatin1(c.file)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // Equal counts mean that each LF has a CR before it, so a template saved with bare LF line
        // ends fails.
        EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n"));
        const IniFile ini = IniFile::fromBytes(bytes);
        EXPECT_TRUE(ini.hasSection("Enable"));
        EXPECT_TRUE(ini.hasSection("Defaults"));

        // Each template starts from a new object, since limits and values of the previous one
        // would otherwise remain.
        settings = IntercomSettings();
        ASSERT_TRUE(ApplyTemplate(file.fileName(), settings, nullptr, {}, folder.path(), kKeypadProgram).templateFound);
        const TemplateState &t = settings.templateState();
        EXPECT_EQ(t.ardoCable, c.ardo);
        EXPECT_EQ(t.buttonsLimit, c.limit);
        EXPECT_EQ(t.labelCode, QString::fromLatin1(c.labels));
        EXPECT_EQ(t.chipSet, c.chipSet);
        EXPECT_EQ(t.buttons, c.buttons);

        // Each entry survives the ones read after it: one member per group, nothing overridden.
        LoadModelDefaults(file.fileName(), settings, nullptr);
        for (const auto &[key, value] : defaultsOf(bytes)) {
            if (key.startsWith(QLatin1String("RB"))) {
                // An RB entry of 0 only says which member is not chosen, so there is nothing
                // definite to check for it.
                if (value == QLatin1String("1")) {
                    EXPECT_TRUE(settings.isSelected("RadioButton" + key.mid(2))) << key.toStdString();
                }
                continue;
            }
            const auto [control, text] = expectedSetting(key, value);
            EXPECT_EQ(settings.valueText(control), text) << key.toStdString();
        }
    }
}

TEST_F(ModelTemplateTest, ShippedTemplatesTogetherExerciseEveryEnableKey)
{
    const char *keys[] = {"ArdoCable", "ArdoKey", "BasicButtons", "KeyAuto", "Keyboard", "Rele2",
                          "ExternalPower", "ExitButton", "RTC", "ChipSet"};
    const char *files[] = {"ardo.ini", "vorix99.ini", "vorix10.ini", "vorixcs.ini", "tavik25.ini", "vorixmini.ini"};
    for (const char *key : keys) {
        // Collects the key's values over all templates. The set must be exactly 0 and 1, so a key
        // that has the same value everywhere fails, and so does any other text.
        std::set<QByteArray> values;
        for (const char *f : files)
            values.insert(IniFile::load(shipped(QString::fromLatin1(f)))->value("Enable", key));
        EXPECT_EQ(values, (std::set<QByteArray>{"0", "1"})) << key;
    }
}

TEST_F(ModelTemplateTest, ShippedPicturesAreSmallJpegs)
{
    // 30 KB, that is 30720 bytes, as the upper limit for each picture.
    constexpr qint64 kMaxPictureBytes = 30 * 1024;
    for (const char *name : {"blank.jpg", "ardo.jpg", "vorix99.jpg", "vorix10.jpg", "vorixcs.jpg", "vorixmini.jpg",
                             "tavik25.jpg"}) {
        QFile file(shipped(QString::fromLatin1(name)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name;
        EXPECT_LE(file.size(), kMaxPictureBytes) << name;
        // A JPEG file begins with the bytes FF D8, so another format renamed to .jpg is noticed.
        EXPECT_TRUE(file.read(2) == QByteArray("\xFF\xD8")) << name;
    }
}

} // namespace
