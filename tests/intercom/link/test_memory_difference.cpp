/*
 * Checks the comparison of edited settings with the memory read from an intercom, and the writing
 * back of chosen differences. Most tests turn one set of settings into the memory it would produce
 * on a factory-fresh intercom, change the settings or the memory, and look at the list of
 * differences. Memory has two halves, a parameter block addressed by positions from 1 and number
 * records addressed by record number, and either half may be absent. Comparison works on the bytes
 * that settings build, so different texts with equal bytes do not count as different.
 */
#include "emulated_intercom.h"
#include "intercom_settings.h"
#include "memory_difference.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>

// GoogleTest finds this by argument-dependent lookup, so it stands in the global namespace beside
// QString. The quotes make an empty value visible in a failure message.
static void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace {

// The settings a model's defaults and template leave before anything is written.
IntercomSettings fileSettings()
{
    IntercomSettings s;
    s.setText("Edit91", "2");
    // A code-relay command builds its byte only with four characters. Left empty, these would keep
    // whatever the intercom holds and hide differences.
    for (const char *command : {"Edit53", "Edit281", "Edit291", "Edit292", "Edit293"})
        s.setText(command, "0000");
    s.setText("Edit92", "0123456789");
    s.setText("Edit290", "99P1");
    return s;
}

// What a factory-fresh intercom holds, by the emulator's own bytes, with every record read.
IntercomMemory factoryIntercom()
{
    IntercomMemory m;
    m.block = EmulatedIntercom::factoryBlock();
    // Records full of 255 are empty numbers. They have to be present, because a record missing on
    // one side is not compared.
    for (int n : numberRecordOrder())
        m.records.insert(n, QByteArray(kNumberRecordSize, char(0xFF)));
    return m;
}

// The intercom after the settings were written to it.
IntercomMemory written(const IntercomSettings &s)
{
    // Starting from the factory memory gives a byte to positions that the settings do not
    // determine.
    return memoryToWrite(s, factoryIntercom());
}

// Keeps the order of the differences, so tests can check the order of the report as well as its
// content.
QStringList tags(const QList<SettingDifference> &diffs)
{
    QStringList out;
    for (const SettingDifference &d : diffs)
        out << d.tag;
    return out;
}

} // namespace

TEST(MemoryDifference, TheFileAndTheMemoryItBuiltCompareEqual)
{
    const IntercomSettings s = fileSettings();
    IntercomMemory intercom = written(s);
    ASSERT_TRUE(intercom.hasBlock());
    // Records 1 to 99 and 101 to 199 make 198; there is no record 100.
    EXPECT_EQ(intercom.records.size(), 198);
    EXPECT_TRUE(compareWithIntercom(s, intercom).isEmpty());
    EXPECT_TRUE(compareMemories(intercom, intercom, s).isEmpty());

    // What the intercom fills in itself, and the byte never written, are no difference.
    EXPECT_EQ(positionsLeftOut(), QList<int>({28, 30, 31, 256}));
    // Inverting all bits guarantees a byte unlike the one compared against, whatever it was. The
    // block is indexed from 0 and positions count from 1.
    for (int position : positionsLeftOut())
        intercom.block[position - 1] = char(~intercom.block.at(position - 1));
    EXPECT_TRUE(compareWithIntercom(s, intercom).isEmpty());
}

TEST(MemoryDifference, EachSingleChangeIsReportedAsExactlyThatSetting)
{
    // One row changes one setting in the file and names the single difference expected.
    struct Case {
        const char *what;
        std::function<void(IntercomSettings &)> change;
        const char *tag;
        // For a choice this is the group box, not the radio button that was selected: RadioButton2
        // is reported under GroupBox1, with the member index 1 as its value.
        const char *control;
        const char *ours;
        const char *intercom;
        // 0 marks a parameter; otherwise it is the number record, such as 101 for the second
        // number of button 1.
        int record;
    };
    const Case cases[] = {
        {"choice", [](IntercomSettings &s) { s.select("RadioButton2"); }, "Dial", "GroupBox1", "1", "0", 0},
        {"keyboard member", [](IntercomSettings &s) { s.select("RadioButton16"); }, "Cmod", "GroupBox8", "3", "0", 0},
        {"relay mode", [](IntercomSettings &s) { s.select("RadioButton33"); }, "Mor1", "GroupBox11", "3", "0", 0},
        {"four digit codes", [](IntercomSettings &s) { s.setText("Edit1", "1234"); }, "Pass", "Edit1", "1234", "4729", 0},
        {"two digit codes", [](IntercomSettings &s) { s.setText("Edit2", "*7"); }, "Khg1", "Edit2", "*7", "55", 0},
        {"button number", [](IntercomSettings &s) { s.setText("Edit7", "5"); }, "Ctl1", "Edit7", "5", "1", 0},
        {"half seconds", [](IntercomSettings &s) { s.setText("Edit10", "0.5"); }, "Pdu1", "Edit10", "0.5", "5", 0},
        {"nibble code", [](IntercomSettings &s) { s.setText("Edit17", "123456"); }, "Ko11", "Edit17", "123456", "", 0},
        {"last external code", [](IntercomSettings &s) { s.setText("Edit52", "99"); }, "Kn62", "Edit52", "99", "", 0},
        {"bit pairs", [](IntercomSettings &s) { s.setText("Edit53", "0101"); }, "Kr1t", "Edit53", "0101", "0000", 0},
        {"code relay flag", [](IntercomSettings &s) { s.setFlag("CheckBox13", true); }, "Kren", "CheckBox13", "1", "0", 0},
        {"inverted flag", [](IntercomSettings &s) { s.setFlag("CheckBox14", true); }, "MutA", "CheckBox14", "1", "0", 0},
        {"flag", [](IntercomSettings &s) { s.setFlag("CheckBox5", true); }, "Auto", "CheckBox5", "1", "0", 0},
        {"call duration", [](IntercomSettings &s) { s.setIndex("ComboBox17", 11); }, "Mdho", "ComboBox17", "11", "2", 0},
        {"line loss", [](IntercomSettings &s) { s.setIndex("ComboBox14", 0); }, "Loos", "ComboBox14", "0", "1", 0},
        {"list", [](IntercomSettings &s) { s.setIndex("ComboBox7", 15); }, "Lmic", "ComboBox7", "15", "7", 0},
        {"tens of ms", [](IntercomSettings &s) { s.setText("Edit59", "150"); }, "Dton", "Edit59", "150", "100", 0},
        {"pause", [](IntercomSettings &s) { s.setText("Edit62", "1400"); }, "Dpau", "Edit62", "1400", "800", 0},
        {"schedule hour", [](IntercomSettings &s) { s.setText("Edit63", "07"); }, "Ti01", "Edit63", "07", "00", 0},
        {"schedule minute", [](IntercomSettings &s) { s.setText("Edit90", "59"); }, "Ti28", "Edit90", "59", "00", 0},
        {"buttons on the main module", [](IntercomSettings &s) { s.setText("Edit91", "3"); }, "Ptla", "Edit91", "3", "2", 0},
        {"first number", [](IntercomSettings &s) { s.setText("Edit92", "0123"); }, "M001", "Edit92", "0123", "0123456789", 1},
        {"second number of button 1", [](IntercomSettings &s) { s.setText("Edit102", "55#"); }, "M011", "Edit102", "55#", "", 101},
        {"last number", [](IntercomSettings &s) { s.setText("Edit290", ""); }, "M198", "Edit290", "", "99P1", 199},
    };
    const IntercomSettings before = fileSettings();
    // The intercom side is built once from the unchanged settings, so what a row changes is the
    // only source of a difference.
    const IntercomMemory intercom = written(before);
    for (const Case &c : cases) {
        IntercomSettings after = before;
        c.change(after);
        const QList<SettingDifference> diffs = compareWithIntercom(after, intercom);
        // This has to stop the test, since first() below needs a list that is not empty. The tags
        // in the message show which settings were reported instead.
        ASSERT_EQ(diffs.size(), 1) << c.what << ": " << tags(diffs).join(' ').toStdString();
        const SettingDifference &d = diffs.first();
        EXPECT_EQ(d.tag, c.tag) << c.what;
        EXPECT_EQ(d.control, c.control) << c.what;
        EXPECT_EQ(d.caption, after.schema().find(c.tag)->caption) << c.what;
        EXPECT_EQ(d.ourValue, c.ours) << c.what;
        EXPECT_EQ(d.intercomValue, c.intercom) << c.what;
        EXPECT_EQ(d.record, c.record) << c.what;
        EXPECT_EQ(d.isParameter(), c.record == 0) << c.what;
        // The raw bytes must differ too, not just the displayed values.
        EXPECT_NE(d.ourBytes, d.intercomBytes) << c.what;
    }
}

TEST(MemoryDifference, SettingsThatBuildTheSameBytesAreNoDifference)
{
    const IntercomSettings s = fileSettings();
    IntercomMemory intercom = written(s);
    struct Case {
        const char *what;
        // Receives both sides, so a row can write a setting one way and the matching bytes another
        // way.
        std::function<void(IntercomSettings &, IntercomMemory &)> set;
    };
    const Case cases[] = {
        {"an empty selected button and the byte for none",
         [](IntercomSettings &f, IntercomMemory &m) {
             f.setText("Edit7", "");
             // An empty button number builds 255, the byte placed here at position 51.
             m.block[51 - 1] = char(0xFF);
         }},
        {"an empty number and a record of 255s",
         [](IntercomSettings &f, IntercomMemory &m) {
             // Edit92 belongs to record 1, so Edit96 belongs to record 5.
             f.setText("Edit96", "");
             m.records[5] = QByteArray(kNumberRecordSize, char(0xFF));
         }},
        {"an empty external code and three 255s",
         [](IntercomSettings &f, IntercomMemory &m) {
             f.setText("Edit17", "");
             // An external code takes three positions, here 81 to 83, and unused digits are filled
             // with 255.
             m.block.replace(81 - 1, 3, QByteArray(3, char(0xFF)));
         }},
        {"F sent as R",
         [](IntercomSettings &f, IntercomMemory &m) {
             f.setText("Edit93", "12F");
             // F and R share code 14, so 12F builds 1, 2, 14 and then 21 bytes of 255, 24 in
             // total.
             m.records[2] = QByteArray("\x01\x02\x0E") + QByteArray(21, char(0xFF));
         }},
        {"a code-relay command too short to write keeps the intercom's byte",
         [](IntercomSettings &f, IntercomMemory &m) {
             // Two characters are too few to build a byte, so the 0xAA set below is taken over
             // from the intercom and compared with itself.
             f.setText("Edit53", "01");
             m.block[70 - 1] = char(0xAA);
         }},
    };
    for (const Case &c : cases) {
        // Both sides are copied for each row, so no row sees the changes of another.
        IntercomSettings file = s;
        IntercomMemory held = intercom;
        c.set(file, held);
        EXPECT_TRUE(compareWithIntercom(file, held).isEmpty()) << c.what << ": " << tags(compareWithIntercom(file, held)).join(' ').toStdString();
    }
}

TEST(MemoryDifference, PositionsWithoutASettingAndABadMarkerAreReportedByPosition)
{
    const IntercomSettings s = fileSettings();
    IntercomMemory intercom = written(s);
    // Position 76 is a filler that no setting owns, normally 255. Position 32 holds the marker,
    // normally 85. Position 42 belongs to Edit59 in steps of ten, so 16 reads as 160.
    intercom.block[76 - 1] = char(7);
    intercom.block[32 - 1] = char(84);
    intercom.block[42 - 1] = char(16);
    const QList<SettingDifference> diffs = compareWithIntercom(s, intercom);
    // Differences that belong to a setting come first, then the bare positions in rising order.
    ASSERT_EQ(tags(diffs), QStringList({"Dton", "Par.32", "Par.76"}));
    EXPECT_EQ(diffs[0].intercomValue, "160") << "values are decoded even under a bad marker";
    EXPECT_EQ(diffs[0].positions, QList<int>({42}));
    EXPECT_EQ(diffs[1].ourValue, "85");
    EXPECT_EQ(diffs[1].intercomValue, "84");
    EXPECT_TRUE(diffs[1].control.isEmpty());
    EXPECT_EQ(diffs[2].ourValue, "255");
    EXPECT_EQ(diffs[2].intercomValue, "7");
    EXPECT_FALSE(intercom.blockValid());
    // Comparing tolerates a bad marker, but applying does not: it must return false and leave the
    // settings as they were.
    IntercomSettings applied = s;
    EXPECT_FALSE(applyMemory(intercom, applied));
    EXPECT_EQ(applied.text("Edit59"), "100") << "an invalid block is not applied";
}

TEST(MemoryDifference, OnlyWhatBothSidesHoldIsCompared)
{
    IntercomSettings changed = fileSettings();
    // One change falls in the block and one in the records, so each half-empty memory below must
    // report exactly the one it can see.
    changed.setText("Edit59", "150");
    changed.setText("Edit92", "1");
    IntercomMemory numbersOnly = written(fileSettings());
    numbersOnly.block.clear();
    EXPECT_EQ(tags(compareWithIntercom(changed, numbersOnly)), QStringList({"M001"}));
    IntercomMemory blockOnly = written(fileSettings());
    blockOnly.records.clear();
    EXPECT_EQ(tags(compareWithIntercom(changed, blockOnly)), QStringList({"Dton"}));
}

TEST(MemoryDifference, ChosenDifferencesAloneAreWritten)
{
    const IntercomSettings before = fileSettings();
    const IntercomMemory intercom = written(before);
    IntercomSettings file = before;
    file.setText("Edit59", "150");
    file.select("RadioButton2");
    file.setText("Edit92", "1");
    file.setText("Edit102", "2");
    const QList<SettingDifference> diffs = compareWithIntercom(file, intercom);
    // The indexes used below rely on this order: 1 is Dton and 3 is M011.
    ASSERT_EQ(tags(diffs), QStringList({"Dial", "Dton", "M001", "M011"}));
    const IntercomMemory toWrite = memoryToWrite(file, intercom);

    const IntercomMemory chosen = chosenToWrite(toWrite, intercom, {diffs[1], diffs[3]});
    ASSERT_TRUE(chosen.hasBlock());
    // The block is written as a whole, so positions not chosen must carry the intercom's own
    // bytes. Only position 42, which holds Dton, comes from the file; Dial was changed too but not
    // chosen, so it must not slip in.
    for (int position = 1; position <= ParameterBlock::kSize; ++position) {
        const QByteArray &from = position == 42 ? toWrite.block : intercom.block;
        EXPECT_EQ(chosen.block[position - 1], from[position - 1]) << "position " << position;
    }
    // Records are written one by one, so only the chosen record is present and no others are
    // filled up.
    EXPECT_EQ(chosen.records.keys(), QList<int>({101}));
    // Comparing the result with the intercom again shows that the write would change the two
    // chosen settings and nothing else.
    EXPECT_EQ(tags(compareMemories(chosen, intercom, file)), QStringList({"Dton", "M011"}));

    const IntercomMemory numbers = chosenToWrite(toWrite, intercom, {diffs[2]});
    EXPECT_FALSE(numbers.hasBlock()) << "no parameter chosen, no block";
    EXPECT_EQ(numbers.records.keys(), QList<int>({1}));
}

TEST(MemoryDifference, AppliedMemoryGivesTheSettingsThatBuiltIt)
{
    IntercomSettings file = fileSettings();
    file.setText("Edit59", "150");
    file.setText("Edit17", "909");
    // Edit200 is the control of record 59: the group from record 51 starts at Edit192, and 59 is
    // eight further on.
    file.setText("Edit200", "123*#");
    // The target starts with 100 in Edit59 instead of 150, so the value checked below can come
    // only from the memory.
    IntercomSettings read = fileSettings();
    ASSERT_TRUE(applyMemory(written(file), read));
    EXPECT_EQ(read.text("Edit59"), "150");
    EXPECT_EQ(read.text("Edit17"), "909");
    EXPECT_EQ(read.text("Edit200"), "123*#");
    EXPECT_EQ(read.text("Edit92"), "0123456789");
}
