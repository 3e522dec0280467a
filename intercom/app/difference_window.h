#pragma once

#include "difference_texts.h"
#include "memory_difference.h"

#include <QDialog>
#include <QList>
#include <QString>

#include <functional>

class LanguageTexts;
class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

// A list of the settings that differ, beside the main window: between the window and the
// intercom ("Compare with intercom…"), where entries are chosen for "Write selected", or between
// what was written and what was read back (verify after writing). A double click on an entry
// opens the page of its setting.
class DifferenceWindow : public QDialog {
    Q_OBJECT

public:
    enum class Mode { Compare, Verify };
    using Describe = std::function<QList<DifferenceRow>(const QList<SettingDifference> &)>;

    // `describe` names the differences in the current language.
    DifferenceWindow(Mode mode, Describe describe, QWidget *parent = nullptr);

    void applyTexts(const LanguageTexts &texts);
    // The line above the list and the differences in it; the choice starts empty.
    void setDifferences(const QString &message, const QList<SettingDifference> &differences);
    const QList<SettingDifference> &differences() const { return m_differences; }
    // The entries ticked, in the list's order.
    QList<SettingDifference> chosen() const;
    void setChosen(int row, bool on);
    // Write selected and Compare again need the intercom: off while it is busy or gone.
    void setCommandsEnabled(bool on);

    QTreeWidget *list() const { return m_list; }

signals:
    void writeSelectedClicked();
    void compareAgainClicked();
    // The page of the setting in `row` is wanted.
    void settingActivated(int node, const QString &control);

private:
    void fill();
    void updateButtons();

    Mode m_mode;
    Describe m_describe;
    QList<SettingDifference> m_differences;
    bool m_commandsEnabled = false;
    QLabel *m_message = nullptr;
    QTreeWidget *m_list = nullptr;
    QPushButton *m_writeSelected = nullptr;
    QPushButton *m_compareAgain = nullptr;
    QPushButton *m_selectAll = nullptr;
    QPushButton *m_selectNone = nullptr;
};
