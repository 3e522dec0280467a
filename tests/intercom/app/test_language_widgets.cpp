/*
 * Gives a small hand-built window the default-constructed language texts and checks that a group
 * box, a label and a menu action get their captions by object name, and that CRLF and a lone CR
 * both become LF.
 */
#include "language_widgets.h"

#include "qt_app.h"

#include <QGroupBox>
#include <QLabel>
#include <QMainWindow>
#include <QMenuBar>

#include <gtest/gtest.h>


TEST(LanguageUi, CaptionsAndHintsReachWidgetsAndActionsByName)
{
    testApp();
    QMainWindow window;
    auto *group = new QGroupBox(&window);
    group->setObjectName("GroupBox1");
    auto *label = new QLabel(group);
    label->setObjectName("Label10");
    QAction *open = window.menuBar()->addAction(QString());
    open->setObjectName("Open1");

    applyControlTexts(&window, LanguageTexts(), "Main");
    EXPECT_EQ(group->title(), "41 Dialing");
    EXPECT_EQ(label->text(), "Password to access the programming mode:");
    EXPECT_EQ(open->text(), "Open");
    EXPECT_EQ(plainLines("a\r\nb\rc"), "a\nb\nc");
}
