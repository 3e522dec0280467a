/*
 * Checks how ScheduleEditor copies, pastes and deletes the times of one day or of all seven in an
 * IntercomSettings. The target day is the one given to setScheduleDay or, when that is 0, the day
 * of the focused edit field, and with neither a command does nothing. Pasting and deleting
 * everything first ask through a callback, which Answer records and replies to. The fixture gives
 * every field its own text, so a test can compare whole days before and after a command.
 */
#include "language.h"
#include "schedule_editor.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

QString englishText(const TextKey &key)
{
    // Built on the first call and reused by the later ones.
    static const LanguageTexts texts;
    return texts.resolve(key);
}

// Remembers every question and answers with a fixed reply.
struct Answer {
    explicit Answer(bool reply = true) : yes(reply) {}
    bool yes;
    std::vector<std::pair<QString, QString>> asked;
    ScheduleEditor::Ask ask()
    {
        // The callback keeps a pointer to this Answer, so the Answer has to stay alive and in
        // place for as long as the editor may call it.
        return [this](const QString &text, const QString &caption) {
            asked.emplace_back(text, caption);
            return yes;
        };
    }
};

class ScheduleEditorTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Distinct times per field so a wrong day or field order shows.
        for (int day = 1; day <= ScheduleEditor::kDays; ++day)
            for (int f = 0; f < ScheduleEditor::kFieldsPerDay; ++f)
                settings.setText(ScheduleEditor::fieldName(day, f), initial(day).at(f));
        // A switch outside the schedule; the tests that write all days check that it stays on.
        settings.setFlag("CheckBox5", true);
    }

    // Day 3 gives 30, 31, 32 and 33. With four fields a day the numbers of two days never overlap.
    static QStringList initial(int day)
    {
        QStringList texts;
        for (int f = 0; f < ScheduleEditor::kFieldsPerDay; ++f)
            texts.append(QString::number(day * 10 + f));
        return texts;
    }

    // Reads through dayFields while SetUp writes through fieldName, so the two ways of naming a
    // field have to agree.
    QStringList dayTexts(int day) const
    {
        QStringList texts;
        for (const QString &name : ScheduleEditor::dayFields(day))
            texts.append(settings.text(name));
        return texts;
    }

    // Declared before the editor, because members are built in this order and the editor is
    // constructed from the settings.
    IntercomSettings settings;
    ScheduleEditor editor{settings};
};

} // namespace

TEST(ScheduleEditorNames, DaysMapToTheirFieldsAndLabels)
{
    // Four edits per day starting at Edit63, so day 7 starts at 63 + 6 * 4 = 87.
    EXPECT_EQ(ScheduleEditor::dayFields(1), QStringList({"Edit63", "Edit64", "Edit65", "Edit66"}));
    EXPECT_EQ(ScheduleEditor::dayFields(7), QStringList({"Edit87", "Edit88", "Edit89", "Edit90"}));
    // Edit80 is 17 past Edit63, and 17 / 4 = 4 full days puts it in day 5; labels count from
    // Label99. The numbers just outside both ranges give 0, and so does Edit063, whose leading
    // zero makes it another name.
    const std::pair<const char *, int> cases[] = {
        {"Edit63", 1}, {"Edit66", 1}, {"Edit67", 2}, {"Edit80", 5}, {"Edit90", 7}, {"Label99", 1},
        {"Label101", 3}, {"Label105", 7}, {"Edit62", 0}, {"Edit91", 0}, {"Label98", 0}, {"Label106", 0},
        {"Edit063", 0}, {"Edit", 0}, {"CheckBox5", 0}, {"", 0},
    };
    for (auto [name, day] : cases)
        EXPECT_EQ(ScheduleEditor::dayOfControl(name), day) << name;
}

TEST_F(ScheduleEditorTest, ThePickedDayWinsOverTheFocusedField)
{
    struct Case {
        int scheduleDay;
        const char *focused;
        QList<int> days;
    };
    const Case cases[] = {
        {3, "Edit80", {3}}, {3, "", {3}},   {0, "Edit80", {5}},
        {0, "Edit63", {1}}, {0, "", {}},    {0, "Edit91", {}},
        // A day label cannot hold the focus, so naming one picks nothing.
        {0, "Label101", {}},
    };
    for (const Case &c : cases) {
        // The cases share one editor, which remembers the day, so it is set each time, 0 included.
        editor.setScheduleDay(c.scheduleDay);
        EXPECT_EQ(editor.targetDays(c.focused), c.days) << c.scheduleDay << " " << c.focused;
    }
}

TEST_F(ScheduleEditorTest, RightClickedTuesdayIsCopiedWhateverHasTheFocus)
{
    editor.setScheduleDay(ScheduleEditor::dayOfControl("Label101"));
    // The focus is in day 5, whose texts are 50 to 53; finding 30 to 33 in the clipboard proves
    // that the picked day was used.
    editor.copyTime("Edit80");
    const auto &clip = editor.TimeClipboard();
    EXPECT_EQ(QStringList(clip.begin(), clip.end()), QStringList({"30", "31", "32", "33"}));
    EXPECT_EQ(settings.text("Edit71"), "30");
    EXPECT_TRUE(editor.pasteEnabled());
}

TEST_F(ScheduleEditorTest, DeleteClearsTheFocusedDayOnceTheMouseLeftTheDayLabels)
{
    editor.setScheduleDay(3);
    // Going back to 0 forgets day 3, so the focused Edit80 decides and day 5 is cleared.
    editor.setScheduleDay(0);
    const QStringList set = editor.deleteTime("Edit80");
    // The command returns the names of all four fields it set, not just the focused one.
    EXPECT_EQ(set, QStringList({"Edit79", "Edit80", "Edit81", "Edit82"}));
    for (int day = 1; day <= ScheduleEditor::kDays; ++day)
        EXPECT_EQ(dayTexts(day), day == 5 ? QStringList({"00", "00", "00", "00"}) : initial(day)) << day;
}

TEST_F(ScheduleEditorTest, CommandsWithoutATargetDayDoNothing)
{
    Answer answer;
    // Edit91 lies one past the last field, so nothing is copied and pasting stays disabled.
    editor.copyTime("Edit91");
    EXPECT_FALSE(editor.pasteEnabled());
    EXPECT_TRUE(editor.deleteTime("").isEmpty());
    EXPECT_EQ(dayTexts(1), initial(1));

    // With a filled clipboard, the missing target day is the one reason left for the paste to be
    // refused, and it is refused before any question.
    editor.copyTime("Edit63");
    EXPECT_TRUE(editor.pasteTime("", englishText, answer.ask()).isEmpty());
    EXPECT_TRUE(answer.asked.empty());
}

TEST_F(ScheduleEditorTest, PasteStaysDisabledUntilTheFirstCopy)
{
    Answer answer;
    EXPECT_FALSE(editor.pasteEnabled());
    EXPECT_TRUE(editor.pasteTime("Edit63", englishText, answer.ask()).isEmpty());
    EXPECT_TRUE(editor.pasteAll(englishText, answer.ask()).isEmpty());
    EXPECT_TRUE(answer.asked.empty());
    EXPECT_EQ(dayTexts(1), initial(1));
}

TEST_F(ScheduleEditorTest, PasteAllAsksWithTheCopiedTimesAndFillsEveryDay)
{
    settings.setText("Edit67", "06");
    settings.setText("Edit68", "30");
    settings.setText("Edit69", "21");
    settings.setText("Edit70", "00");
    // Edit69 is the third field of day 2, yet the copy starts at the day's first field.
    editor.copyTime("Edit69");

    Answer answer;
    const QStringList set = editor.pasteAll(englishText, answer.ask());
    ASSERT_EQ(answer.asked.size(), 1u);
    EXPECT_EQ(answer.asked[0].first, "Replace setting with this time\n     Day: 06:30   Night: 21:00");
    EXPECT_EQ(answer.asked[0].second, "Replace?");
    // Seven days of four fields; the day copied from is set and reported as well.
    EXPECT_EQ(set.size(), 28);
    for (int day = 1; day <= ScheduleEditor::kDays; ++day)
        EXPECT_EQ(dayTexts(day), QStringList({"06", "30", "21", "00"})) << day;
    EXPECT_TRUE(settings.flag("CheckBox5"));
}

TEST_F(ScheduleEditorTest, PasteSetsTheTargetDayOnlyOnYesAndKeepsTheTextsAsCopied)
{
    // A leave-field rule would pad these; pasting must not.
    settings.setText("Edit63", "7");
    settings.setText("Edit64", "");
    editor.copyTime("Edit64");

    // No comes first, while day 7 still holds its initial texts to compare with.
    for (bool yes : {false, true}) {
        Answer answer(yes);
        // The picked day 7 wins over the focused Edit63, which belongs to day 1.
        editor.setScheduleDay(7);
        const QStringList set = editor.pasteTime("Edit63", englishText, answer.ask());
        EXPECT_EQ(answer.asked.size(), 1u);
        // 12 and 13 are day 1's untouched initial texts; the single digit and the empty text
        // arrive unchanged.
        EXPECT_EQ(dayTexts(7), yes ? QStringList({"7", "", "12", "13"}) : initial(7));
        EXPECT_EQ(set.isEmpty(), !yes);
        EXPECT_EQ(dayTexts(6), initial(6));
    }
}

TEST_F(ScheduleEditorTest, DeleteAllClearsEveryFieldOnlyOnYes)
{
    // No has to run first here too, since Yes overwrites the initial texts for good.
    for (bool yes : {false, true}) {
        Answer answer(yes);
        editor.deleteAll(englishText, answer.ask());
        ASSERT_EQ(answer.asked.size(), 1u);
        EXPECT_EQ(answer.asked[0].first, "Delete all time settings?");
        EXPECT_EQ(answer.asked[0].second, "Delete time setting");
        for (int day = 1; day <= ScheduleEditor::kDays; ++day)
            EXPECT_EQ(dayTexts(day), yes ? QStringList({"00", "00", "00", "00"}) : initial(day)) << day;
        EXPECT_TRUE(settings.flag("CheckBox5"));
    }
}
