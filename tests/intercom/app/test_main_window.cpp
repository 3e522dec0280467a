#include "main_window.h"

#include "emulated_intercom.h"

#include "qt_app.h"
#include "settings_binder.h"
#include "temp_folder.h"

#include <QAction>
#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QGroupBox>
#include <QLineEdit>
#include <QTest>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

// Runs the event loop until `done` holds; unlike QTest::qWaitFor it never sleeps, so the
// protocol's 2 ms pauses keep their length.
bool waitUntil(const std::function<bool()> &done, int timeoutMs)
{
    QEventLoop loop;
    QTimer poll;
    QElapsedTimer clock;
    clock.start();
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (done() || clock.elapsed() > timeoutMs)
            loop.quit();
    });
    poll.start(5);
    if (!done())
        loop.exec();
    return done();
}

struct Dialogs {
    QStringList messages;   // "title|text"
    QList<QMessageBox::StandardButton> answers; // taken in order; No when none is left
    QStringList files;      // what the file dialog returns, in order; empty when none is left
    QStringList dialogNames; // the name field the dialog was opened with
    int cableWindows = 0;
};

class MainWindowTest : public ::testing::Test {
protected:
    void seed(bool withLanguages = true) const
    {
        folder.seedProgramFolder(withLanguages);
    }

    std::unique_ptr<TForm1> open(bool demo = true, QString file = QString())
    {
        testApp();
        TForm1::Options options;
        options.programFolder = folder.path();
        options.demo = demo;
        options.pacedDemo = false;
        options.hasFileArgument = !file.isNull();
        options.fileArgument = file;
        auto w = std::make_unique<TForm1>(options);
        w->messageBox = [this](QMessageBox::Icon, const QString &title, const QString &text, QMessageBox::StandardButtons buttons,
                               QMessageBox::StandardButton) {
            dialogs.messages << title + "|" + text;
            if (buttons == QMessageBox::Ok)
                return QMessageBox::Ok;
            return dialogs.answers.isEmpty() ? QMessageBox::No : dialogs.answers.takeFirst();
        };
        w->fileDialog = [this](bool, const QString &, const QString &, const QString &, const QString &name) {
            dialogs.dialogNames << name;
            return dialogs.files.isEmpty() ? QString() : dialogs.files.takeFirst();
        };
        w->openCableWindow = [this] { ++dialogs.cableWindows; };
        w->show();
        QTest::qWait(50);
        return w;
    }

    template <typename T = QWidget>
    static T *control(TForm1 &w, const QString &name) { return w.findChild<T *>(name); }

    static QString nodeText(TForm1 &w, int node)
    {
        for (QTreeWidgetItemIterator it(w.tree()); *it; ++it) {
            if ((*it)->data(0, Qt::UserRole).toInt() == node)
                return (*it)->text(0);
        }
        return "<none>";
    }

    TempFolder folder;
    Dialogs dialogs;
};

} // namespace

TEST_F(MainWindowTest, FirstStartWithLanguageFilesCreatesConfigAndShowsTheFirstModel)
{
    seed();
    auto w = open(false);
    EXPECT_TRUE(QFile::exists(folder.file("Config.ini")));
    EXPECT_EQ(dialogs.cableWindows, 1) << "no link: the cable window opens once the loop runs";
    EXPECT_TRUE(w->windowTitle().startsWith("VorixSet   V")) << w->windowTitle().toStdString();
    EXPECT_EQ(nodeText(*w, 0), "Select intercom");
    EXPECT_EQ(nodeText(*w, 16), "Buttons  1-10");
    EXPECT_EQ(nodeText(*w, 17), "") << "the first model has four buttons";
    EXPECT_EQ(control<QGroupBox>(*w, "GroupBox1")->title(), "41 Dialing");
    EXPECT_TRUE(dialogs.messages.isEmpty()) << dialogs.messages.join('\n').toStdString();
    EXPECT_EQ(w->program().modelPosition(), 0);
    dialogs.answers << QMessageBox::No;
    w->close();
    EXPECT_TRUE(folder.read("Config.ini").contains("Lang=English.lng"));
}

TEST_F(MainWindowTest, WithoutLanguageFilesTheBuiltInTextsAndDefaultsServe)
{
    seed(false);
    auto w = open(true);
    EXPECT_TRUE(dialogs.messages.join('\n').contains("Language file error")) << dialogs.messages.join('\n').toStdString();
    EXPECT_TRUE(dialogs.messages.join('\n').contains("No template file found"));
    EXPECT_EQ(control<QGroupBox>(*w, "GroupBox1")->title(), "41 Dialing");
    EXPECT_EQ(control<QLineEdit>(*w, "Edit59")->text(), "100");
}

TEST_F(MainWindowTest, CommandLineFileOpensAndOtherExtensionsAreRefused)
{
    seed();
    {
        auto w = open(true);
        w->program().settings().setText("Edit59", "150");
        dialogs.files << folder.file("site.tvs");
        w->Saveas1Click();
        dialogs.answers << QMessageBox::No;
        w->close();
    }
    dialogs = {};
    auto w = open(true, folder.file("site.tvs"));
    EXPECT_EQ(control<QLineEdit>(*w, "Edit59")->text(), "150");
    EXPECT_EQ(w->currentSettingsFile(), folder.file("site.tvs"));
    dialogs.answers << QMessageBox::No;
    w->close();

    dialogs = {};
    auto other = open(true, folder.file("notes.txt"));
    EXPECT_TRUE(dialogs.messages.join('\n').contains("Selected file doesn't contain intercom settings"));
    EXPECT_TRUE(other->currentSettingsFile().isEmpty());
}

TEST_F(MainWindowTest, OpenSaveAndSaveAsFollowTheirQuestions)
{
    seed();
    auto w = open(true);
    w->Open1Click(); // cancelled
    EXPECT_TRUE(dialogs.messages.last().endsWith("|No file selected"));
    dialogs.files << folder.file("notes.txt");
    w->Open1Click();
    EXPECT_TRUE(dialogs.messages.last().endsWith("|File not for VorixSet"));
    EXPECT_TRUE(w->currentSettingsFile().isEmpty());

    // Save without a file asks for one; saving onto it again asks to replace it.
    dialogs.files << folder.file("a.tvs");
    w->Save1Click();
    ASSERT_TRUE(QFile::exists(folder.file("a.tvs")));
    const int before = dialogs.messages.size();
    dialogs.files << folder.file("a.tvs");
    dialogs.answers << QMessageBox::No;
    w->Saveas1Click(); // No, then the dialog again, cancelled
    EXPECT_EQ(dialogs.messages.size(), before + 1);
    EXPECT_TRUE(dialogs.messages.last().startsWith("File is exists|Replace file?"));
    EXPECT_TRUE(w->currentSettingsFile().isEmpty());
    EXPECT_EQ(dialogs.dialogNames.last(), folder.file("a.tvs")) << "the dialog comes back with the name kept";

    dialogs.files << folder.file("a.tvs");
    w->Open1Click();
    w->program().settings().setText("Edit59", "120");
    w->New1Click();
    EXPECT_EQ(control<QLineEdit>(*w, "Edit59")->text(), "100");
    w->Save1Click();
    EXPECT_EQ(w->currentSettingsFile(), folder.file("a.tvs")) << "New keeps the file; Save overwrites it";
}

TEST_F(MainWindowTest, CloseOffersToSaveAndCancelKeepsTheWindow)
{
    seed();
    auto w = open(true);
    dialogs.answers << QMessageBox::Cancel;
    EXPECT_FALSE(w->close());
    EXPECT_TRUE(w->isVisible());
    dialogs.answers << QMessageBox::Yes;
    dialogs.files << folder.file("closing.tvs");
    EXPECT_TRUE(w->close());
    EXPECT_TRUE(QFile::exists(folder.file("closing.tvs")));
}

TEST_F(MainWindowTest, ModelTemplateBlanksRelay2AndLanguageSwitchResetsTheModel)
{
    seed();
    auto w = open(true);
    auto *models = control<QComboBox>(*w, "ComboBox16");
    ASSERT_NE(models, nullptr);
    w->binder().modelActivated(2); // Vorix Compact 10: no relay 2, ten buttons
    EXPECT_EQ(nodeText(*w, 8), "");
    EXPECT_EQ(nodeText(*w, 9), "");
    EXPECT_EQ(nodeText(*w, 17), "") << "buttons 11-20 are gone";
    EXPECT_FALSE(control(*w, "GroupBox14")->isVisibleTo(w.get()));
    w->program().settings().setText("Edit59", "150");

    int deutsch = -1;
    const auto actions = w->findChildren<QAction *>();
    QStringList names = {"az11", "a11", "a21"};
    for (int i = 0; i < names.size(); ++i) {
        if (QAction *a = w->findChild<QAction *>(names[i]); a && a->text() == "Deutsch")
            deutsch = i;
    }
    ASSERT_GE(deutsch, 0);
    emit w->findChild<QMenu *>("Language1")->aboutToShow();
    w->chooseLanguage(deutsch);
    EXPECT_NE(control<QGroupBox>(*w, "GroupBox1")->title(), "41 Dialing");
    EXPECT_TRUE(control<QGroupBox>(*w, "GroupBox1")->title().startsWith("41 "));
    EXPECT_EQ(w->program().modelPosition(), 0) << "the first model after a language change";
    EXPECT_EQ(nodeText(*w, 8).isEmpty(), false);
    EXPECT_EQ(control<QLineEdit>(*w, "Edit59")->text(), "150") << "settings are kept";
}

TEST_F(MainWindowTest, ReadAllAndWriteAllOnTheEmulatedIntercom)
{
    seed();
    auto w = open(true);
    ASSERT_TRUE(waitUntil([&] { return control<QLabel>(*w, "StatusPanel1")->text().startsWith("Firmware: 2"); }, 4000))
        << control<QLabel>(*w, "StatusPanel1")->text().toStdString();
    EXPECT_TRUE(control<QLabel>(*w, "StatusPanel0")->text().startsWith("USB: OK-Tavik"));

    w->program().settings().setText("Edit59", "60");
    w->program().settings().setText("Edit92", "555123");
    w->binder().refresh();
    dialogs.answers << QMessageBox::Yes;
    w->findChild<QAction *>("Writeall1")->trigger();
    CommController &c = w->connection().controller();
    ASSERT_TRUE(waitUntil([&] { return !c.inSequence() && !c.chainPending() && c.idle(); }, 60000));
    EXPECT_EQ(w->connection().demoIntercom()->counters().recordWrites, 198);

    w->program().loadModelDefaults();
    w->binder().refresh();
    EXPECT_EQ(control<QLineEdit>(*w, "Edit92")->text(), "");
    w->findChild<QAction *>("Readall1")->trigger();
    ASSERT_TRUE(waitUntil([&] { return w->connection().demoIntercom()->counters().recordReads == 198 && c.idle(); }, 60000));
    QTest::qWait(50);
    EXPECT_EQ(control<QLineEdit>(*w, "Edit59")->text(), "60");
    EXPECT_EQ(control<QLineEdit>(*w, "Edit92")->text(), "555123");
    EXPECT_FALSE(dialogs.messages.join('\n').contains("error")) << dialogs.messages.join('\n').toStdString();
}

TEST_F(MainWindowTest, ScheduleCopyPasteAndDelete)
{
    seed();
    auto w = open(true);
    IntercomSettings &s = w->program().settings();
    s.setText("Edit71", "06");
    s.setText("Edit72", "30");
    s.setText("Edit73", "21");
    s.setText("Edit74", "00");
    w->binder().refresh();
    w->scheduleEditor().setScheduleDay(3); // Tuesday, picked by its name
    w->findChild<QAction *>("Copy1")->trigger();
    dialogs.answers << QMessageBox::Yes;
    w->findChild<QAction *>("Pasteall1")->trigger();
    EXPECT_EQ(control<QLineEdit>(*w, "Edit63")->text(), "06");
    EXPECT_EQ(control<QLineEdit>(*w, "Edit90")->text(), "00");
    EXPECT_EQ(control<QLineEdit>(*w, "Edit88")->text(), "30");
    EXPECT_TRUE(dialogs.messages.last().startsWith("Replace?|Replace setting with this time"));

    dialogs.answers << QMessageBox::No;
    w->findChild<QAction *>("Deleteall1")->trigger();
    EXPECT_EQ(control<QLineEdit>(*w, "Edit65")->text(), "21");
    w->findChild<QAction *>("Delete1")->trigger();
    EXPECT_EQ(control<QLineEdit>(*w, "Edit71")->text(), "00");
    EXPECT_EQ(control<QLineEdit>(*w, "Edit75")->text(), "06");
}
