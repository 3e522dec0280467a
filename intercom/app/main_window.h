#pragma once

#include "configurator.h"
#include "device_connection.h"
#include "device_workflow.h"
#include "remaining_time.h"
#include "schedule_editor.h"
#include "scheduler.h"

#include <QMainWindow>
#include <QMessageBox>
#include <QTranslator>

#include <functional>
#include <memory>
#include <optional>

class CableSelection;
class DifferenceWindow;
class QEventLoop;
class QMimeData;
class QUrl;
class PrintTarget;
class QLabel;
class QMenu;
class QProgressBar;
class QStackedWidget;
class QTreeWidget;
class QTimer;
class QTreeWidgetItem;
class SettingsBinder;
class SystemPrintDialog;
class TForm2;
class TForm14;
class TForm22;
class TForm3;
class TForm4;
class TForm6;
class TForm5;
class TForm7;

// The main window of VorixSet: navigation tree and pages, menus, the link status, start-up
// and close. Everything it does with settings, files and the intercom goes through the
// window-free core (Configurator, DeviceConnection); the window shows and asks.
class TForm1 : public QMainWindow {
    Q_OBJECT

public:
    struct Options {
        QString programFolder;
        bool demo = false;
        bool pacedDemo = true;  // tests run the demo intercom at full speed
        QString fileArgument;  // a settings file named on the command line
        bool hasFileArgument = false;
        QString backupFolder;  // where backups go; empty: BackupFolder()
    };

    explicit TForm1(Options options, QWidget *parent = nullptr);
    ~TForm1() override;

    // Dialogs go through these so tests can answer them.
    std::function<QMessageBox::StandardButton(QMessageBox::Icon, const QString &title, const QString &text,
                                              QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)>
        messageBox;
    std::function<QString(bool save, const QString &title, const QString &filter, const QString &folder,
                          const QString &name)>
        fileDialog;
    // Opens the cable window; tests replace it.
    std::function<void()> openCableWindow;
    // Whether the system has a sound output; tests say yes or no.
    std::function<bool()> hasAudioOutput;
    // The print dialog: a print job on what the user confirmed, nothing when cancelled. Tests
    // print into a recording or a PDF file instead.
    std::function<std::unique_ptr<PrintTarget>(const QString &jobTitle)> printDialog;
    // Shows a folder in the desktop's file manager; tests record instead.
    std::function<bool(const QUrl &)> openUrl;

    Configurator &program() { return m_program; }
    DeviceConnection &connection() { return *m_connection; }
    DeviceWorkflow &workflow() { return *m_workflow; }
    // Chained work with the intercom runs, or its end has not been shown yet.
    bool jobRunning() const { return m_job != Job::None; }
    DifferenceWindow *compareWindow() const { return m_compareWindow; }
    DifferenceWindow *verifyWindow() const { return m_verifyWindow; }
    SettingsBinder &binder() { return *m_binder; }
    const QString &currentSettingsFile() const { return m_currentFile; }
    ScheduleEditor &scheduleEditor() { return m_schedule; }
    QTreeWidget *tree() const { return m_tree; }

    // Menu commands, named after their controls.
    void New1Click();
    void Open1Click();
    // Opens a settings file as Open does once its dialog has named one: a recent file, or a file
    // dropped on the window.
    void openSettingsFile(const QString &path);
    void Save1Click();
    // False when nothing was written: cancelled, refused by the field being edited, or failed.
    bool Saveas1Click();
    // The settings printout, with the busy cursor and the command disabled while it runs.
    void Print1Click();
    // Opens the firmware window with the status poll stopped, and restarts the poll afterwards.
    void Firmwareupgrade1Click();
    // The tone samples window, or the message that there is nothing to play them on.
    void Sampleoftones1Click();
    // Opens the label window of the model's label code with the status poll stopped: none for
    // "0", the picture labels for "4", the button label sheet for any other.
    void Printlabels1Click();
    // Reads the intercom and lists where the window's settings differ from it.
    void Comparewithintercom1Click();
    // Where backups go.
    QString backupFolder() const;
    void chooseLanguage(int entry);
    void selectNode(int node);
    void refreshFromSettings();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // The chained work with the intercom under way, for what its end shows.
    enum class Job { None, Write, Compare, WriteSelected, Backup };

    void buildMenus();
    void buildTree();
    void buildStatus();
    void startUp();
    void applyLanguageTexts();
    void applyToolkitLanguage();
    void guardCableKind();
    bool sequenceRunning();
    void applyTemplateState();
    void updateTitle();
    void updateLogCaption();
    void toggleLog();
    void readCommandLineFile();
    // Leaves the field being edited before a command; false when the field keeps the focus.
    bool endEditing();
    void showMessage(const QString &text, const QString &title = QString(),
                     QMessageBox::Icon icon = QMessageBox::Information);
    bool ask(const QString &text, const QString &title, QMessageBox::StandardButton defaultButton = QMessageBox::Yes);
    void setCommandsEnabled(bool on);
    void showStatus(const ControllerView::Status &status);
    void showModelPicture();
    void modelChosen(int position);
    void scheduleMenu(QWidget *source, const QPoint &pos);
    void startKeypadProgram();
    void printSettings();
    QString versionText() const;
    ControllerView makeView();
    // Write parameters, phone numbers or all: the controller's own commands while verify and
    // backup are both off, else the work with its backup and read-back.
    void writeCommand(WritePart part);
    WriteOptions writeOptions();
    bool startJob(Job job, const QList<RemainingTime::Sequence> &plan, const std::function<bool()> &start);
    void workflowStep(WorkflowStep step);
    void workflowFinished(const WorkflowResult &result);
    void writeChosen();
    // Entries written from the compare list leave it; the intercom now holds them.
    void forgetWritten(const QList<SettingDifference> &written);
    void showSetting(int node, const QString &control);
    // False when the upgrade is not to start: its backup failed and the installer wants none without.
    bool backupBeforeUpgrade();
    void openBackupFolder();
    void rememberRecentFile(const QString &path);
    void updateRecentMenu();
    void openRecentFile(const QString &path);
    void showWorkStatus(const QString &text);
    void startEstimate(const QList<RemainingTime::Sequence> &plan);
    void updateTimeLeft();
    // A cable kind wanted during a sequence or a job is switched to once the line is free.
    void switchPendingCableKind();
    static QString droppedFile(const QMimeData *mime);

    Options m_options;
    Configurator m_program;
    QtScheduler m_scheduler;
    std::unique_ptr<DeviceConnection> m_connection;
    std::unique_ptr<CableSelection> m_cableSelection;
    // Installs the controller's hooks; declared after the connection, so it goes first.
    std::unique_ptr<DeviceWorkflow> m_workflow;
    ScheduleEditor m_schedule;

    QTreeWidget *m_tree = nullptr;
    QStackedWidget *m_pages = nullptr;
    QLabel *m_pageTitle = nullptr;
    SettingsBinder *m_binder = nullptr;
    QProgressBar *m_progress = nullptr;
    QLabel *m_timeLeft = nullptr;
    QTimer *m_timeLeftTimer = nullptr;
    RemainingTime m_estimate;
    QLabel *m_workPanel = nullptr;
    QMenu *m_recentMenu = nullptr;
    DifferenceWindow *m_compareWindow = nullptr;
    DifferenceWindow *m_verifyWindow = nullptr;
    QList<QLabel *> m_panels;
    QLabel *m_dayImage = nullptr;
    QLabel *m_nightImage = nullptr;
    QLabel *m_intercomClock = nullptr;
    QLabel *m_pcClock = nullptr;
    QMenu *m_languageMenu = nullptr;
    QList<QAction *> m_languageActions;
    QList<QString> m_languagePaths;
    QMenu *m_schedulePopup = nullptr;
    QMenu *m_clockPopup = nullptr;
    TForm2 *m_about = nullptr;
    TForm3 *m_help = nullptr;
    TForm22 *m_cableWindow = nullptr;
    TForm4 *m_firmware = nullptr;
    TForm6 *m_tones = nullptr;
    std::unique_ptr<SystemPrintDialog> m_printDialog;
    TForm14 *m_labelSheet = nullptr;
    TForm7 *m_buttonCount = nullptr;
    TForm5 *m_pictureLabels = nullptr;

    QTranslator m_toolkitTexts;      // Qt's own texts in the language file's locale
    QString m_toolkitLocale;
    // A cable kind the model asked for while a sequence held the cable; switched when it ends.
    std::optional<bool> m_pendingCableKind;

    Job m_job = Job::None;
    // The controller showed a message during the job: its end says no more in a box.
    bool m_jobShowedMessage = false;
    // What the last compare read, updated by what was written from its list since.
    IntercomMemory m_compareIntercom;
    QList<SettingDifference> m_writing;
    // The upgrade command waits here for its backup.
    QEventLoop *m_backupWait = nullptr;
    std::optional<WorkflowResult> m_backupResult;

    QString m_currentFile;
    bool m_started = false;
    bool m_savingAtClose = false;
    bool m_startKeypadAtClose = false;
    bool m_commandsEnabled = false;
};
