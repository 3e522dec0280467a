/*
 * Checks how differing settings become the rows a user reads. Both tests load a language file as
 * shipped through shippedTexts. The first walks the whole settings schema and demands a page and a
 * non-blank caption for each entry in three languages. The second builds single differences from
 * the schema with difference(), passes them to describeDifferences and compares caption, page and
 * both values with the expected row.
 */
#include "difference_texts.h"
#include "settings_pages.h"

#include "temp_folder.h"

#include <gtest/gtest.h>

namespace {

const QString kMain = QStringLiteral("Main");

// The language file is copied into a temporary folder and applied from there. The texts are
// returned by value, so they outlive that folder.
LanguageTexts shippedTexts(const char *file)
{
    TempFolder folder;
    folder.copyData(file);
    return ApplyLanguage(folder.file(file), folder.path(), nullptr).texts;
}

// The index found for the control goes straight into at(), so the control must be a name the
// schema holds. Raw bytes stay unset here; a case that needs them adds them itself.
SettingDifference difference(const QString &control, const QString &ours, const QString &intercom, int record = 0)
{
    const SettingsSchema &schema = SettingsSchema::instance();
    SettingDifference d;
    d.setting = schema.indexOf(control);
    d.control = schema.settings().at(d.setting).name;
    d.tag = schema.settings().at(d.setting).tag;
    d.caption = schema.settings().at(d.setting).caption;
    d.record = record;
    d.ourValue = ours;
    d.intercomValue = intercom;
    return d;
}

} // namespace

TEST(DifferenceTexts, EverySettingHasAPageAndACaptionInEachLanguage)
{
    for (const char *file : {"English.lng", "Deutsch.lng", "Cesky.lng"}) {
        SCOPED_TRACE(file);
        const LanguageTexts texts = shippedTexts(file);
        for (const SettingDef &def : SettingsSchema::instance().settings()) {
            const SettingPlace place = settingPlace(def.name);
            EXPECT_GE(place.node, 0) << def.name.toStdString();
            bool named = false;
            // One non-blank caption among the candidates is enough, and a text of spaces alone
            // does not count.
            for (const QString &control : place.captions)
                named = named || !texts.controlText(kMain, control).trimmed().isEmpty();
            EXPECT_TRUE(named) << def.name.toStdString();
        }
    }
}

TEST(DifferenceTexts, ASettingIsNamedAndShownAsItsPageShowsIt)
{
    struct Case {
        SettingDifference difference;
        const char *language;
        DifferenceRow row;
    };
    // Both sides read "15" and differ only in their raw bytes, 30 and 0. The expected row
    // therefore adds the byte in brackets: "15 s [30]" against "15 s [0]".
    SettingDifference unreadable = difference("Edit6", "15", "15");
    unreadable.ourBytes = QByteArray(1, char(30));
    unreadable.intercomBytes = QByteArray(1, char(0));
    // Carries a tag and values but no entry from the schema, so the row falls back to the tag as
    // caption, node -1, an empty page and the bare values.
    SettingDifference bare;
    bare.tag = "Par.77";
    bare.positions = {77};
    bare.ourValue = "255";
    bare.intercomValue = "254";
    // Choices are stored as positions and shown as words, so "0" and "2" of ComboBox4 become "-16
    // dBm" and "-14 dBm". The record picks the button: record 1 is expected as button 1 by day,
    // record 199 as button 99 by night.
    const Case cases[] = {
        {difference("Edit59", "100", "110"), "English.lng",
         {"503 DTMF tone duration", 11, "Dial parameters", "100 ms", "110 ms"}},
        {difference("Edit59", "100", "110"), "Deutsch.lng",
         {"503 Dauer des DTMF-Tons", 11, QString::fromUtf8("Wählparameter"), "100 ms", "110 ms"}},
        {difference("GroupBox1", "0", "1"), "English.lng", {"41 Dialing", 1, "Basic parameters", "Tone (DTMF)", "Pulse"}},
        {difference("GroupBox1", "0", "1"), "Deutsch.lng",
         {"41 Wahlverfahren", 1, "Grundparameter", "Tonwahl (MFV)", "Impulswahl"}},
        {difference("CheckBox5", "1", "0"), "English.lng",
         {"09 Enable automatic DAY/NIGHT switching", 13, "Day-Night switching", "X", "-"}},
        {difference("ComboBox4", "0", "2"), "English.lng",
         {"507 Level of DTMF tone", 11, "Dial parameters", "-16 dBm", "-14 dBm"}},
        {difference("Edit19", "12", ""), "English.lng",
         {"321 Valid 24 hours a day / 1 pulse 3", 6, "External codes 1", "12", ""}},
        {difference("Edit64", "30", "0"), "Deutsch.lng",
         {"00 Sonntag / Beginn des Tages (Minute)", 13, "Tag-/Nachtumschaltung", "30", "0"}},
        {difference("Edit92", "555123", "", 1), "English.lng",
         {"Button 1 / Day / Group1", 16, "Buttons 1-10", "555123", ""}},
        {difference("Edit290", "12", "", 199), "Deutsch.lng",
         {"Taste 99 / Nacht / Gruppe 2", 25, "Tasten 91-99", "12", ""}},
        {difference("Edit281", "0001", "0000"), "English.lng",
         {"3#2 Activated by internal code (from telephone)", 7, "Code relay", "0001", "0000"}},
        {unreadable, "English.lng",
         {"39 Delay for relay 2 activation after relay 1 was deactivated (mode = 5)", 4, "Relays", "15 s [30]", "15 s [0]"}},
        {bare, "English.lng", {"Par.77", -1, "", "255", "254"}},
    };
    const IntercomSettings settings;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.difference.tag.toStdString() + " " + c.language);
        const QList<DifferenceRow> rows = describeDifferences({c.difference}, settings, shippedTexts(c.language));
        ASSERT_EQ(rows.size(), 1);
        EXPECT_EQ(rows[0].caption, c.row.caption);
        EXPECT_EQ(rows[0].node, c.row.node);
        EXPECT_EQ(rows[0].page, c.row.page);
        EXPECT_EQ(rows[0].ours, c.row.ours);
        EXPECT_EQ(rows[0].intercom, c.row.intercom);
    }
}
