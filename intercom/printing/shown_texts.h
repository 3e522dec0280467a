#pragma once

#include "intercom_settings.h"
#include "language.h"

#include <QString>
#include <QStringList>

// The texts the main window shows, without the window: captions in the current language by
// control name, each setting's value as its control shows it, units and navigation-tree nodes.
// The window binds the same language texts and settings to its widgets by the same names.
class ShownTexts {
public:
    ShownTexts(const IntercomSettings &settings, const LanguageTexts &texts);

    // The caption of a control of the main window (`Label17`, `GroupBox11`, `RadioButton30`).
    QString caption(const QString &control) const;
    // A navigation-tree node's text; empty when the model's template blanks the node.
    QString nodeText(int node) const;
    // A setting as its control shows it: an option group by the caption of its ticked button,
    // a check box "X" or "-", a list by its item's text, an edit by its text.
    QString value(const QString &setting) const;
    // The value, then a space and the unit for a setting with one ("15 s").
    QString valueWithUnit(const QString &setting) const;

    // An option group's value: the caption of button `ticked`, or the last button's caption
    // when `ticked` names none of them.
    static QString choiceText(const QStringList &captions, int ticked);
    static QString flagText(bool on);
    // A menu caption without its hot-key markers ("&Print" is "Print", "&&" stays one "&").
    static QString withoutHotKey(const QString &caption);

private:
    const IntercomSettings &m_settings;
    const LanguageTexts &m_texts;
};
