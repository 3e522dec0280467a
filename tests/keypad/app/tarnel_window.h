#pragma once

#include "emulated_keypad.h"
#include "main_window.h"
#include "qt_app.h"
#include "scheduler.h"
#include "temp_folder.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <memory>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

// What the window asked and showed, and how the test answers.
struct TarnelDialogs {
    QStringList messages;                       // "title|text"
    QList<QMessageBox::StandardButton> answers; // taken in order; No when none is left
    QStringList files;                          // what the file dialog returns, in order; empty when none is left
    QStringList presetNames;                    // the name each file dialog was opened with
    QStringList started;                        // programs started
};

// Tarnel's main window on the virtual clock, in a scratch folder, with its dialogs answered by
// the test. The demo keypad answers at the line's rate in virtual time.
class TarnelWindowTest : public ::testing::Test {
protected:
    // Longer than any conversation; reaching it means one never ended.
    static constexpr qint64 kLimitMs = 20000;

    std::unique_ptr<TForm1> open(bool demo = true, const QString &file = QString())
    {
        testApp();
        TForm1::Options options;
        options.folder = folder.path();
        options.demo = demo;
        options.scheduler = &clock;
        options.hasFileArgument = !file.isNull();
        options.fileArgument = file;
        auto w = std::make_unique<TForm1>(options);
        w->messageBox = [this](QMessageBox::Icon, const QString &title, const QString &text,
                               QMessageBox::StandardButtons buttons, QMessageBox::StandardButton) {
            dialogs.messages << title + "|" + text;
            if (buttons == QMessageBox::Ok)
                return QMessageBox::Ok;
            return dialogs.answers.isEmpty() ? QMessageBox::No : dialogs.answers.takeFirst();
        };
        w->fileDialog = [this](bool, const QString &, const QString &, const QString &, const QString &name) {
            dialogs.presetNames << name;
            return dialogs.files.isEmpty() ? QString() : dialogs.files.takeFirst();
        };
        w->startProgram = [this](const QString &program, const QString &) {
            dialogs.started << program;
            return true;
        };
        w->show();
        settle();
        return w;
    }

    // Past the intro window and the silent identification at start-up.
    void pastStartUp(TForm1 &w)
    {
        clock.advance(KeypadConversation::kFirstPeriodicMs);
        ASSERT_TRUE(clock.runUntil([&] { return !w.conversation().busy(); }, kLimitMs));
    }
    // Runs a command to its end.
    bool run(TForm1 &w, void (TForm1::*command)())
    {
        (w.*command)();
        return clock.runUntil([&] { return !w.conversation().busy(); }, kLimitMs);
    }

    static void settle()
    {
        for (int i = 0; i < 5; ++i)
            QCoreApplication::processEvents();
    }

    template <typename T = QWidget>
    static T *control(TForm1 &w, const QString &name)
    {
        return w.tabs()->findChild<T *>(name);
    }
    static QString list(TForm1 &w, const char *name) { return control<QComboBox>(w, name)->currentText(); }
    static bool checked(TForm1 &w, const char *name) { return control<QCheckBox>(w, name)->isChecked(); }
    static QString code(TForm1 &w, int n) { return control<QLineEdit>(w, QStringLiteral("Edit%1").arg(n))->text(); }

    VirtualScheduler clock;
    TempFolder folder;
    TarnelDialogs dialogs;
};
