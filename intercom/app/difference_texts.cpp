/*
 * Turns setting differences into the text rows a list can show. For each difference with a setting
 * behind it, the setting's place gives the labels for the caption, and both values pass through
 * one scratch copy of the settings that renders them as its control would. A bare position skips
 * all this and keeps its raw tag and values.
 */
#include "difference_texts.h"

#include "language_catalogue.h"
#include "settings_pages.h"
#include "shown_texts.h"

namespace {

const QString kMainWindow = QString::fromLatin1(LanguageWindow::kMain);
const QString kCaptionSeparator = QStringLiteral(" / ");

// Fits a label for a list: line breaks and closing colons go, so "Tone:" becomes "Tone".
// settingCaption leaves out a label that ends up empty.
QString captionText(const LanguageTexts &texts, const QString &control)
{
    QString text = ShownTexts::withoutHotKey(texts.controlText(kMainWindow, control)).simplified();
    while (text.endsWith(u':'))
        text.chop(1);
    return text.trimmed();
}

QString settingCaption(const SettingDifference &d, const SettingPlace &place, const LanguageTexts &texts)
{
    QStringList parts;
    for (const QString &control : place.captions) {
        if (const QString text = captionText(texts, control); !text.isEmpty())
            parts << text;
    }
    // Labels "Door" and "Delay" give "Door / Delay". With no label text, the difference's own
    // caption or else its tag stands in before the suffixes are added.
    QString caption = parts.join(kCaptionSeparator);
    if (caption.isEmpty())
        caption = d.caption.isEmpty() ? d.tag : d.caption;
    if (!place.literal.isEmpty())
        caption += u' ' + place.literal;
    if (place.part.key != 0)
        caption += QStringLiteral(" (%1)").arg(texts.resolve(place.part));
    return caption;
}

// The value as the setting's control would show it, with its unit.
QString shownValue(IntercomSettings &scratch, const LanguageTexts &texts, int setting, const QString &value)
{
    // ShownTexts reads from settings, so the value must be stored in the scratch first. Text that
    // is not a number becomes index 0.
    if (scratch.schema().settings().at(setting).kind == SettingKind::Text)
        scratch.setTextAt(setting, value);
    else
        scratch.setIndexAt(setting, value.toInt());
    return ShownTexts(scratch, texts).valueWithUnit(scratch.schema().settings().at(setting).name);
}

// The bytes in decimal, for values that look alike but are not stored alike.
QString bytesText(const QByteArray &bytes)
{
    QStringList out;
    // Through quint8 a byte of 0xFF prints as 255, not as -1 where char is signed.
    for (char b : bytes)
        out << QString::number(quint8(b));
    return QStringLiteral(" [%1]").arg(out.join(u' '));
}

} // namespace

// Gives one row per difference in the same order, which DifferenceWindow::fill needs to pair them
// by index.
QList<DifferenceRow> describeDifferences(const QList<SettingDifference> &differences, const IntercomSettings &settings,
                                         const LanguageTexts &texts)
{
    QList<DifferenceRow> rows;
    // A copy, because shownValue overwrites settings.
    IntercomSettings scratch = settings;
    for (const SettingDifference &d : differences) {
        DifferenceRow row;
        if (d.setting < 0) {
            row.caption = d.tag;
            row.ours = d.ourValue;
            row.intercom = d.intercomValue;
            rows << row;
            continue;
        }
        const SettingPlace place = settingPlace(d.control);
        row.caption = settingCaption(d, place, texts);
        row.node = place.node;
        if (place.node >= 0)
            row.page = captionText(texts, QStringLiteral("TreeView1.node%1").arg(place.node));
        row.ours = shownValue(scratch, texts, d.setting, d.ourValue);
        row.intercom = shownValue(scratch, texts, d.setting, d.intercomValue);
        // A byte no value of the setting gives reads back as the value the window holds.
        if (row.ours == row.intercom && d.ourBytes != d.intercomBytes) {
            row.ours += bytesText(d.ourBytes);
            row.intercom += bytesText(d.intercomBytes);
        }
        rows << row;
    }
    return rows;
}
