/*
 * Edits a grid of seven days by four time texts kept in IntercomSettings, reaching each cell
 * through arithmetic on its control name. A command first settles its days, from the picked day or
 * else from the number in the focused field's name. Copying reads that day's texts into a
 * clipboard; pasting and deleting both write through setDays, which hands back the names it set.
 * Pasting needs an earlier copy, since the clipboard strings start out empty.
 */
#include "schedule_editor.h"

#include <QRegularExpression>

namespace {

constexpr int kFirstField = 63;
constexpr int kFirstDayLabel = 99;

int numberAfter(const QString &name, const QString &prefix)
{
    // An empty rest, a sign or a leading zero fails, so "Edit063" is not taken for "Edit63".
    // Digits too large for an int make toInt return 0, which lies below both number ranges.
    static const QRegularExpression digits(QStringLiteral("^[1-9][0-9]*$"));
    if (!name.startsWith(prefix))
        return -1;
    const QString rest = name.mid(prefix.size());
    return digits.match(rest).hasMatch() ? rest.toInt() : -1;
}

int dayOfField(const QString &name)
{
    const int n = numberAfter(name, QStringLiteral("Edit"));
    // A failed match gives -1 - 63 = -64 and drops out in the same range test. Edit70 gives offset
    // 7, and 7 / 4 + 1 is day 2.
    const int offset = n - kFirstField;
    if (offset < 0 || offset >= ScheduleEditor::kDays * ScheduleEditor::kFieldsPerDay)
        return 0;
    return offset / ScheduleEditor::kFieldsPerDay + 1;
}

} // namespace

ScheduleEditor::ScheduleEditor(IntercomSettings &settings) : m_settings(settings)
{
}

QString ScheduleEditor::fieldName(int day, int field)
{
    // The arguments are not checked: day 0, field 0 would give Edit59, which is no schedule field.
    return QStringLiteral("Edit%1").arg(kFirstField + kFieldsPerDay * (day - 1) + field);
}

QStringList ScheduleEditor::dayFields(int day)
{
    QStringList names;
    for (int f = 0; f < kFieldsPerDay; ++f)
        names.append(fieldName(day, f));
    return names;
}

QString ScheduleEditor::dayLabel(int day)
{
    return QStringLiteral("Label%1").arg(kFirstDayLabel + day - 1);
}

int ScheduleEditor::dayOfControl(const QString &name)
{
    if (const int day = dayOfField(name))
        return day;
    const int label = numberAfter(name, QStringLiteral("Label"));
    if (label >= kFirstDayLabel && label < kFirstDayLabel + kDays)
        return label - kFirstDayLabel + 1;
    return 0;
}

void ScheduleEditor::setScheduleDay(int day)
{
    m_ScheduleDay = (day >= 1 && day <= kDays) ? day : 0;
}

QList<int> ScheduleEditor::targetDays(const QString &focusedControl) const
{
    // The pick outlasts a command and overrides the focus until setScheduleDay changes it.
    if (m_ScheduleDay != 0)
        return {m_ScheduleDay};
    // Only a time field takes the focus; a day label never picks a day this way.
    if (const int day = dayOfField(focusedControl))
        return {day};
    return {};
}

void ScheduleEditor::copyTime(const QString &focusedControl)
{
    const QList<int> days = targetDays(focusedControl);
    for (int day : days)
        for (int f = 0; f < kFieldsPerDay; ++f)
            m_TimeClipboard[f] = m_settings.text(fieldName(day, f));
    if (!days.isEmpty())
        m_pasteEnabled = true;
}

QString ScheduleEditor::pasteQuestion(const Texts &texts) const
{
    const auto &c = m_TimeClipboard;
    return texts(kReplaceText) + QLatin1Char('\n') + QStringLiteral("     ") + texts(kDayWord)
        + QStringLiteral(": ") + c[0] + QLatin1Char(':') + c[1] + QStringLiteral("   ") + texts(kNightWord)
        + QStringLiteral(": ") + c[2] + QLatin1Char(':') + c[3];
}

QStringList ScheduleEditor::pasteTime(const QString &focusedControl, const Texts &texts, const Ask &ask)
{
    const QList<int> days = targetDays(focusedControl);
    // The question comes last, so the user is not asked when there is nothing to paste or no day
    // to paste to.
    if (!m_pasteEnabled || days.isEmpty() || !ask(pasteQuestion(texts), texts(kReplaceCaption)))
        return {};
    return setDays(days, m_TimeClipboard);
}

QStringList ScheduleEditor::pasteAll(const Texts &texts, const Ask &ask)
{
    if (!m_pasteEnabled || !ask(pasteQuestion(texts), texts(kReplaceCaption)))
        return {};
    return setDays(allDays(), m_TimeClipboard);
}

QStringList ScheduleEditor::deleteTime(const QString &focusedControl)
{
    const QString cleared = QLatin1String(kCleared);
    // Unlike deleteAll this asks nothing. Without a target day the list is empty and setDays
    // writes nothing.
    return setDays(targetDays(focusedControl), {cleared, cleared, cleared, cleared});
}

QStringList ScheduleEditor::deleteAll(const Texts &texts, const Ask &ask)
{
    if (!ask(texts(kDeleteAllText), texts(kDeleteAllCaption)))
        return {};
    const QString cleared = QLatin1String(kCleared);
    return setDays(allDays(), {cleared, cleared, cleared, cleared});
}

QStringList ScheduleEditor::setDays(const QList<int> &days, const std::array<QString, kFieldsPerDay> &values)
{
    QStringList set;
    for (int day : days) {
        for (int f = 0; f < kFieldsPerDay; ++f) {
            const QString name = fieldName(day, f);
            m_settings.setText(name, values[f]);
            set.append(name);
        }
    }
    return set;
}

QList<int> ScheduleEditor::allDays()
{
    QList<int> days;
    for (int d = 1; d <= kDays; ++d)
        days.append(d);
    return days;
}
