/*
 * Stores the intercom settings and enforces the rules on their values. Text and index values sit
 * in two lists that share the schema's positions, and names are turned into positions by one
 * lookup. Choices and lists are range-checked on the way in, and choices also pass the relay
 * interlock, whereas text is stored as given. Text rules run separately: the key filter while the
 * user types, then the leave-field rule, which corrects the stored text or refuses it with a
 * message.
 */
#include "intercom_settings.h"

#include <QtGlobal>

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace {

constexpr char16_t kBackspace = 0x08;

const TextKey kInputFormatTitle{"Message", 17};
const TextKey kTwoDigitCode{"Message", 16};
const TextKey kExternalCode{"Message", 20};
const TextKey kPasswordLength{"Message", 18};
const TextKey kPasswordTitle{"Message", 19};
const TextKey kButtonNumbering{"Message", 55};
const TextKey kAttentionTitle{"Message", 60};
const TextKey kNoThreeButtons1{"Message", 61};
const TextKey kNoThreeButtons2{"Message", 62};

// "value ÷ step formatted with no decimals": halves go up, as the original's formatting did.
QString roundToStep(int value, int step)
{
    // With step 10, 75 gives 7.5, which rounds to 8 and becomes "80". With step 100, 1449 gives
    // 14.49 and becomes "1400".
    const long rounded = std::lround(double(value) / step);
    return QString::number(rounded) + (step == 10 ? QStringLiteral("0") : QStringLiteral("00"));
}

std::optional<int> wholeNumber(const QString &text)
{
    // Empty text and decimals such as "0.5" fail the conversion and give no number.
    bool ok = false;
    const int v = text.toInt(&ok);
    return ok ? std::optional<int>(v) : std::nullopt;
}

} // namespace

IntercomSettings::IntercomSettings()
{
    // Both lists get a slot for every setting, whichever kind it is, so one position serves for
    // either list.
    const int n = schema().count();
    m_text.resize(n);
    m_index.resize(n, 0);
    m_navBlank.resize(NavNode::kCount, false);
    ApplyBuiltInDefaults();
    // The window design holds these until a template or a file sets them.
    for (int i = 0; i < n; ++i) {
        const SettingDef &d = schema().settings()[i];
        if (d.builtInDefault)
            continue;
        if (d.kind == SettingKind::Text)
            m_text[i] = QString();
        else
            m_index[i] = 0;
    }
    // Relay 1 mode 5 exists only for relay 2.
    m_states[QStringLiteral("RadioButton34")].enabled = false;
}

int IntercomSettings::require(const QString &name) const
{
    // The name of an option button leads to the choice it belongs to; isSelected and select depend
    // on this. An unknown name throws instead of touching another setting.
    const int i = schema().indexOf(name);
    if (i < 0)
        throw std::invalid_argument("unknown setting " + name.toStdString());
    return i;
}

QString IntercomSettings::valueText(int i) const
{
    const SettingDef &d = schema().settings()[i];
    if (d.kind == SettingKind::Text)
        return m_text[i];
    return QString::number(m_index[i]);
}

QString IntercomSettings::valueText(const QString &nameOrTag) const
{
    return valueText(require(nameOrTag));
}

QString IntercomSettings::text(const QString &name) const
{
    return m_text[require(name)];
}

void IntercomSettings::setText(const QString &name, const QString &text)
{
    m_text[require(name)] = text;
}

int IntercomSettings::index(const QString &name) const
{
    return m_index[require(name)];
}

void IntercomSettings::setIndex(const QString &name, int index)
{
    setIndexAt(require(name), index);
}

bool IntercomSettings::flag(const QString &name) const
{
    return m_index[require(name)] != 0;
}

void IntercomSettings::setFlag(const QString &name, bool on)
{
    m_index[require(name)] = on ? 1 : 0;
}

bool IntercomSettings::isSelected(const QString &member) const
{
    const int i = require(member);
    return schema().settings()[i].members.indexOf(member) == m_index[i];
}

void IntercomSettings::select(const QString &member)
{
    // If the name is the choice's own and not a member's, the member index is -1 and setIndexAt
    // changes nothing.
    const int i = require(member);
    setIndexAt(i, int(schema().settings()[i].members.indexOf(member)));
}

QStringList IntercomSettings::items(int i) const
{
    const SettingDef &d = schema().settings()[i];
    if (d.kind == SettingKind::Choice)
        return d.members;
    // Items set at run time take precedence over the schema's fixed ones.
    return m_items.value(i, d.items);
}

void IntercomSettings::setItems(const QString &name, const QStringList &items)
{
    m_items.insert(require(name), items);
}

void IntercomSettings::setIndexAt(int i, int index)
{
    const SettingDef &d = schema().settings()[i];
    switch (d.kind) {
    case SettingKind::Choice:
        if (index < 0 || index >= d.members.size())
            return; // a value that names no member changes nothing
        m_index[i] = index;
        applyInterlock(i, index);
        return;
    case SettingKind::List:
        // Unlike a choice, a list can have nothing selected: an index outside its items is stored
        // as -1, which the EmptyList rule later replaces.
        m_index[i] = (index >= 0 && index < itemCount(i)) ? index : -1;
        return;
    case SettingKind::Flag:
        m_index[i] = index ? 1 : 0;
        return;
    case SettingKind::Text:
        return;
    }
}

// Relay 1 must stay in mode 1 while relay 2 switches gradually (mode 5).
void IntercomSettings::applyInterlock(int settingIndex, int memberIndex)
{
    // Member indexes count from zero, so mode 5 is index 4. Setting relay 2 to 4 while relay 1 is
    // at 2 puts relay 1 back to 0; setting relay 1 to 3 while relay 2 is at 4 also ends at 0. When
    // relay 2 leaves mode 5, relay 1 stays at 0, as its earlier mode is not kept. The list is
    // written directly, so the interlock does not call itself.
    static const int relay1 = SettingsSchema::instance().indexOf(QStringLiteral("Mor1"));
    static const int relay2 = SettingsSchema::instance().indexOf(QStringLiteral("Mor2"));
    constexpr int kGradual = 4;
    if (settingIndex == relay2 && memberIndex == kGradual)
        m_index[relay1] = 0;
    else if (settingIndex == relay1 && memberIndex != 0 && m_index[relay2] == kGradual)
        m_index[relay1] = 0;
}

void IntercomSettings::applyDefault(int i)
{
    const SettingDef &d = schema().settings()[i];
    if (d.kind == SettingKind::Text)
        m_text[i] = d.defaultValue;
    else
        setIndexAt(i, d.defaultValue.toInt());
}

void IntercomSettings::ApplyBuiltInDefaults()
{
    for (int i = 0; i < schema().count(); ++i) {
        if (schema().settings()[i].builtInDefault)
            applyDefault(i);
    }
}

std::optional<QChar> IntercomSettings::FilterKey(const QString &name, QChar key) const
{
    const SettingDef &d = schema().settings()[require(name)];
    const char16_t c = key.unicode();
    // This test comes before the backspace test, so a field without typing drops even that key.
    if (d.filter == KeyFilter::None)
        return std::nullopt;
    // Backspace passes the character filters, otherwise the user could not delete in a filtered
    // field.
    if (c == kBackspace || d.filter == KeyFilter::Any)
        return key;
    const bool digit = c >= u'0' && c <= u'9';
    switch (d.filter) {
    case KeyFilter::Digits: if (digit) return key; break;
    case KeyFilter::Code: if (digit || c == u'*') return key; break;
    case KeyFilter::Seconds: if (digit || c == u',' || c == u'.') return key; break;
    case KeyFilter::OneToNine: if (c >= u'1' && c <= u'9') return key; break;
    case KeyFilter::OneToFive: if (c >= u'1' && c <= u'5') return key; break;
    case KeyFilter::ZeroToFour: if (c >= u'0' && c <= u'4') return key; break;
    case KeyFilter::Bits: if (c == u'0' || c == u'1') return key; break;
    case KeyFilter::Number:
        if (digit || c == u'*' || c == u'#' || c == u'P' || c == u'F' || c == u'R')
            return key;
        // Letters stand in for keys of the telephone pad: "12h" is typed as "12*" and "5k" as
        // "5#". Lower-case p, f and r are raised to capitals.
        switch (c) {
        case u'H': case u'h': return QChar(u'*');
        case u'K': case u'k': return QChar(u'#');
        case u'p': return QChar(u'P');
        case u'f': return QChar(u'F');
        case u'r': return QChar(u'R');
        default: break;
        }
        break;
    case KeyFilter::None:
    case KeyFilter::Any:
        break;
    }
    return std::nullopt;
}

QString IntercomSettings::typed(const QString &name, const QString &keys) const
{
    const SettingDef &d = schema().settings()[require(name)];
    QString out;
    // A backspace passes the filter but is left out here and deletes nothing. The cut comes after
    // filtering, so dropped characters do not use up the length.
    for (QChar k : keys) {
        if (auto c = FilterKey(name, k); c && c->unicode() != kBackspace)
            out += *c;
    }
    if (d.maxLength > 0)
        out.truncate(d.maxLength);
    return out;
}

QString IntercomSettings::typedEdit(const QString &name, const QString &before, const QString &edited, int *cursor) const
{
    const SettingDef &d = schema().settings()[require(name)];
    // What the edit kept of the text before it, at the start and at the end.
    qsizetype head = 0;
    // Example with a digits filter: "1234" edited to "12a934" keeps "12" at the start and "34" at
    // the end. The inserted "a9" is filtered to "9", giving "12934" with the cursor at 3. With a
    // limit of 4 there is no room left, so the result is "1234" with the cursor at 2.
    while (head < before.size() && head < edited.size() && before[head] == edited[head])
        ++head;
    // The tail may not reach into the head, or repeated characters would count twice: for "11"
    // edited to "111" the head is 2, the tail 0 and the insertion a single "1".
    qsizetype tail = 0;
    while (tail < before.size() - head && tail < edited.size() - head
           && before[before.size() - 1 - tail] == edited[edited.size() - 1 - tail])
        ++tail;

    QString inserted;
    for (QChar k : edited.mid(head, edited.size() - head - tail)) {
        if (auto c = FilterKey(name, k); c && c->unicode() != kBackspace)
            inserted += *c;
    }
    // The room left is negative when the kept text is already over the limit; it is then taken as
    // zero and the kept text is not cut.
    if (d.maxLength > 0)
        inserted.truncate(std::max<qsizetype>(0, d.maxLength - head - tail));
    if (cursor)
        *cursor = int(head + inserted.size());
    return edited.left(head) + inserted + edited.right(tail);
}

LeaveFieldResult IntercomSettings::LeaveField(const QString &name)
{
    const int i = require(name);
    const SettingDef &d = schema().settings()[i];
    LeaveFieldResult result;
    // This is a reference to the stored value, so assigning to it changes the setting at once. The
    // tests below mostly use the trimmed copy.
    QString &text = m_text[i];
    const QString t = text.trimmed();
    // Refusing leaves the stored text as typed and asks for the focus back. The rules that correct
    // the text leave the refused flag false.
    const auto refuse = [&](QList<TextKey> lines, TextKey title, MessageIcon icon) {
        result.message = UserMessage{std::move(lines), title, icon};
        result.refocus = true;
        result.refused = true;
    };

    switch (d.rule) {
    case LeaveRule::None:
        break;
    case LeaveRule::TwoCharCode:
        // One character is refused and empty text is accepted. A trailing star moves to the front,
        // so "5*" becomes "*5"; "**" would stay the same and is cleared.
        if (t.size() == 1) {
            refuse({kTwoDigitCode}, kInputFormatTitle, MessageIcon::Information);
        } else if (t.size() == 2 && t.at(1) == u'*') {
            text = QStringLiteral("*") + t.at(0);
            if (text == QLatin1String("**"))
                text.clear();
        }
        break;
    case LeaveRule::ExternalCode:
        if (t.size() == 1)
            refuse({kExternalCode}, kInputFormatTitle, MessageIcon::Information);
        break;
    case LeaveRule::Password:
        // Empty text is refused too, so the field cannot be left without a four-character
        // password.
        if (t.size() != 4)
            refuse({kPasswordLength}, kPasswordTitle, MessageIcon::Warning);
        break;
    case LeaveRule::CodeRelay:
        // The length is taken untrimmed, so spaces count. The text is replaced without a message,
        // but the focus returns to show the change.
        if (text.size() != 4) {
            text = QStringLiteral("0000");
            result.refocus = true;
        }
        break;
    case LeaveRule::Seconds: {
        const auto v = wholeNumber(t);
        if (t.isEmpty() || t.size() == 3 || !v || *v <= 0)
            text = QStringLiteral("0.5");
        break;
    }
    case LeaveRule::ButtonNumber:
        if (!t.isEmpty()) {
            // "0" becomes "1" and "100" becomes "99"; text that is not a whole number is left
            // alone.
            const auto v = wholeNumber(t);
            if (v && *v <= 0)
                text = QStringLiteral("1");
            else if (v && *v >= 100)
                text = QStringLiteral("99");
        }
        break;
    case LeaveRule::OneDigit:
        if (t.isEmpty())
            text = QStringLiteral("1");
        break;
    case LeaveRule::Rings: {
        // "3" is raised to "04", "7" is padded to "07" and "12" stays.
        const auto v = wholeNumber(t);
        if (t.isEmpty() || (v && *v < 4))
            text = QStringLiteral("04");
        else if (t.size() == 1)
            text = QStringLiteral("0") + t;
        break;
    }
    case LeaveRule::Dtmf10:
    case LeaveRule::Round100: {
        // The value is clamped first and rounded second; text that is no number counts as the
        // lower bound. For Dtmf10, "200" is clamped to 160 and stays "160", "75" becomes "80" and
        // empty text becomes "40".
        const bool tens = d.rule == LeaveRule::Dtmf10;
        const int low = tens ? 40 : d.lowBound;
        const int high = tens ? 160 : d.highBound;
        const int v = qBound(low, wholeNumber(t).value_or(low), high);
        text = roundToStep(v, tens ? 10 : 100);
        break;
    }
    case LeaveRule::ScheduleHour:
    case LeaveRule::ScheduleMinute: {
        // These fields are not trimmed.
        if (text.isEmpty())
            text = QStringLiteral("00");
        else if (text.size() == 1)
            text = QStringLiteral("0") + text;
        // Read after padding: hour "7" is by now "07", "24" is cut to "23", and minute "60" to
        // "59".
        const auto v = wholeNumber(text);
        if (d.rule == LeaveRule::ScheduleHour && v && *v > 23)
            text = QStringLiteral("23");
        else if (d.rule == LeaveRule::ScheduleMinute && v && *v >= 60)
            text = QStringLiteral("59");
        break;
    }
    case LeaveRule::EmptyList:
        if (m_index[i] < 0) {
            setIndexAt(i, d.resetIndex);
            // The focus goes back to the list that was reset, except for ComboBox16, the model
            // list.
            result.refocus = d.name != QLatin1String("ComboBox16");
        }
        break;
    case LeaveRule::MainButtons: {
        // The limit comes from the model template, so a template must have been applied before
        // this rule is meaningful.
        const int limit = m_template.buttonsLimit;
        if (t.isEmpty()) {
            text = QString::number(limit);
            break;
        }
        const int v = wholeNumber(t).value_or(0);
        if (v > limit) {
            text = QString::number(limit);
            result.message = UserMessage{{kButtonNumbering}, kAttentionTitle, MessageIcon::Warning};
            result.refocus = true;
        }
        // The text is read again because the step above may have replaced it. With a limit of 4,
        // "5" has become "4" by now and passes, while a typed "3" is turned into "4" with its own
        // message.
        if (m_template.labelCode == QLatin1String("4") && text.trimmed() == QLatin1String("3")) {
            text = QString::number(limit);
            result.message = UserMessage{{kNoThreeButtons1, kNoThreeButtons2}, kAttentionTitle, MessageIcon::Warning};
            result.refocus = true;
        }
        break;
    }
    }
    return result;
}
