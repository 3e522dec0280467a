/*
 * Answers what the main window would display for a setting or control, without any widget. A
 * setting name is looked up in the schema, its kind decides how the stored value becomes text, and
 * captions come from the language texts. Both sources are held by reference, so they must outlive
 * this object.
 */
#include "shown_texts.h"

#include "language_catalogue.h"

namespace {
const QString kMainWindow = QString::fromLatin1(LanguageWindow::kMain);
}

ShownTexts::ShownTexts(const IntercomSettings &settings, const LanguageTexts &texts)
    : m_settings(settings), m_texts(texts)
{
}

QString ShownTexts::caption(const QString &control) const
{
    return m_texts.controlText(kMainWindow, control);
}

QString ShownTexts::nodeText(int node) const
{
    if (m_settings.isNavBlank(node))
        return {};
    return caption(QStringLiteral("TreeView1.node%1").arg(node));
}

QString ShownTexts::value(const QString &setting) const
{
    const int i = m_settings.schema().indexOf(setting);
    if (i < 0)
        return {};
    const SettingDef &def = m_settings.schema().settings().at(i);
    switch (def.kind) {
    case SettingKind::Choice: {
        QStringList captions;
        // Captions are gathered in member order, so the stored index picks the matching one.
        for (const QString &member : def.members)
            captions << caption(member);
        return choiceText(captions, m_settings.indexAt(i));
    }
    case SettingKind::Flag:
        return flagText(m_settings.indexAt(i) != 0);
    case SettingKind::List:
        // An index of -1, meaning nothing selected, gives an empty string here.
        return m_settings.items(i).value(m_settings.indexAt(i));
    case SettingKind::Text:
        return m_settings.textAt(i);
    }
    return {};
}

QString ShownTexts::valueWithUnit(const QString &setting) const
{
    const SettingDef *def = m_settings.schema().find(setting);
    // An unknown name also goes this way and ends as an empty string.
    if (!def || def->unit.isEmpty())
        return value(setting);
    return value(setting) + u' ' + def->unit;
}

QString ShownTexts::choiceText(const QStringList &captions, int ticked)
{
    if (captions.isEmpty())
        return {};
    return ticked >= 0 && ticked < captions.size() ? captions.at(ticked) : captions.last();
}

QString ShownTexts::flagText(bool on)
{
    return on ? QStringLiteral("X") : QStringLiteral("-");
}

QString ShownTexts::withoutHotKey(const QString &caption)
{
    QString out;
    for (qsizetype i = 0; i < caption.size(); ++i) {
        // In "&Print" the marker is stepped over and "P" is copied; in "&&" the second "&" is
        // copied. A lone "&" at the end is dropped below.
        if (caption.at(i) == u'&' && i + 1 < caption.size())
            ++i;
        else if (caption.at(i) == u'&')
            continue;
        out += caption.at(i);
    }
    return out;
}
