#pragma once

#include "keypad_config.h"
#include "keypad_connection.h"
#include "keypad_language.h"
#include "keypad_settings.h"
#include "scheduler.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QTranslator>

#include <functional>
#include <memory>

class KeypadBinder;
class SystemPrintDialog;
class PrintTarget;
class QLabel;
class QMenu;
class QTabWidget;
class TForm2;
class TForm5;
class TForm6;
class TForm8;

// Tarnel's main window TForm1: the two tabs of keypad settings, the menus, the status bar, the
// periodic identification with the intro window, start-up and close. The settings, the keypad
// conversation, the files and the printout are the window-free core's; the window shows and
// asks.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    // The application's title, which the original gave its message boxes.
    static constexpr const char *kApplicationTitle = "Ardo Keyboard";
    static constexpr int kLanguageItems = KeypadLanguageFiles::kMaxEntries;

    struct Options {
        QString folder;             // Tarnel.ini, the language files, the settings files
        bool demo = false;          // the built-in emulated keypad
        bool pacedDemo = true;      // it answers at the line's real rate
        Scheduler *scheduler = nullptr; // tests: a virtual clock; otherwise the window's own
        QString fileArgument;       // a settings file named on the command line
        bool hasFileArgument = false;
    };

    explicit TForm1(Options options, QWidget *parent = nullptr);
    ~TForm1() override;

    // Dialogs and the outside world go through these, so that tests can answer them.
    std::function<QMessageBox::StandardButton(QMessageBox::Icon, const QString &title, const QString &text,
                                              QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)>
        messageBox;
    std::function<QString(bool save, const QString &title, const QString &filter, const QString &folder,
                          const QString &name)>
        fileDialog;
    // A print job on what the installer confirmed in the print dialog; nothing when cancelled.
    std::function<std::unique_ptr<PrintTarget>(const QString &jobTitle)> printDialog;
    // Starts a program with no arguments in `folder`, never through a shell.
    std::function<bool(const QString &program, const QString &folder)> startProgram;

    KeypadSettings &settings() { return m_settings; }
    KeypadConnection &connection() { return *m_connection; }
    KeypadConversation &conversation() { return m_connection->conversation(); }
    const KeypadTexts &texts() const { return m_texts; }
    const QString &currentFile() const { return m_currentFile; }
    const QString &languagePath() const { return m_languagePath; }
    int colourNumber() const;
    QStringList statusPanels() const;
    TForm2 *aboutWindow() const { return m_about; }
    TForm5 *colourWindow() const { return m_colours; }
    TForm6 *commWindow() const { return m_comm; }
    TForm8 *introWindow() const { return m_intro; }
    QTabWidget *tabs() const { return m_tabs; }

    // Menu commands, named after their items.
    void Novy1Click();
    void Otevrit1Click();
    void Ulozit1Click();
    // False when nothing was written: cancelled, or the writing failed.
    bool Ulozitjako1Click();
    void isk1Click();
    void Read1Click();
    void Zapsat1Click();
    void Barvy1Click();
    void Oprogramu1Click();
    void Oprogramu2Click();
    void Ardo1Click();
    void chooseLanguage(int entry);
    void choosePort(const QString &port);
    // The colour window's choice, 1 … 9, on every window.
    void applyColour(int number);
    // A click on the status bar: the cable again, and an identification.
    void StatusBar1Click();
    // Another start of Tarnel handed over `file` (empty: it named none).
    void startedAgain(const QString &file);

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void buildMenus();
    void buildStatusBar();
    void startUp();
    void listLanguages();
    void loadLanguage(const KeypadLanguageLoad &load);
    void applyTexts();
    void applyToolkitLanguage();
    void updateTitle();
    void updateIntercomItem();
    void fillPortMenu();
    // A file named on the command line or handed over: false when it was refused.
    bool openFileArgument(const QString &file, bool atStartUp);
    void identificationDue();
    void refreshStatus();
    void setCommandsEnabled(bool on);
    void showMessage(const QString &text, QMessageBox::Icon icon = QMessageBox::Information);
    bool ask(const QString &text, const QString &title, QMessageBox::StandardButton defaultButton);
    KeypadView makeView();

    Options m_options;
    std::unique_ptr<Scheduler> m_ownScheduler;
    Scheduler &m_scheduler;
    KeypadSettings m_settings;
    KeypadTexts m_texts;
    QString m_languagePath;
    QString m_toolkitLocale;
    QTranslator m_toolkitTexts;
    KeypadConfig m_config;
    std::unique_ptr<KeypadConnection> m_connection;

    QTabWidget *m_tabs = nullptr;
    KeypadBinder *m_binder = nullptr;
    QList<QLabel *> m_panels;
    QMenu *m_languageMenu = nullptr;
    QMenu *m_portMenu = nullptr;
    QList<QAction *> m_languageActions;
    QStringList m_languagePaths;
    TForm2 *m_about = nullptr;
    TForm5 *m_colours = nullptr;
    TForm6 *m_comm = nullptr;
    TForm8 *m_intro = nullptr;
    std::unique_ptr<SystemPrintDialog> m_printDialog;

    QString m_currentFile;
    bool m_started = false;
    bool m_introShowing = false;
    bool m_fileGiven = false;
    bool m_savingAtClose = false;
    bool m_startAtClose = false;
};
