/*
 * Checks how interface texts are built from a numbered language file and what replaces them when
 * keys or the whole file are absent. IniFile parses the bytes, LanguageTexts looks up each key and
 * composes captions, hints and held texts as LanguageCatalogue lays down, and ApplyLanguage adds
 * the choice of file, the model list, the locale and logging. Early tests feed short literal files
 * through textsOf; later ones work on folders and on the shipped files. Helpers walk the catalogue
 * and so pick up new rows, but the expected tables are kept by hand.
 */
#include "comm_log.h"
#include "ini_file.h"
#include "language.h"
#include "language_catalogue.h"
#include "temp_folder.h"

#include <gtest/gtest.h>

#include <QSet>

namespace {

LanguageTexts textsOf(const QByteArray &ini)
{
    // The bytes take the same parsing step as a loaded file but need no folder, so a test can
    // state just the keys it cares about.
    return LanguageTexts::fromFile(IniFile::fromBytes(ini));
}

QString mainText(const LanguageTexts &t, const QString &control)
{
    return t.controlText(QStringLiteral("Main"), control);
}

// Every held text the catalogue defines, by section and key.
QList<TextKey> heldKeys()
{
    QList<TextKey> keys;
    for (const CatalogueRow &row : LanguageCatalogue()) {
        // Several rows can use one key, so a key already collected is skipped; otherwise later
        // loops would check it more than once.
        const TextKey k{row.section.constData(), row.heldKey};
        if (row.target == TargetKind::Held && !keys.contains(k))
            keys.append(k);
    }
    return keys;
}

// Every composed text, controls first, then the held texts.
QStringList allTexts(const LanguageTexts &t)
{
    // The order follows the catalogue, so the lists from two LanguageTexts line up and a single
    // comparison tells whether any text differs.
    QStringList texts;
    for (const ControlText &c : t.controlTexts())
        texts.append(c.text);
    for (const TextKey &k : heldKeys())
        texts.append(t.held(k.section, k.key));
    return texts;
}

TEST(ListLanguageFiles, ListsUpToTwentyLngFilesByName)
{
    struct Case { QStringList files; QStringList listed; };
    QStringList many;
    QStringList firstTwenty;
    // The 25 names are written from 24 down to 0, so a listing in order of creation would fail.
    // The expected list is Lang00 to Lang19; Lang20 to Lang24 fall beyond the limit of twenty.
    for (int i = 24; i >= 0; --i)
        many.append(QStringLiteral("Lang%1.lng").arg(i, 2, 10, QChar('0')));
    for (int i = 0; i < 20; ++i)
        firstTwenty.append(QStringLiteral("Lang%1.lng").arg(i, 2, 10, QChar('0')));
    // The extension matches in either case, so POLSKI.LNG is listed, after Deutsch.lng by name.
    // Other files in the folder are passed over.
    const Case cases[] = {
        {{}, {}},
        {{"readme.txt", "Config.ini"}, {}},
        {{"POLSKI.LNG", "notes.txt", "Deutsch.lng"}, {"Deutsch.lng", "POLSKI.LNG"}},
        {many, firstTwenty},
    };
    for (const Case &c : cases) {
        TempFolder folder;
        for (const QString &name : c.files)
            folder.write(name, "[Info]\r\n");
        const QList<LanguageEntry> entries = ListLanguageFiles(folder.path());
        ASSERT_EQ(entries.size(), c.listed.size()) << c.files.join(',').toStdString();
        for (qsizetype i = 0; i < entries.size(); ++i) {
            // The caption is the file name without its four-character extension and with its case
            // kept: POLSKI.LNG gives POLSKI.
            EXPECT_EQ(entries[i].caption, c.listed[i].chopped(4));
            EXPECT_EQ(entries[i].path, folder.file(c.listed[i]));
        }
    }
}

TEST(LanguageTexts, DefaultsComposeEveryControl)
{
    struct Case { const char *window; const char *control; bool hint; QString text; };
    // An empty control name stands for the caption of the window itself. Numbers are padded to two
    // places, so ButtonLabel1 has two spaces before the 1 and ButtonLabel42 has one. Memos break
    // lines with CR LF, while the RadioGroup1 hint uses a bare CR.
    const Case cases[] = {
        {"Main", "GroupBox1", false, "41 Dialing"},
        {"Main", "Label10", false, "Password to access the programming mode:"},
        {"Main", "Label13", false, "431 Code to hang up:"},
        {"Main", "Label14", false, "432 Code to hang up:"},
        {"Main", "GroupBox11", false, "311 Relay mode 1"},
        {"Main", "GroupBox14", false, "312 Relay mode 2"},
        {"Main", "Label6", false, "311* Selected button::"},
        {"Main", "GroupBox20", false, "322 DValid 24 hours a day"},
        {"Main", "GroupBox31", false, " Code Relay Commands for 1 pulse "},
        {"Main", "Label105", false, "06 Saturday"},
        {"Main", "Label2", false, "Vorix:"},
        {"Main", "Label2", true, "Use right mouse button"},
        {"Main", "Edit91", true, "Attention - the setting affects the button numbering!"},
        {"Main", "RadioButton17", false, "Keyboard on position 8"},
        {"Main", "TreeView1.node0", false, "Select intercom"},
        {"Main", "TreeView1.node8", false, "Relay 2"},
        {"Main", "TreeView1.node16", false, "Buttons  1-10"},
        {"Main", "TreeView1.node25", false, "Buttons 91-99"},
        {"Main", "Heading2.10", false, "Night / Group2"},
        {"Main", "ButtonLabel1", false, "Button  1"},
        {"Main", "ButtonLabel42", false, "Button 42"},
        {"Main", "ButtonLabel99", false, "Button 99"},
        {"Main", "key1", false, "Tarnel"},
        {"About", "", false, "About..."},
        {"About", "Label8", false, "WEB : www.vorix-intercoms.example"},
        {"About", "Label9", false, "Email: info@vorix-intercoms.example"},
        {"About", "Label9", true, "Send e-mail"},
        {"About", "Label10", false, "Version:"},
        {"Upgrade", "Button1", false, "Open file *.HEX"},
        {"Tones", "", false, "Samples of audio signaling"},
        {"Cable", "RadioGroup1.item2", false, "USB-ZILv3"},
        {"Cable", "AfPortRadioGroup1", true, "Select COM port"},
        {"Main", "Memo1", false,
         "EXPLANATION\r\n\r\n- Each relay has 8 modes\r\n\r\n- INTERNAL code is entered on the phone\r\n\r\n"
         "- EXTERNAL code is entered using buttons 1..10 of the intercom\r\n"
         "   or on the keyboard after pressing the <Key> button\r\n   \r\n"
         "- Each relay can be switched once or twice in na row\r\n"
         "   Switching the relay once is suitable for controlling electrical door lock.\r\n"
         "   Switching the relay twice can control the sliding gate thanks to the adjustable delay between the "
         "switchings.\r\n   \r\n   "},
        {"Main", "Memo2", false,
         "Two phone numbers can be stored for each button.\r\n\r\nIntercom works in two modes:\r\n\r\n"
         "In DAY/NIGHT mode, the intercom dials the first phone number when DAY is set and the second phone number "
         "when NIGHT is set.\r\n\r\n"
         "In Two Group mode, the intercom dials the first phone number and, if unsuccessful, the second phone number "
         "is dialed.\r\n\r\n\r\n\r\n"},
        {"Help", "Memo1", false,
         "Right-click to context menu. In a fields such as date and time, treeview settings and automatic day/night "
         "switching, a menu with additonal function will apear after using the right button."},
        {"Cable", "RadioGroup1", true,
         "USB-ZIL\r  No Label, Unsigned USB driver\r  Fixed connection to USB-A connector\r\r"
         "USB-ZILv2\r  Label USB-ZILv2, Standard COM port driver\r  Fixed connection to USB-A connector\r\r"
         "USB-ZILv3\r  Label USB-ZILv3, Standard COM port driver\r  USB-C connector and separate cable to PC"},
    };
    // A default-constructed LanguageTexts holds the built-in texts with no file behind them, which
    // is also the reference the later tests compare with.
    const LanguageTexts t;
    for (const Case &c : cases) {
        const QString got = c.hint ? t.controlHint(c.window, c.control) : t.controlText(c.window, c.control);
        EXPECT_EQ(got, c.text) << c.window << "." << c.control;
    }
}

TEST(LanguageTexts, HeldTextsKeepTheirForms)
{
    struct Case { const char *section; int key; QString text; };
    // Leading and trailing spaces belong to these texts, so trimming them would be a change.
    // Message 61 already includes the text of Message 62, joined by LF CR in that order. Page1 1
    // is used by a control only, so held gives an empty string although the key has a default.
    const Case cases[] = {
        {"Info", 1, "VorixSet  "},
        {"Info", 14, "https://www.vorix-intercoms.example"},
        {"Message", 24, " VorixSet"},
        {"Message", 28, "Firmware download to intercom was successfully completed"},
        {"Message", 50, "      - default data -"},
        {"Message", 52, "      - No data was read -"},
        {"Message", 61, "In this type of intercom you cannot use 3 buttons,\n\ronly 1, 2 or 4."},
        {"Message", 81, "Detected bootloader ver. "},
        {"Message", 82, " and CPU "},
        {"Tree", 5, "Relay 2"},
        {"Tree", 6, "External codes 2"},
        {"Tree", 9, "HandsFree settings"},
        {"Tree", 13, "Buttons"},
        {"Menu", 46, "LogFile is disabled"},
        {"Firmware", 6, "Error"},
        {"Communication", 13, "USB-ZILv2 or USB-ZILv3 failed"},
        {"Page1", 1, ""},
    };
    const LanguageTexts t;
    for (const Case &c : cases)
        EXPECT_EQ(t.held(c.section, c.key), c.text) << c.section << " " << c.key;
}

TEST(LanguageTexts, FileValuesFlowIntoEveryUseOfTheirKey)
{
    // One-letter values make it visible where each key lands in a composed text.
    const LanguageTexts t = textsOf("[Communication]\r\n3=A\r\n4=B\r\n5=C\r\n7=d\r\n8=e\r\n9=f\r\n10=g\r\n11=h\r\n"
                                    "[Tree]\r\n5=R\r\n13=T\r\n"
                                    "[Page14]\r\n5=Tl\r\n"
                                    "[Message]\r\n61=x\r\n62=y\r\n");
    // The hint has three blocks, from keys 3, 7 and 8, then 4, 9 and 8, then 5, 10 and 11. Key 8
    // appears in two of them, so a single change in the file must show up twice.
    EXPECT_EQ(t.controlHint("Cable", "RadioGroup1"), "A\r  d\r  e\r\rB\r  f\r  e\r\rC\r  g\r  h");
    EXPECT_EQ(t.controlText("Cable", "RadioGroup1.item0"), "A");
    // Tree 5 is stored without a number. Node 5 adds 1 and node 8 adds 2, and the held form is the
    // one with 2.
    EXPECT_EQ(mainText(t, "TreeView1.node5"), "R 1");
    EXPECT_EQ(mainText(t, "TreeView1.node8"), "R 2");
    EXPECT_EQ(t.held("Tree", 5), "R 2");
    // Node 16 is the first group of ten, so node 20 is the fifth and covers 41-50. The held form
    // of the same key carries no range.
    EXPECT_EQ(mainText(t, "TreeView1.node20"), "T 41-50");
    EXPECT_EQ(t.held("Tree", 13), "T");
    EXPECT_EQ(mainText(t, "ButtonLabel9"), "Tl  9");
    EXPECT_EQ(t.held("Message", 61), "x\n\ry");
}

TEST(LanguageTexts, PresentKeyWinsEvenWhenEmpty)
{
    struct Case { QByteArray file; TextKey key; QString text; };
    // A key that is present wins even with an empty value; only a missing key takes the default.
    // Section names match in any case, but the match needs both section and number: neither
    // Message 27 nor Page1 28 may supply Message 28.
    const Case cases[] = {
        {"[Message]\r\n28=\r\n", {"Message", 28}, ""},
        {"[message]\r\n28=Hotovo\r\n", {"Message", 28}, "Hotovo"},
        {"[Message]\r\n27=File Error\r\n", {"Message", 28}, "Firmware download to intercom was successfully completed"},
        {"[Page1]\r\n28=x\r\n", {"Message", 28}, "Firmware download to intercom was successfully completed"},
        {"[Page1]\r\n1=\r\n", {"Page1", 1}, ""},
    };
    for (const Case &c : cases)
        EXPECT_EQ(textsOf(c.file).resolve(c.key), c.text) << c.file.constData();
}

TEST(LanguageTexts, OneKeyChangesOnlyItsText)
{
    // Stays at the built-in texts, so each entry that the file doesn't touch has something to be
    // compared with.
    const LanguageTexts defaults;
    const LanguageTexts t = textsOf("[Page1]\r\n1=Wahl\r\n");
    ASSERT_EQ(t.controlTexts().size(), defaults.controlTexts().size());
    // Entries are paired by index, which works because a file changes the texts but not the number
    // or order of the controls.
    for (qsizetype i = 0; i < t.controlTexts().size(); ++i) {
        const ControlText &got = t.controlTexts().at(i);
        const ControlText &def = defaults.controlTexts().at(i);
        // Window and control alone don't single out an entry, since a hint can share both with a
        // caption; hence the test on got.hint.
        const QString expected = got.window == "Main" && got.control == "GroupBox1" && !got.hint ? QStringLiteral("41 Wahl") : def.text;
        EXPECT_EQ(got.text, expected) << got.window.toStdString() << "." << got.control.toStdString();
    }
    for (const TextKey &k : heldKeys())
        EXPECT_EQ(t.held(k.section, k.key), defaults.held(k.section, k.key));
}

TEST(LanguageTexts, MessagesJoinLinesWithoutRepeatingJoinedKeys)
{
    const LanguageTexts t;
    // The message lists keys 61 and 62, but the composed text of 61 already ends with 62. The
    // second line must therefore be left out, or its words would appear twice.
    const UserMessage threeButtons{{{"Message", 61}, {"Message", 62}}, {"Message", 60}, MessageIcon::Warning};
    EXPECT_EQ(t.message(threeButtons), "In this type of intercom you cannot use 3 buttons,\n\ronly 1, 2 or 4.");
    EXPECT_EQ(t.title(threeButtons), "Atention!!!");
    // Key 16 doesn't include 62, so here both lines are kept and joined with a single LF.
    const UserMessage twoLines{{{"Message", 16}, {"Message", 62}}, {"Message", 17}, MessageIcon::Warning};
    EXPECT_EQ(t.message(twoLines), "Code must be 2 digits or blank\nonly 1, 2 or 4.");
    EXPECT_EQ(t.title(twoLines), "Input format");
}

TEST(ReadModelList, KeepsNamedModelsWithTheirOwnFiles)
{
    struct Model { QString name; QString picture; QString templateName; };
    struct Case { QByteArray file; QList<Model> models; };
    // Number 4 is missing from both sections, so a model with that number has to fall back.
    const QByteArray files = "[Picture]\r\n0=p0.jpg\r\n1=p1.jpg\r\n2=p2.jpg\r\n3=p3.jpg\r\n5=p5.jpg\r\n"
                             "[Template]\r\n0=t0.ini\r\n1=t1.ini\r\n2=t2.ini\r\n3=t3.ini\r\n5=t5.ini\r\n";
    // The number of a model, not its position in the list, selects its picture: with 2 absent, D
    // is third but takes p3.jpg from number 3. Model 0 is listed even without a name, under the
    // built-in name and picture, while other numbers without a name are skipped. A named model
    // without a picture gets blank.jpg. Number 30 is the last one read, so 31 is ignored.
    const Case cases[] = {
        {"", {{"Tavik Ardo Door Phone", "ardointercom124.jpg", "ardointercom124.jpg"}}},
        {"[Device Model]\r\n0=A\r\n1=B\r\n5=F\r\n" + files,
         {{"A", "p0.jpg", "t0.ini"}, {"B", "p1.jpg", "t1.ini"}, {"F", "p5.jpg", "t5.ini"}}},
        {"[Device Model]\r\n0=A\r\n1=B\r\n3=D\r\n" + files,
         {{"A", "p0.jpg", "t0.ini"}, {"B", "p1.jpg", "t1.ini"}, {"D", "p3.jpg", "t3.ini"}}},
        {"[Device Model]\r\n0=\r\n1=B\r\n" + files,
         {{"Tavik Ardo Door Phone", "ardointercom124.jpg", "t0.ini"}, {"B", "p1.jpg", "t1.ini"}}},
        {"[Device Model]\r\n0=A\r\n4=E\r\n30=Last\r\n31=Beyond\r\n",
         {{"A", "blank.jpg", "ardointercom124.jpg"},
          {"E", "blank.jpg", "ardointercom124.jpg"},
          {"Last", "blank.jpg", "ardointercom124.jpg"}}},
    };
    // Paths are expected to be this folder plus the name from the file, whether or not such a file
    // exists.
    const QString folder = QStringLiteral("/vorix");
    for (const Case &c : cases) {
        const QList<ModelEntry> models = ReadModelList(IniFile::fromBytes(c.file), folder);
        ASSERT_EQ(models.size(), c.models.size()) << c.file.constData();
        for (qsizetype i = 0; i < models.size(); ++i) {
            EXPECT_EQ(models[i].name, c.models[i].name);
            EXPECT_EQ(models[i].picturePath, folder + '/' + c.models[i].picture);
            EXPECT_EQ(models[i].templatePath, folder + '/' + c.models[i].templateName);
        }
    }
}

TEST(ApplyLanguage, MissingFileFallsBackToEnglish)
{
    struct Case {
        const char *name;
        bool languageExists;
        bool configExists;
        bool englishExists;
        const char *pathUsed;
        bool configDeleted;
        bool error;
        QString groupBox1;
        bool builtIn;
    };
    // Config.ini decides whether the fallback happens. When the language file is missing and
    // Config.ini exists, Config.ini is deleted and English.lng is tried, with an error reported
    // only if that is missing too. Without Config.ini the path stays at Cestina.lng and the
    // built-in texts are used, even though English.lng is there. The value Marker differs from the
    // default Dialing, so a text read from English.lng can be told from a built-in one.
    const Case cases[] = {
        {"file present", true, true, true, "Cestina.lng", false, false, "41 Volba", false},
        {"missing, English there", false, true, true, "English.lng", true, false, "41 Marker", false},
        {"missing, no English", false, true, false, "English.lng", true, true, "41 Dialing", true},
        {"missing, no Config.ini", false, false, true, "Cestina.lng", false, false, "41 Dialing", true},
    };
    for (const Case &c : cases) {
        TempFolder folder;
        if (c.languageExists)
            folder.write("Cestina.lng", "[Page1]\r\n1=Volba\r\n");
        if (c.configExists)
            folder.write("Config.ini", "[Setup]\r\nLang=Cestina.lng\r\n");
        if (c.englishExists)
            folder.write("English.lng", "[Page1]\r\n1=Marker\r\n");

        const LanguageLoad load = ApplyLanguage(folder.file("Cestina.lng"), folder.path(), nullptr);
        EXPECT_EQ(load.languagePath, folder.file(c.pathUsed)) << c.name;
        EXPECT_EQ(load.configDeleted, c.configDeleted) << c.name;
        // The file must be gone only where it existed and the fallback removed it; the last case
        // never had one.
        EXPECT_EQ(QFile::exists(folder.file("Config.ini")), c.configExists && !c.configDeleted) << c.name;
        EXPECT_EQ(load.languageFileError, c.error) << c.name;
        EXPECT_EQ(mainText(load.texts, "GroupBox1"), c.groupBox1) << c.name;
        // Compares every text rather than one caption, so a load that falls back to the defaults
        // may not leave a stray file value behind.
        EXPECT_EQ(allTexts(load.texts) == allTexts(LanguageTexts()), c.builtIn) << c.name;
        // None of these files names a model, so the list holds just the built-in entry.
        ASSERT_EQ(load.models.size(), 1) << c.name;
        EXPECT_EQ(load.models[0].name, "Tavik Ardo Door Phone");
    }
}

TEST(ApplyLanguage, LogsTheLanguageFileWhenTheLogIsOn)
{
    TempFolder folder;
    folder.write("English.lng", "[Info]\r\n");
    CommLog log(folder.path());
    ASSERT_TRUE(log.StartLog().ok());
    ApplyLanguage(folder.file("English.lng"), folder.path(), &log);
    log.StopLog();
    const QList<QByteArray> lines = folder.read(CommLog::kFileName).split('\n');
    // The log holds the path in the local 8-bit encoding, and the CR remains because the split was
    // on LF alone.
    EXPECT_TRUE(lines.contains(("Language file: " + folder.file("English.lng")).toLocal8Bit() + '\r'));
}

// The parameter is the name of a shipped language file, so the test below runs once for each file
// listed in INSTANTIATE_TEST_SUITE_P.
class ShippedLanguage : public testing::TestWithParam<const char *> {};

TEST_P(ShippedLanguage, HoldsEveryKeyAndTheModels)
{
    TempFolder folder;
    folder.copyData(GetParam());
    const QByteArray bytes = folder.read(GetParam());
    ASSERT_FALSE(bytes.isEmpty());
    // Equal counts mean that no LF stands without a CR before it.
    EXPECT_EQ(bytes.count('\n'), bytes.count("\r\n")) << "lines end in CR LF";

    const Result<IniFile> file = IniFile::load(folder.file(GetParam()));
    ASSERT_TRUE(file.ok());
    // The raw file is checked before any composing, because LanguageTexts would quietly put a
    // built-in text in place of a missing key and the gap would not show.
    for (const CatalogueRow &row : LanguageCatalogue()) {
        const QByteArray key = QByteArray::number(row.key);
        ASSERT_TRUE(file->contains(row.section, key)) << row.section.constData() << " " << row.key;
        // A replacement character in the decoded text marks a byte that the code page could not
        // map.
        EXPECT_FALSE(file->text(row.section, key).contains(QChar::ReplacementCharacter));
    }

    const LanguageLoad load = ApplyLanguage(folder.file(GetParam()), folder.path(), nullptr);
    EXPECT_FALSE(load.languageFileError);
    // In the order of the model numbers. Each model's picture and template share one base name, so
    // an entry here checks both paths.
    const QStringList files = {"ardo", "vorix99", "vorix10", "vorixcs", "tavik25", "vorixmini"};
    ASSERT_EQ(load.models.size(), files.size());
    EXPECT_EQ(load.models[0].name, "Tavik Ardo Door Phone");
    EXPECT_EQ(load.models[5].name, "Vorix Mini 2");
    for (qsizetype i = 0; i < files.size(); ++i) {
        EXPECT_EQ(load.models[i].picturePath, folder.file(files[i] + ".jpg"));
        EXPECT_EQ(load.models[i].templatePath, folder.file(files[i] + ".ini"));
    }
}

// A language file gets these checks only if it is named here.
INSTANTIATE_TEST_SUITE_P(Files, ShippedLanguage, testing::Values("English.lng", "Deutsch.lng", "Cesky.lng"));

TEST(ApplyLanguage, TheLocaleIsOursAndEnglishWhenTheFileNamesNone)
{
    TempFolder folder;
    folder.copyData("English.lng");
    folder.copyData("Deutsch.lng");
    folder.write("Cestina.lng", "[Info]\r\n1=VorixSet\r\n");
    folder.write("Brasil.lng", "[Info]\r\nLocale= pt_BR \r\n");
    // Brasil.lng has spaces around its value, which must be trimmed. Cestina.lng names no locale
    // and Gone.lng doesn't exist, and both give en.
    const std::pair<const char *, const char *> cases[] = {
        {"English.lng", "en"}, {"Deutsch.lng", "de"}, {"Cestina.lng", "en"}, {"Brasil.lng", "pt_BR"}, {"Gone.lng", "en"},
    };
    for (auto [file, locale] : cases)
        EXPECT_EQ(ApplyLanguage(folder.file(file), folder.path(), nullptr).locale, locale) << file;
}

TEST(ShippedLanguage, EnglishGivesTheBuiltInTexts)
{
    // A key whose uses have different built-in texts can carry only one of them in a file.
    QSet<QString> ambiguous;
    // CatalogueDefault gives one text for each section and key. A row whose own default differs
    // from it can't be reproduced from a file, so its control is noted for skipping below.
    for (const CatalogueRow &row : LanguageCatalogue()) {
        if (row.defaultText != CatalogueDefault(row.section, row.key))
            ambiguous.insert(row.window + '.' + row.control);
    }
    // Fixes the exceptions to one control. A new row with a conflicting default fails here instead
    // of being skipped unnoticed by the loop below.
    EXPECT_EQ(ambiguous, QSet<QString>{"Main.GroupBox20"});

    TempFolder folder;
    folder.copyData("English.lng");
    const LanguageTexts english = ApplyLanguage(folder.file("English.lng"), folder.path(), nullptr).texts;
    const LanguageTexts builtIn;
    ASSERT_EQ(english.controlTexts().size(), builtIn.controlTexts().size());
    for (qsizetype i = 0; i < builtIn.controlTexts().size(); ++i) {
        const ControlText &c = builtIn.controlTexts().at(i);
        if (ambiguous.contains(c.window + '.' + c.control))
            continue;
        EXPECT_EQ(english.controlTexts().at(i).text, c.text) << c.window.toStdString() << "." << c.control.toStdString();
    }
    for (const TextKey &k : heldKeys())
        EXPECT_EQ(english.held(k.section, k.key), builtIn.held(k.section, k.key)) << k.section << " " << k.key;
}

TEST(ShippedLanguage, GermanIsDecodedFromTheAnsiCodePage)
{
    TempFolder folder;
    folder.copyData("Deutsch.lng");
    const LanguageTexts german = ApplyLanguage(folder.file("Deutsch.lng"), folder.path(), nullptr).texts;
    // The expected word is written in UTF-8 while the file is in an 8-bit code page, so the two
    // agree only if the umlaut was decoded with the right table.
    EXPECT_EQ(mainText(german, "Open1"), QString::fromUtf8("Öffnen"));
    EXPECT_EQ(mainText(german, "GroupBox1"), "41 Wahlverfahren");
    // The padding to two places applies to a translated word as well.
    EXPECT_EQ(mainText(german, "ButtonLabel7"), "Taste  7");
    EXPECT_EQ(german.held("Message", 50), "      - Standarddaten -");
}

TEST(LanguageCatalogue, ReadsTheSectionsInOrderWithTheirKeys)
{
    struct Range { int first; int last; };
    struct Section { QByteArray name; QList<Range> ranges; };
    // Gaps in the numbering are part of the expectation: Page14 has no 6 to 9, Labels no 9 and
    // Message no 46 or 47. A key added to the catalogue needs its range extended here.
    const QList<Section> expected = {
        {"Info", {{1, 17}}},     {"Menu", {{1, 47}}},    {"Tree", {{1, 15}}},     {"Page1", {{1, 14}}},
        {"Page2", {{1, 5}}},     {"Page3", {{1, 18}}},   {"Page4", {{1, 12}}},    {"Page5", {{1, 26}}},
        {"Page6", {{1, 5}}},     {"Page9", {{1, 11}}},   {"Page10", {{1, 8}}},    {"Page11", {{1, 12}}},
        {"Page12", {{1, 12}}},   {"Page13", {{1, 11}}},  {"Page14", {{1, 5}, {10, 15}}},
        {"Labels", {{1, 8}, {10, 18}}},                  {"Firmware", {{1, 6}}},
        {"Message", {{1, 45}, {48, 96}}},                {"Help", {{1, 4}}},      {"Audio", {{1, 15}}},
        {"Communication", {{1, 15}}},                    {"LabelPicture", {{1, 2}}},
        {kExtraSection, {{1, 41}}},
    };
    QList<QByteArray> order;
    QHash<QByteArray, QSet<int>> keys;
    for (const CatalogueRow &row : LanguageCatalogue()) {
        // A section is appended when its run of rows begins. If it is already in the list, its
        // rows are split: Info, Menu, Info would stop at the third run.
        if (order.isEmpty() || order.back() != row.section) {
            ASSERT_FALSE(order.contains(row.section)) << row.section.constData() << " is read in one run";
            order.append(row.section);
        }
        // A set, because several rows may use the same key and only its presence counts here.
        keys[row.section].insert(row.key);
    }
    QList<QByteArray> names;
    for (const Section &s : expected) {
        names.append(s.name);
        QSet<int> want;
        for (const Range &r : s.ranges)
            for (int k = r.first; k <= r.last; ++k)
                want.insert(k);
        // Comparing sets catches a key too many as well as one too few. A section absent from the
        // catalogue yields an empty set and fails too.
        EXPECT_EQ(keys.value(s.name), want) << s.name.constData();
    }
    EXPECT_EQ(order, names);
}

} // namespace
