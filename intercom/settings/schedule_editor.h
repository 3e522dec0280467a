#pragma once

#include "intercom_settings.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <array>
#include <functional>

// The editing commands of the weekly day/night schedule (copy, paste, delete one day or all
// days) on the settings record, without the window. Days run 1 (Sunday) to 7 (Saturday); each
// has four time fields: day-begin hour and minute, night-begin hour and minute.
// Fields are set as they are, never through a leave-field rule; CheckBox5 is not touched.
class ScheduleEditor {
public:
    // Yes/No question: true for Yes.
    using Ask = std::function<bool(const QString &text, const QString &caption)>;
    using Texts = std::function<QString(const TextKey &)>;

    static constexpr int kDays = 7;
    static constexpr int kFieldsPerDay = 4;
    static constexpr TextKey kReplaceText{"Message", 10};
    static constexpr TextKey kDayWord{"Message", 11};
    static constexpr TextKey kNightWord{"Message", 12};
    static constexpr TextKey kReplaceCaption{"Message", 13};
    static constexpr TextKey kDeleteAllText{"Message", 14};
    static constexpr TextKey kDeleteAllCaption{"Message", 15};
    static constexpr const char *kCleared = "00";

    explicit ScheduleEditor(IntercomSettings &settings);

    // Field 0..3 of day 1..7: "Edit63" … "Edit90".
    static QString fieldName(int day, int field);
    static QStringList dayFields(int day);
    // Label99 (Sunday) … Label105 (Saturday).
    static QString dayLabel(int day);
    // The day a time field or day label belongs to; 0 for any other control.
    static int dayOfControl(const QString &name);

    const std::array<QString, kFieldsPerDay> &TimeClipboard() const { return m_TimeClipboard; }
    int ScheduleDay() const { return m_ScheduleDay; }
    // A day label's context menu sets its day; the free area of the schedule group sets 0.
    void setScheduleDay(int day);

    // The days Copy, Paste and Delete act on: the picked day, else the day whose field has the
    // focus; usually one, none when neither applies.
    QList<int> targetDays(const QString &focusedControl) const;
    // Paste and Paste all stay disabled until the first copy.
    bool pasteEnabled() const { return m_pasteEnabled; }

    void copyTime(const QString &focusedControl);
    // `texts` resolves the question's words in the current language.
    QString pasteQuestion(const Texts &texts) const;
    // Each returns the fields it set, empty when it did nothing.
    QStringList pasteTime(const QString &focusedControl, const Texts &texts, const Ask &ask);
    QStringList pasteAll(const Texts &texts, const Ask &ask);
    QStringList deleteTime(const QString &focusedControl);
    QStringList deleteAll(const Texts &texts, const Ask &ask);

private:
    QStringList setDays(const QList<int> &days, const std::array<QString, kFieldsPerDay> &values);
    static QList<int> allDays();

    IntercomSettings &m_settings;
    std::array<QString, kFieldsPerDay> m_TimeClipboard;
    int m_ScheduleDay = 0;
    bool m_pasteEnabled = false;
};
