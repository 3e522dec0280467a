/*
 * Checks the settings pages as a user meets them: real Qt widgets on one side, the
 * IntercomSettings model on the other, and SettingsBinder carrying values between the two. The
 * fixture builds the pages into a stacked window and then puts the binder on that window. A test
 * either types, clicks or pastes into a widget and reads the model, or changes the model, calls
 * refresh() and reads the widgets. What the binder tells the user is collected as text in
 * m_messages. Tests about focus show and activate the window first, then let posted events run
 * before reading the result.
 */
#include "language_catalogue.h"
#include "language_widgets.h"
#include "model_template.h"
#include "qt_app.h"
#include "settings_binder.h"
#include "settings_pages.h"

#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

namespace {

constexpr int kIndicatorX = 6;

// The model is declared before the window, so it is destroyed after the widgets that show it.
class SettingsPagesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        testApp();
        m_window = std::make_unique<QWidget>();
        m_window->resize(680, 560);
        m_stack = new QStackedWidget(m_window.get());
        auto *layout = new QVBoxLayout(m_window.get());
        layout->addWidget(m_stack);
        m_pages = buildSettingsPages(m_stack);
        for (QWidget *page : m_pages)
            m_stack->addWidget(page);
        // The binder is given the window, not the pages, so it comes after the loop has put the
        // pages inside.
        m_binder = new SettingsBinder(m_settings, m_window.get(),
                                      [this](const UserMessage &m) { m_messages << LanguageTexts().message(m); });
    }

    template <typename W = QWidget>
    W *widget(const QString &name) const
    {
        return m_window->findChild<W *>(name);
    }

    // Shows the window with the page that holds `name`, active so focus changes take place.
    void showPageOf(const QString &name)
    {
        QWidget *w = widget(name);
        ASSERT_NE(w, nullptr) << name.toStdString();
        for (QWidget *page : m_pages) {
            if (page->isAncestorOf(w))
                m_stack->setCurrentWidget(page);
        }
        m_window->show();
        m_window->activateWindow();
        // Activation arrives from the window system some time after the request. Until then
        // QApplication::focusWidget() does not report the field, and the tests about leaving a
        // field would see nothing.
        ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    }

    // Clicks an option button or check box on its indicator, which is inside its click area
    // whatever its caption.
    void click(const QString &name)
    {
        showPageOf(name);
        QWidget *w = widget(name);
        QTest::mouseClick(w, Qt::LeftButton, {}, QPoint(kIndicatorX, w->height() / 2));
    }

    static void settle()
    {
        // Handling one event may post another, so a single round could stop halfway through a
        // chain such as a refused leave handing the focus back.
        for (int i = 0; i < 3; ++i)
            QCoreApplication::processEvents();
    }

    IntercomSettings m_settings;
    std::unique_ptr<QWidget> m_window;
    QStackedWidget *m_stack = nullptr;
    QList<QWidget *> m_pages;
    SettingsBinder *m_binder = nullptr;
    QStringList m_messages;
};

TEST_F(SettingsPagesTest, EverySettingHasOneControlOfItsKind)
{
    ASSERT_EQ(m_pages.size(), NavNode::kCount);
    for (const SettingDef &def : SettingsSchema::instance().settings()) {
        SCOPED_TRACE(def.name.toStdString());
        EXPECT_EQ(m_window->findChildren<QWidget *>(def.name).size(), 1);
        switch (def.kind) {
        case SettingKind::Text: {
            auto *edit = widget<QLineEdit>(def.name);
            ASSERT_NE(edit, nullptr);
            // A shorter limit in the widget would cut a long stored value when it is shown. Edit7,
            // for one, has to display 255 although it takes only two pasted digits.
            EXPECT_EQ(edit->maxLength(), QLineEdit().maxLength()) << "the widget cuts no value it is given";
            break;
        }
        case SettingKind::Flag:
            EXPECT_NE(widget<QCheckBox>(def.name), nullptr);
            break;
        case SettingKind::List:
            EXPECT_NE(widget<QComboBox>(def.name), nullptr);
            break;
        case SettingKind::Choice: {
            auto *group = widget<QGroupBox>(def.name);
            ASSERT_NE(group, nullptr);
            for (const QString &member : def.members) {
                auto *radio = widget<QRadioButton>(member);
                ASSERT_NE(radio, nullptr) << member.toStdString();
                EXPECT_TRUE(group->isAncestorOf(radio)) << member.toStdString();
            }
            break;
        }
        }
    }
}

TEST_F(SettingsPagesTest, CatalogueAndTemplateControlsExistAndTakeTheirTexts)
{
    // The shell's own controls: navigation tree, day/night pictures, date and time display.
    const QStringList shell = {"TreeView1", "Image1", "Image2", "Label2", "Label3", "Label4", "Label5", "Label9",
                               "Label60"};
    // There is no end anchor: a known prefix, word characters and one digit are enough.
    // Heading2.10 matches at "Heading2", while Heading.p1 does not, because the dot comes before a
    // digit; such names are listed by hand below.
    const QRegularExpression widgetName(
        QStringLiteral("^(Label|Edit|GroupBox|CheckBox|RadioButton|ComboBox|Memo|Button|Heading)\\w*\\d"));
    int checked = 0;
    for (const CatalogueRow &row : LanguageCatalogue()) {
        if (row.window != QLatin1String(LanguageWindow::kMain) || row.target == TargetKind::Held
            || shell.contains(row.control) || row.control.startsWith(QLatin1String("TreeView1."))
            || !widgetName.match(row.control).hasMatch())
            continue;
        EXPECT_NE(widget(row.control), nullptr) << row.control.toStdString();
        ++checked;
    }
    // Guards the loop itself: if the filter let hardly a row through, the test would pass without
    // having checked much.
    EXPECT_GT(checked, 250);

    QStringList stateControls = {"InternalCodes2", "Label249", "Label78", "Label80", "Label81", "Label82",
                                 "Image3", "Label254", "GroupBox26", "GroupBox27", "GroupBox28", "Button1"};
    for (int b = 1; b <= 99; ++b)
        stateControls << QStringLiteral("ButtonRow%1").arg(b);
    for (int p = 1; p <= 10; ++p)
        stateControls << QStringLiteral("Heading.p%1").arg(p);
    for (const QString &name : stateControls)
        EXPECT_NE(widget(name), nullptr) << name.toStdString();
    // isHidden() tells whether the widget itself was hidden. isVisible() would be false for every
    // control here, since this test does not show the window.
    EXPECT_TRUE(widget("Label254")->isHidden());

    applyControlTexts(m_window.get(), LanguageTexts(), LanguageWindow::kMain);
    EXPECT_EQ(widget<QLabel>("ButtonLabel7")->text(), "Button  7");
    EXPECT_EQ(widget<QLabel>("Heading2.10")->text(), "Night / Group2");
    EXPECT_EQ(widget<QGroupBox>("GroupBox204")->title(), "1 pulse");
    EXPECT_TRUE(widget<QPlainTextEdit>("Memo1")->isReadOnly());
    EXPECT_EQ(widget<QPushButton>("Button1")->text(), "Set time from PC");
}

TEST_F(SettingsPagesTest, NumberRowsHoldTheirButtonsDayAndNightFields)
{
    // From 90 on the names follow button + 181 for the day and ten more for the night: 91 gives
    // Edit272 and Edit282. The same sum gives Edit271 and Edit281 for button 90, whose pair is
    // left out of the field checks below.
    const struct { int button; const char *day; const char *night; } cases[] = {
        {1, "Edit92", "Edit102"}, {11, "Edit112", "Edit122"}, {90, "Edit271", "Edit281"},
        {91, "Edit272", "Edit282"}, {99, "Edit280", "Edit290"},
    };
    for (const auto &c : cases) {
        const QString row = QStringLiteral("ButtonRow%1").arg(c.button);
        SCOPED_TRACE(row.toStdString());
        QWidget *rowWidget = widget(row);
        ASSERT_NE(rowWidget, nullptr);
        EXPECT_TRUE(rowWidget->isAncestorOf(widget(QStringLiteral("ButtonLabel%1").arg(c.button))));
        if (c.button != 90) {
            EXPECT_TRUE(rowWidget->isAncestorOf(widget(c.day)));
            EXPECT_TRUE(rowWidget->isAncestorOf(widget(c.night)));
        }
    }
    // Edit281 is a code relay command, not the night number of button 90.
    EXPECT_FALSE(widget("ButtonRow90")->isAncestorOf(widget("Edit281")));
    EXPECT_TRUE(widget("ButtonRow90")->isAncestorOf(widget(SettingsSchema::numberControl(180))));
}

TEST_F(SettingsPagesTest, TypedKeysAreFilteredMappedAndCut)
{
    // In Edit92 h becomes * and k becomes #, the letters p, f and r turn into capitals, and the
    // blank and the x are dropped. Edit53 keeps 0 and 1, and Edit2 stops at two characters. The \b
    // is a backspace: it removes the 7, which leaves room for 5*.
    const struct { const char *field; const char *keys; const char *text; } cases[] = {
        {"Edit92", "h1k x", "*1#"},
        {"Edit92", "pfr#", "PFR#"},
        {"Edit59", "1a2b3", "123"},
        {"Edit56", "0169", "1"},
        {"Edit2", "1234", "12"},
        {"Edit2", "7\b5*", "5*"},
        {"Edit53", "0120", "010"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        auto *edit = widget<QLineEdit>(c.field);
        edit->clear();
        // The keys go straight to a field whose window is not shown, so the focus does not move
        // and the rules for leaving a field take no part.
        QTest::keyClicks(edit, QString::fromLatin1(c.keys));
        EXPECT_EQ(edit->text(), c.text);
        EXPECT_EQ(m_settings.text(c.field), c.text);
    }
}

TEST_F(SettingsPagesTest, PastingPassesTheFilterAndLongValuesStayWhole)
{
    m_settings.setText("Edit7", "255");
    m_binder->refresh();
    auto *button = widget<QLineEdit>("Edit7");
    EXPECT_EQ(button->text(), "255");
    // With the cursor at the end, the 9 would give 2559 if it were let in. A value already longer
    // than typing allows must neither grow nor be cut.
    button->end(false);
    QTest::keyClicks(button, "9");
    EXPECT_EQ(button->text(), "255");

    // The filter runs before the length limit: 21010110 loses its 2 and becomes 1010110, of which
    // the first four characters stay, 1010. Cutting first would have given 2101 and then 101.
    const struct { const char *field; const char *pasted; const char *text; } cases[] = {
        {"Edit7", "a1b2c3", "12"}, {"Edit92", "h 12 k", "*12#"}, {"Edit53", "21010110", "1010"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        auto *edit = widget<QLineEdit>(c.field);
        edit->selectAll();
        QGuiApplication::clipboard()->setText(c.pasted);
        edit->paste();
        EXPECT_EQ(edit->text(), c.text);
        EXPECT_EQ(m_settings.text(c.field), c.text);
    }
}

TEST_F(SettingsPagesTest, LeavingAFieldRunsItsRule)
{
    // A rule can correct the value and let the focus go (125 becomes 130, 7* becomes *7), refuse
    // with a message and keep the text, or reset the field and hold the focus without a word (101
    // becomes 0000). Message and focus are therefore separate columns.
    const struct { const char *field; const char *keys; const char *text; const char *message; bool keepsFocus; } cases[] = {
        {"Edit59", "125", "130", "", false},
        {"Edit2", "5", "5", "Code must be 2 digits or blank", true},
        {"Edit2", "7*", "*7", "", false},
        {"Edit53", "101", "0000", "", true},
        {"Edit1", "12", "12", "Password must have 4 digits", true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.field);
        m_messages.clear();
        showPageOf(c.field);
        auto *edit = widget<QLineEdit>(c.field);
        edit->setFocus(Qt::MouseFocusReason);
        edit->clear();
        QTest::keyClicks(edit, QString::fromLatin1(c.keys));
        QSignalSpy edited(m_binder, &SettingsBinder::edited);
        QTest::keyClick(edit, Qt::Key_Tab);
        settle();
        EXPECT_EQ(edit->text(), c.text);
        EXPECT_EQ(m_settings.text(c.field), c.text);
        EXPECT_EQ(m_messages, *c.message ? QStringList{c.message} : QStringList());
        EXPECT_EQ(QApplication::focusWidget() == edit, c.keepsFocus);
        // The spy was made after the typing, so it holds what leaving did: a signal for 125 to
        // 130, none for the refused 5.
        EXPECT_EQ(!edited.isEmpty(), QString(c.keys) != c.text);
    }
}

TEST_F(SettingsPagesTest, ARefusedFieldTakesTheFocusBackWithoutPingPong)
{
    // Edit3 holds a value the rule would refuse too, as a settings file may bring.
    m_settings.setText("Edit3", "7");
    m_binder->refresh();
    showPageOf("Edit2");
    auto *edit2 = widget<QLineEdit>("Edit2");
    edit2->setFocus(Qt::MouseFocusReason);
    edit2->clear();
    QTest::keyClicks(edit2, "5");
    // Edit3 has the focus for a moment and loses it when Edit2 takes it back. If its own rule ran
    // on that second leave, the 7 would bring another message and pull the focus over again.
    widget("Edit3")->setFocus(Qt::MouseFocusReason);
    settle();
    EXPECT_EQ(m_messages, QStringList{"Code must be 2 digits or blank"});
    EXPECT_EQ(QApplication::focusWidget(), edit2);
    EXPECT_EQ(m_settings.text("Edit3"), "7");

    // Leaving it again is a new leave and refuses again.
    QTest::keyClick(edit2, Qt::Key_Tab);
    settle();
    EXPECT_EQ(m_messages.size(), 2);
    EXPECT_EQ(QApplication::focusWidget(), edit2);
}

TEST_F(SettingsPagesTest, LeavingAnEmptyListSelectsItsResetItem)
{
    // An index of -1 means that no item is chosen. Leaving the list in that state picks item 3 and
    // takes the focus back, but without a message.
    m_settings.setIndex("ComboBox2", -1);
    m_binder->refresh();
    showPageOf("ComboBox2");
    auto *combo = widget<QComboBox>("ComboBox2");
    EXPECT_EQ(combo->currentIndex(), -1);
    combo->setFocus(Qt::MouseFocusReason);
    widget("ComboBox3")->setFocus(Qt::TabFocusReason);
    settle();
    EXPECT_EQ(m_settings.index("ComboBox2"), 3);
    EXPECT_EQ(combo->currentIndex(), 3);
    EXPECT_EQ(QApplication::focusWidget(), combo);
    EXPECT_TRUE(m_messages.isEmpty());
}

TEST_F(SettingsPagesTest, RelayInterlockHoldsAgainstClicks)
{
    m_settings.select("RadioButton32");
    m_binder->refresh();
    click("RadioButton28");
    EXPECT_TRUE(m_settings.isSelected("RadioButton28"));
    EXPECT_TRUE(widget<QRadioButton>("RadioButton30")->isChecked());
    EXPECT_FALSE(widget<QRadioButton>("RadioButton32")->isChecked());

    QSignalSpy edited(m_binder, &SettingsBinder::edited);
    // Qt checks RadioButton31 as soon as it is clicked, so RadioButton30 has to be put back in the
    // widgets as well as in the model. The undone click still counts as one edit.
    click("RadioButton31");
    EXPECT_TRUE(m_settings.isSelected("RadioButton30"));
    EXPECT_TRUE(widget<QRadioButton>("RadioButton30")->isChecked());
    EXPECT_FALSE(widget<QRadioButton>("RadioButton31")->isChecked());
    EXPECT_FALSE(widget("RadioButton34")->isEnabled());
    EXPECT_EQ(edited.size(), 1);
}

TEST_F(SettingsPagesTest, ChecksAndListsWriteTheModelButTheModelListIsOnlyReported)
{
    m_settings.setModelNames({"Vorix 10", "Vorix 99"});
    m_settings.setIndex("ComboBox16", 0);
    m_binder->refresh();
    QSignalSpy edited(m_binder, &SettingsBinder::edited);
    QSignalSpy model(m_binder, &SettingsBinder::modelActivated);

    click("CheckBox3");
    EXPECT_FALSE(m_settings.flag("CheckBox3"));

    showPageOf("ComboBox7");
    QTest::keyClick(widget("ComboBox7"), Qt::Key_Down);
    EXPECT_EQ(m_settings.index("ComboBox7"), 8);
    // A combo box normally jumps to an item that begins with the typed character. Here the key
    // must change nothing, and the two edits counted below are the check box and the Down key.
    QTest::keyClicks(widget("ComboBox7"), "1");
    EXPECT_EQ(m_settings.index("ComboBox7"), 8);
    EXPECT_EQ(edited.size(), 2);

    showPageOf("ComboBox16");
    QTest::keyClick(widget("ComboBox16"), Qt::Key_Down);
    ASSERT_EQ(model.size(), 1);
    EXPECT_EQ(model.at(0).at(0).toInt(), 1);
    // The choice is only announced: the settings keep 0 until a receiver of modelActivated takes
    // the new position over.
    EXPECT_EQ(m_settings.index("ComboBox16"), 0);
    EXPECT_EQ(edited.size(), 2);
}

TEST_F(SettingsPagesTest, RefreshShowsValuesAsTheyStandWithoutRules)
{
    QSignalSpy edited(m_binder, &SettingsBinder::edited);
    // Both texts are ones that leaving the field would not let stand: 125 would become 130 and the
    // single 5 would be refused. refresh() has to show them unchanged.
    m_settings.setText("Edit59", "125");
    m_settings.setText("Edit2", "5");
    m_settings.setIndex("ComboBox4", -1);
    m_settings.setFlag("CheckBox3", false);
    m_settings.select("RadioButton2");
    m_settings.setItems("ComboBox15", {"Off", "Type 1"});
    m_settings.setIndex("ComboBox15", 1);
    m_binder->refresh();

    EXPECT_EQ(widget<QLineEdit>("Edit59")->text(), "125");
    EXPECT_EQ(widget<QLineEdit>("Edit2")->text(), "5");
    EXPECT_EQ(widget<QComboBox>("ComboBox4")->currentIndex(), -1);
    EXPECT_FALSE(widget<QCheckBox>("CheckBox3")->isChecked());
    EXPECT_TRUE(widget<QRadioButton>("RadioButton2")->isChecked());
    EXPECT_FALSE(widget<QRadioButton>("RadioButton1")->isChecked());
    EXPECT_EQ(widget<QComboBox>("ComboBox15")->count(), 2);
    EXPECT_EQ(widget<QComboBox>("ComboBox15")->currentText(), "Type 1");
    EXPECT_EQ(m_settings.text("Edit59"), "125");
    EXPECT_TRUE(m_messages.isEmpty());
    EXPECT_TRUE(edited.isEmpty());
}

TEST_F(SettingsPagesTest, TemplateStatesReachTheWidgetsAndAreLiftedAgain)
{
    const QString folder = QStringLiteral(VORIX_PROGRAM_DIR);
    ApplyTemplate(QDir(folder).filePath("vorix10.ini"), m_settings, nullptr, {}, folder, "Tarnel");
    m_binder->refresh();

    const QStringList hidden = {"GroupBox14", "GroupBox15", "InternalCodes2", "GroupBox20", "GroupBox21",
                                "GroupBox22", "ButtonRow11", "ButtonRow99", "Heading.p2", "Heading.p10"};
    const QStringList shown = {"GroupBox11", "GroupBox13", "ButtonRow10", "Heading.p1", "Edit91", "GroupBox28"};
    // RadioButton34 has to stay last: the check after the second template takes the first eight
    // names as enabled again and expects this one to remain disabled.
    const QStringList disabled = {"Edit6", "Label17", "Label249", "RadioButton36", "RadioButton37",
                                  "RadioButton41", "RadioButton42", "CheckBox6", "RadioButton34"};
    for (const QString &name : hidden)
        EXPECT_TRUE(widget(name)->isHidden()) << name.toStdString();
    for (const QString &name : shown)
        EXPECT_FALSE(widget(name)->isHidden()) << name.toStdString();
    for (const QString &name : disabled)
        EXPECT_FALSE(widget(name)->isEnabled()) << name.toStdString();
    EXPECT_TRUE(widget("Label123")->font().bold());
    EXPECT_TRUE(widget<QRadioButton>("RadioButton18")->isChecked());

    // A template file that does not exist still lifts what the previous template hid and disabled,
    // so its states do not carry over.
    ApplyTemplate(QDir(folder).filePath("no-such-template.ini"), m_settings, nullptr, {}, folder, "Tarnel");
    m_binder->refresh();
    for (const QString &name : hidden)
        EXPECT_FALSE(widget(name)->isHidden()) << name.toStdString();
    for (const QString &name : disabled.mid(0, 8))
        EXPECT_TRUE(widget(name)->isEnabled()) << name.toStdString();
    EXPECT_FALSE(widget("RadioButton34")->isEnabled());
    EXPECT_TRUE(widget("Label254")->isHidden());
}

TEST_F(SettingsPagesTest, WindowDrivenControlsKeepTheirEnabledStateButFollowVisibility)
{
    for (const char *name : {"Button1", "ComboBox16"}) {
        SCOPED_TRACE(name);
        // The enabled state is set on the widget directly, while the model is told about
        // visibility alone. A refresh that applied the model's enabled state too would switch the
        // control on again.
        widget(name)->setEnabled(false);
        m_settings.state(name).visible = false;
        m_binder->refresh();
        EXPECT_FALSE(widget(name)->isEnabled());
        EXPECT_TRUE(widget(name)->isHidden());
    }
}

} // namespace
