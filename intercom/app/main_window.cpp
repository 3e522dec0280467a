/*
 * Runs the main window, which ties the settings pages, menus and status panels to one program
 * object and one device connection. A binder carries edits into the shared settings; commands
 * first finish the field being typed in, then start the controller directly or, for backups,
 * comparisons and checks, the workflow. Progress and results return through callbacks that update
 * the panels, the time estimate and the result windows. The constructor builds the parts, the
 * first show event loads the configuration and starts the controller, and closing stops the
 * controller before the configuration is written and the log ended.
 */
#include "main_window.h"

#include "about_window.h"
#include "button_count_window.h"
#include "cable_selection.h"
#include "cable_window.h"
#include "difference_window.h"
#include "emulated_intercom.h"
#include "firmware_log.h"
#include "firmware_window.h"
#include "help_window.h"
#include "label_sheet_window.h"
#include "language_widgets.h"
#include "picture_label_window.h"
#include "print_dialog.h"
#include "print_target.h"
#include "program_folder.h"
#include "program_version.h"
#include "settings_binder.h"
#include "settings_file.h"
#include "settings_pages.h"
#include "settings_printout.h"
#include "system_dialogs.h"
#include "tone_window.h"

#include <QAbstractButton>
#include <QAction>
#include <QComboBox>
#include <QApplication>
#include <QAudioDevice>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QLocale>
#include <QMimeData>
#include <QMediaDevices>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPainter>
#include <QProcess>
#include <QProgressBar>
#include <QRegularExpression>
#include <QSplitter>
#include <QStackedWidget>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// A node number is an index into kParent and also the index of the settings page it opens, so the
// tree and the pages have to keep the same order.
constexpr int kNodeCount = NavNode::kCount;
// The navigation tree: the parent of each node, -1 for the top level.
constexpr int kParent[kNodeCount] = {-1, -1, 1, 1, -1, 4, 5, 5, 4, 8, -1, 10, -1, -1, -1, -1,
                                     15, 15, 15, 15, 15, 15, 15, 15, 15, 15};
// One minimum width for each of the five panels, in the order in which showStatus fills them.
constexpr int kStatusPanelWidths[] = {95, 110, 250, 90, 100};
constexpr int kDefaultWidth = 1000;
constexpr int kDefaultHeight = 700;
constexpr int kMinimumWidth = 620;
constexpr int kMinimumHeight = 461;
constexpr int kMaxLanguages = 20;
constexpr int kProgressMax = 255;

// Object names of the language entries, by position. buildMenus reads one for each number below
// kMaxLanguages, so the list must hold at least that many names.
const QStringList kLanguageItems = {"az11", "a11", "a21", "a31", "a41", "a51", "a61", "a71", "a81", "a91",
                                    "a01", "a02", "a03", "a04", "a05", "a06", "a07", "a08", "a09", "a10"};
// The entries that setCommandsEnabled switches together. The names have to match the object names
// given in buildMenus, since a name that is not found is skipped without notice.
const QStringList kCommunicationCommands = {"Readparameters1", "Readphonenumbers1", "Readall1", "Writeparameters1",
                                            "Writephonenumbers1", "Writeall1", "Firmwareupgrade1", "SendtimefromPC1",
                                            "Comparewithintercom1"};
// How often the time left counts down between the controller's progress steps.
constexpr int kTimeLeftTickMs = 250;

const TextKey kNoFileSelected{"Message", 3};
const TextKey kFileNotForVorixSet{"Message", 4};
const TextKey kOpenTitle{"Message", 1};
const TextKey kFilterName{"Message", 2};
const TextKey kSaveTitle{"Message", 5};
const TextKey kReplaceFile{"Message", 6};
const TextKey kFileExists{"Message", 7};
const TextKey kNotSettings{"Message", 22};
const TextKey kSaveOffer{"Message", 44};
const TextKey kSaveFile{"Message", 45};
const TextKey kNoSoundCard{"Message", 54};
const TextKey kLogOn{"Menu", 45};
const TextKey kLogOff{"Menu", 46};
const TextKey kKeypadProgram{"Menu", 47};
const TextKey kProgramName{"Info", 1};
const TextKey kTimeLeft{"VorixExtra", 29};
const TextKey kBackupFolderNotOpened{"VorixExtra", 32};
const TextKey kUpgradeWithoutBackup{"VorixExtra", 40};
const TextKey kAttention{"Message", 60};

// Gives the text key for the status panel. The switch has no default branch, so a compiler can
// warn about a step that was added without a text; such a step gets an empty key.
TextKey stepText(WorkflowStep step)
{
    switch (step) {
    case WorkflowStep::ReadingStatus:
        return {"VorixExtra", 33};
    case WorkflowStep::ReadingBackup:
        return {"VorixExtra", 34};
    case WorkflowStep::ReadingIntercom:
        return {"VorixExtra", 35};
    case WorkflowStep::WritingParameters:
        return {"VorixExtra", 36};
    case WorkflowStep::WritingNumbers:
        return {"VorixExtra", 37};
    case WorkflowStep::Verifying:
        return {"VorixExtra", 38};
    case WorkflowStep::SettingClock:
        return {"VorixExtra", 39};
    }
    return {};
}

using Plan = QList<RemainingTime::Sequence>;

// The sequences of writing a part: the block, the records, or both.
Plan writePlan(bool block, int records, bool write)
{
    Plan plan;
    // The block counts as a sequence with 0 records. A block and 3 records to be read therefore
    // give {false, 0} and then {false, 3}, and with neither part the plan stays empty.
    if (block)
        plan.append({write, 0});
    if (records > 0)
        plan.append({write, records});
    return plan;
}

// Draws the sun or the moon for the mode label on a transparent ground, so no picture file is
// needed.
QPixmap modePicture(bool day)
{
    QPixmap pixmap(34, 34);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    if (day) {
        p.setPen(QPen(QColor(230, 150, 0), 2));
        for (int i = 0; i < 8; ++i) {
            // Saving and restoring the painter undoes the shift and the turn, so the rays do not
            // add up their angles: ray 2 stands at 90 degrees and ray 3 at 135.
            p.save();
            p.translate(17, 17);
            p.rotate(i * 45);
            p.drawLine(0, 10, 0, 15);
            p.restore();
        }
        p.setBrush(QColor(255, 200, 30));
        p.drawEllipse(QPointF(17, 17), 8, 8);
    } else {
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(40, 50, 110));
        p.drawEllipse(QPointF(17, 17), 13, 13);
        p.setBrush(QColor(250, 240, 170));
        p.drawEllipse(QPointF(15, 17), 9, 9);
        // The sky colour is painted over the light disc, 4 pixels to the right and 3 up, and what
        // remains of the disc is a crescent. The three circles must keep this order.
        p.setBrush(QColor(40, 50, 110));
        p.drawEllipse(QPointF(19, 14), 8, 8);
    }
    return pixmap;
}

// A plain file name only: a language file must not be able to start anything else.
bool isPlainFileName(const QString &name)
{
    // Both kinds of slash are refused on every platform, so "keypad.exe" passes while
    // "../keypad.exe" and "tools\keypad.exe" do not.
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && name != QLatin1String("..") &&
           name != QLatin1String(".");
}

} // namespace

// m_program takes its folder from m_options, and m_schedule takes the settings from m_program.
// Members are built in the order of their declaration, so the class has to declare these three in
// that order.
TForm1::TForm1(Options options, QWidget *parent)
    : QMainWindow(parent), m_options(std::move(options)), m_program(m_options.programFolder), m_schedule(m_program.settings())
{
    setObjectName(QStringLiteral("Form1"));
    resize(kDefaultWidth, kDefaultHeight);
    setMinimumSize(kMinimumWidth, kMinimumHeight);

    // Messages and questions of this window go through this member, so replacing it is enough to
    // answer them without a real dialog.
    messageBox = [this](QMessageBox::Icon icon, const QString &title, const QString &text,
                        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
        return ShowMessageBox(this, icon, title, text, buttons, defaultButton);
    };
    fileDialog = [this](bool save, const QString &title, const QString &filter, const QString &folder, const QString &name) {
        // The extension of the filter's first pattern: TVS for settings, HEX for firmware.
        const QRegularExpressionMatch pattern = QRegularExpression(QStringLiteral("\\*\\.(\\w+)")).match(filter);
        // The filter "Settings (*.TVS *.tvs)" gives TVS as the suffix for a name typed without
        // one. The pattern needs letters after the dot, so "*.*" does not match. The question
        // about replacing a file is left to Saveas1Click.
        return ChooseFile(this, {.save = save, .title = title, .filter = filter, .folder = folder, .name = name,
                                 .defaultSuffix = pattern.hasMatch() ? pattern.captured(1) : QStringLiteral("TVS"),
                                 .windowAsksToReplace = true});
    };

    // Messages raised inside the program object appear as boxes of this window. An icon that is
    // neither warning nor error becomes plain information.
    m_program.setMessageSink([this](const QString &text, const QString &title, MessageIcon icon) {
        showMessage(text, title, icon == MessageIcon::Warning ? QMessageBox::Warning
                              : icon == MessageIcon::Error    ? QMessageBox::Critical
                                                              : QMessageBox::Information);
    });
    // The callbacks are handed over before the progress bar and the status labels exist, which is
    // why some of them test their widget for null first.
    m_connection = std::make_unique<DeviceConnection>(m_program, m_scheduler, makeView(),
                                                m_options.demo ? DeviceConnection::Kind::Demo : DeviceConnection::Kind::Hardware,
                                                m_options.pacedDemo);

    // This wraps the cable hook as it stands at this moment, so it must run after the hook has
    // been set; with an empty hook it changes nothing.
    guardCableKind();
    m_cableSelection = std::make_unique<CableSelection>(m_connection->link().stateAccess(), m_connection->comLink());
    WorkflowView work;
    work.stepStarted = [this](WorkflowStep step) { workflowStep(step); };
    work.finished = [this](const WorkflowResult &result) { workflowFinished(result); };
    m_workflow = std::make_unique<DeviceWorkflow>(*m_connection, std::move(work));
    // Kept as a member so that opening a folder can be answered without starting a file manager.
    openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    auto *splitter = new QSplitter(central);
    m_tree = new QTreeWidget(splitter);
    m_tree->setObjectName(QStringLiteral("TreeView1"));
    m_tree->setHeaderHidden(true);
    m_tree->setMinimumWidth(200);
    m_tree->setContextMenuPolicy(Qt::CustomContextMenu);
    auto *right = new QWidget(splitter);
    auto *rightLayout = new QVBoxLayout(right);
    m_pageTitle = new QLabel(right);
    m_pageTitle->setObjectName(QStringLiteral("Label1"));
    QFont titleFont = m_pageTitle->font();
    titleFont.setBold(true);
    titleFont.setPointSizeF(titleFont.pointSizeF() * 1.25);
    m_pageTitle->setFont(titleFont);
    m_pages = new QStackedWidget(right);
    // The order of this list fixes the page indexes, and the tree later turns to a page by using
    // its node number as the index.
    for (QWidget *page : buildSettingsPages(m_pages))
        m_pages->addWidget(page);
    rightLayout->addWidget(m_pageTitle);
    rightLayout->addWidget(m_pages, 1);
    splitter->addWidget(m_tree);
    splitter->addWidget(right);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({220, kDefaultWidth - 220});
    layout->addWidget(splitter, 1);
    setCentralWidget(central);

    m_binder = new SettingsBinder(m_program.settings(), m_pages, [this](const UserMessage &m) {
        const LanguageTexts &t = m_program.texts();
        showMessage(t.message(m), t.title(m), m.icon == MessageIcon::Warning ? QMessageBox::Warning : QMessageBox::Information);
    });
    connect(m_binder, &SettingsBinder::modelActivated, this, &TForm1::modelChosen);
    // A refused field may sit on a page the user just left: bring that page back.
    connect(m_binder, &SettingsBinder::refocusing, this, [this](QWidget *field) {
        // Page index and node number are the same, so the page that contains the field also names
        // the node to select.
        for (int node = 0; node < m_pages->count(); ++node) {
            if (m_pages->widget(node)->isAncestorOf(field))
                selectNode(node);
        }
    });

    // buildMenus attaches a popup to the tree, and buildStatus adds its row to the layout of the
    // central widget, so both need what was built above.
    buildMenus();
    buildTree();
    buildStatus();

    m_about = new TForm2(m_program.programFolder(), this);
    m_help = new TForm3(this);
    m_cableWindow = new TForm22(*m_cableSelection, m_connection->comLink(),
                                [this](const TextKey &k) { return m_program.texts().resolve(k); }, this);
    openCableWindow = [this] { m_cableWindow->showForPortMode(); };
    hasAudioOutput = [] { return !QMediaDevices::audioOutputs().isEmpty(); };
    m_tones = new TForm6(m_program.programFolder(), m_program.log(), this);
    m_printDialog = std::make_unique<SystemPrintDialog>(this);
    printDialog = [this](const QString &jobTitle) { return m_printDialog->exec(jobTitle); };
    m_firmware = new TForm4(m_program, *m_connection, m_scheduler, this);
    m_firmware->messageBox = [this](QMessageBox::Icon icon, const QString &title, const QString &text,
                                    QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
        return messageBox(icon, title, text, buttons, defaultButton);
    };
    m_firmware->fileDialog = [this](const QString &title, const QString &filter, const QString &folder) {
        return fileDialog(false, title, filter, folder, QString());
    };
    // The function looks up messageBox when it is called, so a replacement set on the main window
    // later also reaches the label windows.
    const auto forwardMessages = [this](QMessageBox::Icon icon, const QString &title, const QString &text,
                                        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
        return messageBox(icon, title, text, buttons, defaultButton);
    };
    m_labelSheet = new TForm14(m_program, this);
    m_labelSheet->messageBox = forwardMessages;
    // The question window keeps a reference to a flag inside the label sheet window, so the sheet
    // has to be made first.
    m_buttonCount = new TForm7(m_labelSheet->oneButtonFlag(), this);
    m_labelSheet->setButtonCountWindow(m_buttonCount);
    m_pictureLabels = new TForm5(m_program, this);
    m_pictureLabels->messageBox = forwardMessages;
    // Settings and language are read at the time of the call, so the result windows describe
    // differences in the language in use then.
    const auto describe = [this](const QList<SettingDifference> &differences) {
        return describeDifferences(differences, m_program.settings(), m_program.texts());
    };
    m_compareWindow = new DifferenceWindow(DifferenceWindow::Mode::Compare, describe, this);
    m_verifyWindow = new DifferenceWindow(DifferenceWindow::Mode::Verify, describe, this);
    for (DifferenceWindow *list : {m_compareWindow, m_verifyWindow})
        connect(list, &DifferenceWindow::settingActivated, this, &TForm1::showSetting);
    connect(m_compareWindow, &DifferenceWindow::writeSelectedClicked, this, &TForm1::writeChosen);
    connect(m_compareWindow, &DifferenceWindow::compareAgainClicked, this, &TForm1::Comparewithintercom1Click);

    // A settings file dropped on the window opens; the fields take no dropped path as text.
    setAcceptDrops(true);
    // A line edit accepts drops by itself, so the filter has to see them first. It is installed on
    // the fields that exist now; a field added later would not have it.
    for (QLineEdit *field : m_pages->findChildren<QLineEdit *>())
        field->installEventFilter(this);

    // Right-clicking a day's name picks it; passing over the free area forgets it.
    for (int d = 1; d <= 7; ++d) {
        // Day 1 belongs to Label99 and day 7 to Label105. The day is set before the menu opens,
        // because the menu's actions work with the day that m_schedule remembers.
        if (QWidget *label = findChild<QWidget *>(QStringLiteral("Label%1").arg(98 + d))) {
            label->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(label, &QWidget::customContextMenuRequested, this, [this, label, d](const QPoint &pos) {
                m_schedule.setScheduleDay(d);
                scheduleMenu(label, pos);
            });
        }
    }
    // These 28 fields open the same menu as the day names, but they leave the remembered day as it
    // is.
    for (int n = 63; n <= 90; ++n) {
        if (QWidget *field = findChild<QWidget *>(QStringLiteral("Edit%1").arg(n))) {
            field->setContextMenuPolicy(Qt::CustomContextMenu);
            connect(field, &QWidget::customContextMenuRequested, this, [this, field](const QPoint &pos) { scheduleMenu(field, pos); });
        }
    }
    if (QWidget *frame = findChild<QWidget *>(QStringLiteral("GroupBox28"))) {
        // Without tracking, a widget gets move events only while a mouse button is held, and
        // eventFilter would not notice the pointer passing over the frame.
        frame->setMouseTracking(true);
        frame->installEventFilter(this);
    }
    if (auto *button = findChild<QAbstractButton *>(QStringLiteral("Button1")))
        connect(button, &QAbstractButton::clicked, this, [this] {
            if (endEditing())
                m_connection->controller().SetTimeFromPc();
        });
}

// Stops the controller while the widgets its callbacks touch still exist, since members and child
// widgets are destroyed after this body.
TForm1::~TForm1()
{
    m_connection->controller().stop();
}

// Builds the set of functions through which the controller reaches the window. They may be called
// during a workflow job as well as during a plain command, and several of them look at m_job to
// tell the two apart.
ControllerView TForm1::makeView()
{
    ControllerView view;
    view.setProgress = [this](int value) {
        if (!m_progress)
            return;
        m_progress->setValue(value);
        // The real number of records left corrects the estimate first, so the label drawn next
        // already shows the corrected time.
        m_estimate.recordsLeft(m_connection->controller().recordsLeft(), m_scheduler.nowMs());
        updateTimeLeft();
    };
    view.setProgressVisible = [this](bool on) {
        if (!m_progress)
            return;
        m_progress->setVisible(on);
        // A command of the controller's own: the word of the last chained work is old news.
        if (on && m_job == Job::None)
            showWorkStatus(QString());
    };
    view.setCommandsEnabled = [this](bool on) { setCommandsEnabled(on); };
    view.setModelSelectorEnabled = [this](bool on) {
        if (QWidget *w = findChild<QWidget *>(QStringLiteral("ComboBox16")))
            w->setEnabled(on);
    };
    view.showMessage = [this](const QString &text) {
        // Notes that the user has already seen a message during this job, so workflowFinished does
        // not show a second one for the same failure.
        if (m_job != Job::None)
            m_jobShowedMessage = true;
        showMessage(text);
    };
    view.askYesNo = [this](const QString &text, const QString &caption) { return ask(text, caption); };
    // After a refused write the user is taken to the first page, with the focus in the field
    // Edit91.
    view.writeDeclined = [this] {
        selectNode(0);
        if (QWidget *w = findChild<QWidget *>(QStringLiteral("Edit91")))
            w->setFocus();
    };
    view.showStatus = [this](const ControllerView::Status &s) { showStatus(s); };
    view.hideDayNightImages = [this] {
        m_dayImage->hide();
        m_nightImage->hide();
    };
    // The controller has changed the settings themselves, and the pages show that only after the
    // binder has read them again.
    view.settingsChanged = [this] { m_binder->refresh(); };
    // The estimate learns of the end before anything decides whether to stop it. During a job it
    // keeps running, because more sequences may follow; there workflowFinished stops it. A cable
    // change that had to wait gets its chance last.
    view.sequenceEnded = [this] {
        m_estimate.sequenceEnded(m_scheduler.nowMs());
        // Read all or Write all that ended early leaves no second half.
        if (m_job == Job::None && !m_connection->controller().chainPending())
            m_estimate.stop();
        updateTimeLeft();
        switchPendingCableKind();
    };
    return view;
}

void TForm1::switchPendingCableKind()
{
    // No sequence-end event follows the end of chained work: its end calls here too.
    if (!m_pendingCableKind || sequenceRunning())
        return;
    // The value is copied and cleared before the switch, because cableKindArdo answers from the
    // pending value for as long as there is one.
    const bool ardo = *m_pendingCableKind;
    m_pendingCableKind.reset();
    m_program.cableHooks().switchCableKind(ardo);
}

bool TForm1::sequenceRunning()
{
    // Between the halves of Read all and Write all the cable is spoken for as well.
    const CommController &c = m_connection->controller();
    return c.inSequence() || c.chainPending();
}

void TForm1::guardCableKind()
{
    // A template applied during a sequence (a language chosen, the model list left empty) must
    // not take the cable from under it: the switch waits for the sequence's end.
    CableHooks &hooks = m_program.cableHooks();
    if (!hooks.switchCableKind)
        return;
    // The new hook keeps its own copy of the old one, taken before the assignment, so it calls the
    // real switch and not itself.
    hooks.switchCableKind = [this, switchKind = hooks.switchCableKind](bool ardo) {
        if (sequenceRunning()) {
            // A later request replaces an earlier one: if true and then false are asked for during
            // one sequence, only false is carried out at its end.
            m_pendingCableKind = ardo;
            return;
        }
        m_pendingCableKind.reset();
        switchKind(ardo);
    };
    // While a switch is waiting, the kind that was asked for is reported instead of the present
    // one, so a caller that compares kinds sees the choice already made.
    const auto kindNow = hooks.cableKindArdo;
    hooks.cableKindArdo = [this, kindNow] { return m_pendingCableKind ? *m_pendingCableKind : kindNow(); };
}

// Creates the menus with object names but mostly without captions; applyLanguageTexts fills those
// in by name. Changing a name here therefore cuts the entry off from its text and from the code
// that looks it up with findChild.
void TForm1::buildMenus()
{
    const auto action = [this](QMenu *menu, const char *name, auto slot) {
        QAction *a = menu->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    const auto menu = [this](const char *name) {
        QMenu *m = menuBar()->addMenu(QString());
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };

    QMenu *file = menu("File1");
    action(file, "New1", &TForm1::New1Click)->setShortcut(QKeySequence::New);
    action(file, "Open1", &TForm1::Open1Click)->setShortcut(QKeySequence::Open);
    action(file, "Save1", &TForm1::Save1Click)->setShortcut(QKeySequence::Save);
    action(file, "Saveas1", &TForm1::Saveas1Click);
    action(file, "Print1", &TForm1::Print1Click)->setShortcut(QKeySequence::Print);
    m_recentMenu = file->addMenu(QString());
    m_recentMenu->setObjectName(QStringLiteral("Recentfiles1"));
    file->addSeparator();
    action(file, "Exit1", [this] { close(); })->setShortcut(QKeySequence::Quit);

    QMenu *intercom = menu("Communicator1");
    CommController &c = m_connection->controller();
    // What the user is typing counts: the field is left before the intercom is asked.
    const auto command = [this](auto run) {
        // The returned slot runs the command only if the field being edited could be finished. A
        // refused value leaves the intercom alone.
        return [this, run] {
            if (endEditing())
                run();
        };
    };
    action(intercom, "Readparameters1", command([&c] { c.ReadParameters(); }));
    action(intercom, "Readphonenumbers1", command([&c] { c.ReadPhoneNumbers(); }));
    // ReadAll may decline to start, so the time estimate begins only when a sequence is really
    // under way.
    action(intercom, "Readall1", command([this, &c] {
        c.ReadAll();
        if (c.inSequence())
            startEstimate(RemainingTime::all(false));
    }));
    intercom->addSeparator();
    action(intercom, "Writeparameters1", command([this] { writeCommand(WritePart::Parameters); }));
    action(intercom, "Writephonenumbers1", command([this] { writeCommand(WritePart::Numbers); }));
    action(intercom, "Writeall1", command([this] { writeCommand(WritePart::All); }));
    intercom->addSeparator();
    action(intercom, "Comparewithintercom1", [this] { Comparewithintercom1Click(); });

    QMenu *options = menu("Option1");
    action(options, "Sampleoftones1", [this] { Sampleoftones1Click(); });
    action(options, "Printlabels1", [this] { Printlabels1Click(); });
    action(options, "Communicationport1", [this] { openCableWindow(); });
    action(options, "Firmwareupgrade1", [this] { Firmwareupgrade1Click(); });
    action(options, "LogFile1", [this] { toggleLog(); });
    options->addSeparator();
    // The triggered signal comes from activating the entry and not from setChecked, so startUp can
    // set the tick from the configuration without this function running.
    QAction *verify = action(options, "Verifyafterwriting1", [this](bool on) { m_program.config().verifyAfterWrite = on; });
    verify->setCheckable(true);
    QAction *backup = action(options, "Backupbeforewriting1", [this](bool on) { m_program.config().backupBeforeWrite = on; });
    backup->setCheckable(true);
    action(options, "Openbackupfolder1", [this] { openBackupFolder(); });

    m_languageMenu = menu("Language1");
    // A fixed stock of entries is made once, and startUp later gives them captions and shows as
    // many as there are languages. Until then one entry reading "none" keeps the menu from being
    // empty.
    for (int i = 0; i < kMaxLanguages; ++i) {
        QAction *a = action(m_languageMenu, kLanguageItems[i].toLatin1().constData(), [this, i] { chooseLanguage(i); });
        a->setVisible(i == 0);
        if (i == 0)
            a->setText(QStringLiteral("none"));
        m_languageActions << a;
    }
    // Opening the menu forgets the remembered model: a new language starts at the first one.
    connect(m_languageMenu, &QMenu::aboutToShow, this, [this] { m_program.config().intercom = 0; });

    QMenu *remote = menu("Remotecontrol1");
    remote->setEnabled(false);
    QMenu *help = menu("Help1");
    action(help, "About1", [this] {
        m_about->applyTexts(m_program.texts());
        m_about->exec();
        m_program.log().LogLine(QStringLiteral("Go to About..."));
    });
    QAction *keypad = menuBar()->addAction(QString());
    keypad->setObjectName(QStringLiteral("key1"));
    // The flag tells closeEvent to start the other program at its end. If the close is refused on
    // the way, closeEvent takes the flag back.
    connect(keypad, &QAction::triggered, this, [this] {
        m_startKeypadAtClose = true;
        close();
    });

    const auto helpAction = [this](QMenu *m, const char *name) {
        QAction *a = m->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, [this] {
            m_help->applyTexts(m_program.texts());
            m_help->exec();
        });
    };

    auto *treeMenu = new QMenu(this);
    treeMenu->setObjectName(QStringLiteral("PopupMenu1"));
    action(treeMenu, "Packtree1", [this] { m_tree->collapseAll(); });
    action(treeMenu, "Unpacktree1", [this] { m_tree->expandAll(); });
    helpAction(treeMenu, "Help2");
    connect(m_tree, &QWidget::customContextMenuRequested, this,
            [this, treeMenu](const QPoint &pos) { treeMenu->exec(m_tree->viewport()->mapToGlobal(pos)); });

    m_schedulePopup = new QMenu(this);
    m_schedulePopup->setObjectName(QStringLiteral("PopupMenu2"));
    // Asked at the moment an entry is chosen. The object name of the focused field tells
    // m_schedule which time to copy, paste or delete; without a focused widget the name is empty.
    const auto focused = [] { return QApplication::focusWidget() ? QApplication::focusWidget()->objectName() : QString(); };
    const auto texts = [this](const TextKey &k) { return m_program.texts().resolve(k); };
    // Schedule questions have Yes as the prepared button, so Enter confirms them.
    const auto asker = [this](const QString &text, const QString &caption) { return ask(text, caption, QMessageBox::Yes); };
    // m_schedule works on the settings and not on the fields, so the pages are refreshed after
    // each of these actions.
    action(m_schedulePopup, "Copy1", [this, focused] { m_schedule.copyTime(focused()); m_binder->refresh(); });
    action(m_schedulePopup, "Paste1", [this, focused, texts, asker] { m_schedule.pasteTime(focused(), texts, asker); m_binder->refresh(); });
    action(m_schedulePopup, "Pasteall1", [this, texts, asker] { m_schedule.pasteAll(texts, asker); m_binder->refresh(); });
    action(m_schedulePopup, "Delete1", [this, focused] { m_schedule.deleteTime(focused()); m_binder->refresh(); });
    action(m_schedulePopup, "Deleteall1", [this, texts, asker] { m_schedule.deleteAll(texts, asker); m_binder->refresh(); });
    m_schedulePopup->addSeparator();
    helpAction(m_schedulePopup, "Help3");

    m_clockPopup = new QMenu(this);
    m_clockPopup->setObjectName(QStringLiteral("PopupMenu3"));
    action(m_clockPopup, "SendtimefromPC1", command([&c] { c.SetTimeFromPc(); }));
    helpAction(m_clockPopup, "Help4");
}

void TForm1::buildTree()
{
    QList<QTreeWidgetItem *> items;
    for (int node = 0; node < kNodeCount; ++node) {
        // The parent is looked up among the items already made, so it must have a lower number
        // than its children: node 9 hangs under node 8, and that one under node 4.
        QTreeWidgetItem *item = kParent[node] < 0 ? new QTreeWidgetItem(m_tree) : new QTreeWidgetItem(items[kParent[node]]);
        item->setData(0, Qt::UserRole, node);
        items << item;
    }
    m_tree->expandAll();
    // The page is turned here, whether the user clicked or selectNode moved the selection. The
    // title is a copy of the item's text, so a change of that text has to set the title
    // separately, as applyTemplateState does.
    connect(m_tree, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) {
        if (!item)
            return;
        const int node = item->data(0, Qt::UserRole).toInt();
        m_pages->setCurrentIndex(node);
        m_pageTitle->setText(item->text(0));
    });
}

void TForm1::buildStatus()
{
    // The intercom and PC clocks, the mode picture and the progress bar sit under the pages.
    auto *bar = new QWidget(centralWidget());
    bar->setObjectName(QStringLiteral("Panel3"));
    auto *row = new QHBoxLayout(bar);
    row->setContentsMargins(6, 0, 6, 0);
    row->setSpacing(10);
    const auto label = [bar, row](const char *name) {
        auto *l = new QLabel(bar);
        l->setObjectName(QString::fromLatin1(name));
        row->addWidget(l);
        return l;
    };
    label("Label9");
    QLabel *vorix = label("Label2");
    m_intercomClock = label("Label4");
    m_intercomClock->setMinimumWidth(170);
    QLabel *pc = label("Label3");
    m_pcClock = label("Label5");
    m_pcClock->setMinimumWidth(170);
    // Right-clicking either clock or its caption opens the menu for sending the PC's time.
    for (QLabel *l : {vorix, m_intercomClock, pc, m_pcClock}) {
        l->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(l, &QWidget::customContextMenuRequested, this, [this, l](const QPoint &pos) { m_clockPopup->exec(l->mapToGlobal(pos)); });
    }
    row->addStretch(1);
    label("Label60");
    m_dayImage = label("Image2");
    m_dayImage->setPixmap(modePicture(true));
    m_nightImage = label("Image1");
    m_nightImage->setPixmap(modePicture(false));
    m_nightImage->hide();
    // A label has no clicked signal, so the event filter watches for the mouse release and asks
    // for the change between day and night.
    for (QLabel *image : {m_dayImage, m_nightImage}) {
        image->setCursor(Qt::PointingHandCursor);
        image->installEventFilter(this);
    }
    m_progress = new QProgressBar(bar);
    m_progress->setObjectName(QStringLiteral("pbPB"));
    m_progress->setRange(0, kProgressMax);
    m_progress->setValue(1);
    m_progress->setTextVisible(false);
    m_progress->setFixedWidth(200);
    m_progress->hide();
    m_timeLeft = new QLabel(bar);
    m_timeLeft->setObjectName(QStringLiteral("TimeLeft"));
    m_timeLeft->hide();
    row->addWidget(m_timeLeft);
    row->addWidget(m_progress);
    // The timer is only prepared here. startEstimate sets it going, and updateTimeLeft stops it
    // once there is no estimate left.
    m_timeLeftTimer = new QTimer(this);
    m_timeLeftTimer->setInterval(kTimeLeftTickMs);
    connect(m_timeLeftTimer, &QTimer::timeout, this, &TForm1::updateTimeLeft);
    centralWidget()->layout()->addWidget(bar);

    // Of these five, panel 2 stretches; it shares the spare width with the work panel when that
    // one is visible.
    for (int i = 0; i < 5; ++i) {
        auto *panel = new QLabel(statusBar());
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i));
        panel->setMinimumWidth(kStatusPanelWidths[i]);
        panel->setFrameShape(QFrame::StyledPanel);
        statusBar()->addWidget(panel, i == 2 ? 1 : 0);
        m_panels << panel;
    }
    m_panels[4]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // What the work with the intercom is doing or how it ended; shown only when it has a word.
    m_workPanel = new QLabel(statusBar());
    m_workPanel->setObjectName(QStringLiteral("StatusPanel5"));
    m_workPanel->setFrameShape(QFrame::StyledPanel);
    m_workPanel->hide();
    statusBar()->addWidget(m_workPanel, 1);
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
}

// Serves three kinds of watched widgets: input fields and the like for dropped files, the mode
// pictures for clicks, and the schedule frame for pointer moves. What it does not handle goes on
// to the base class.
bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::DragEnter || type == QEvent::DragMove || type == QEvent::Drop) {
        // Enter and move events derive from the drop event, so one cast serves the three types. A
        // drag that is not exactly one local file falls through, which lets a field still take
        // dragged text.
        auto *drop = static_cast<QDropEvent *>(event);
        if (const QString path = droppedFile(drop->mimeData()); !path.isEmpty()) {
            drop->acceptProposedAction();
            if (type == QEvent::Drop)
                QTimer::singleShot(0, this, [this, path] { openSettingsFile(path); });
            return true;
        }
    }
    if ((watched == m_dayImage || watched == m_nightImage) && event->type() == QEvent::MouseButtonRelease) {
        // A click counts only while commands are allowed and the current field can be finished.
        // The release is swallowed in either case.
        if (m_commandsEnabled && endEditing())
            m_connection->controller().ToggleDayNight();
        return true;
    }
    if (watched->objectName() == QLatin1String("GroupBox28") && event->type() == QEvent::MouseMove)
        m_schedule.setScheduleDay(0);
    return QMainWindow::eventFilter(watched, event);
}

// Whether there is something to paste is checked at each opening, because a copy may have been
// made since the last one.
void TForm1::scheduleMenu(QWidget *source, const QPoint &pos)
{
    findChild<QAction *>(QStringLiteral("Paste1"))->setEnabled(m_schedule.pasteEnabled());
    findChild<QAction *>(QStringLiteral("Pasteall1"))->setEnabled(m_schedule.pasteEnabled());
    m_schedulePopup->exec(source->mapToGlobal(pos));
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // A window can be shown many times but starts up once. The flag is set before the call, since
    // message boxes inside startUp let further events through.
    if (!m_started) {
        m_started = true;
        startUp();
    }
}

QString TForm1::versionText() const
{
    // The same text the About window shows, cut as it cuts it.
    return ProgramVersionText().left(kShortVersionLength);
}

void TForm1::updateTitle()
{
    setWindowTitle(m_program.texts().held(kProgramName.section, kProgramName.key) + QStringLiteral(" V") + versionText());
}

// The order carries the dependencies. The configuration is read first because it names the link,
// the log setting and the language file; language and model defaults come before the template, and
// the texts go into the widgets after it. The controller starts last, when the settings and the
// pages are ready for its callbacks.
void TForm1::startUp()
{
    m_startKeypadAtClose = m_savingAtClose = false;
    setCommandsEnabled(false);
    selectNode(0);
    // A stand-by title for the time before the language is loaded; updateTitle replaces it with
    // the program name from the language.
    setWindowTitle(QStringLiteral("VorixSet   V") + versionText());

    const QList<LanguageEntry> languages = ListLanguageFiles(m_program.programFolder());
    m_languagePaths.clear();
    // With three language files, entries 0 to 2 get captions and entries 3 to 19 are hidden with
    // an empty path. Files beyond the twentieth are not offered, and entry 0 stays visible even
    // when there are none.
    for (int i = 0; i < kMaxLanguages; ++i) {
        const bool filled = i < languages.size();
        m_languagePaths << (filled ? languages[i].path : QString());
        if (filled)
            m_languageActions[i]->setText(languages[i].caption);
        m_languageActions[i]->setVisible(filled || i == 0);
    }

    if (Status s = m_program.readConfig(); !s)
        showMessage(s.error(), QString(), QMessageBox::Critical);
    findChild<QAction *>(QStringLiteral("Verifyafterwriting1"))->setChecked(m_program.config().verifyAfterWrite);
    findChild<QAction *>(QStringLiteral("Backupbeforewriting1"))->setChecked(m_program.config().backupBeforeWrite);
    updateRecentMenu();
    bool linkUp = false;
    if (m_options.demo) {
        if (Status s = m_connection->loadDemoState(); !s)
            showMessage(s.error(), QString(), QMessageBox::Critical);
    } else {
        linkUp = m_connection->openFromConfig();
    }
    // Without a link the cable window is queued for when the event loop is next free, so it does
    // not hold up the rest of the start.
    if (!linkUp && !m_options.demo) {
        m_cableSelection->clearCableChoice();
        QTimer::singleShot(0, this, [this] { openCableWindow(); });
    }
    if (Status s = m_program.startLogIfOn(); !s)
        showMessage(s.error(), QString(), QMessageBox::Critical);
    updateLogCaption();

    m_program.loadLanguage(inFolder(m_program.programFolder(), m_program.config().lang));
    applyToolkitLanguage();
    m_program.loadModelDefaults();
    m_program.applyTemplate();
    // The emulated intercom sits behind the cable of whatever kind the model wants.
    if (m_options.demo) {
        if (Status s = m_connection->openUsb(); !s)
            showMessage(s.error(), QString(), QMessageBox::Critical);
    }
    applyLanguageTexts();
    updateTitle();
    readCommandLineFile();
    refreshFromSettings();
    m_connection->controller().start();
}

void TForm1::readCommandLineFile()
{
    if (!m_options.hasFileArgument) {
        m_currentFile.clear();
        return;
    }
    m_currentFile = m_options.fileArgument;
    // So short a name counts as no file at all: "/ab.TVS" with 7 characters is refused and
    // "/abc.TVS" with 8 is tried. Save1Click uses the same limit to decide that it must ask for a
    // name.
    if (m_currentFile.size() <= 7) {
        showMessage(m_program.texts().resolve(kNoFileSelected));
    } else if (!IsSettingsFileName(m_currentFile)) {
        showMessage(m_program.texts().resolve(kNotSettings));
        m_currentFile.clear();
    } else if (Status s = ReadSettingsFile(m_program.settings(), m_currentFile, &m_program.log()); !s) {
        showMessage(s.error(), QString(), QMessageBox::Critical);
    } else {
        rememberRecentFile(m_currentFile);
    }
    // Runs for a refused file as well; a cleared name then clears the file name held by the
    // controller.
    m_connection->controller().setCurrentFileName(QFileInfo(m_currentFile).fileName());
}

// Goes from the general to the particular. Captions found by name come first, then the tree nodes,
// which are not widgets, and then the log entry and the time left, whose texts depend on the
// current state. The template comes last because it blanks nodes that have just been given a text.
void TForm1::applyLanguageTexts()
{
    const LanguageTexts &texts = m_program.texts();
    applyControlTexts(this, texts, QStringLiteral("Main"));
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const int node = (*it)->data(0, Qt::UserRole).toInt();
        (*it)->setText(0, texts.controlText(QStringLiteral("Main"), QStringLiteral("TreeView1.node%1").arg(node)));
    }
    m_cableWindow->applyTexts(texts);
    m_firmware->applyTexts(texts);
    m_labelSheet->applyTexts(texts);
    m_buttonCount->applyTexts(texts);
    m_pictureLabels->applyTexts(texts);
    m_compareWindow->applyTexts(texts);
    m_verifyWindow->applyTexts(texts);
    updateLogCaption();
    updateTimeLeft();
    applyTemplateState();
}

void TForm1::applyToolkitLanguage()
{
    const QString locale = m_program.languageLocale();
    // Nothing is reloaded when the new language has the same locale as the old one.
    if (locale == m_toolkitLocale)
        return;
    m_toolkitLocale = locale;
    // One translator object is used again and again, so it is taken out before it loads another
    // file. For a German locale, for instance, the search is for a qtbase_de file among Qt's
    // translations.
    QCoreApplication::removeTranslator(&m_toolkitTexts);
    // Without Qt's translation of that language its standard texts stay English.
    if (m_toolkitTexts.load(QLocale(locale), QStringLiteral("qtbase"), QStringLiteral("_"),
                            QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&m_toolkitTexts);
}

// Brings the tree and a few menu entries in line with the template of the selected model. It sets
// both directions, blank and usable, so it can run again after a change of model without leaving
// traces of the previous one.
void TForm1::applyTemplateState()
{
    const IntercomSettings &s = m_program.settings();
    const QStyle *st = style();
    // A blanked entry keeps its row but can be neither clicked nor reached by keys.
    const Qt::ItemFlags usable = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        const int node = (*it)->data(0, Qt::UserRole).toInt();
        if (s.isNavBlank(node)) {
            (*it)->setText(0, QString());
            (*it)->setIcon(0, QIcon());
            (*it)->setFlags((*it)->flags() & ~usable);
        } else {
            (*it)->setText(0, m_program.texts().controlText(QStringLiteral("Main"), QStringLiteral("TreeView1.node%1").arg(node)));
            (*it)->setIcon(0, st->standardIcon(kParent[node] < 0 ? QStyle::SP_DirIcon : QStyle::SP_FileIcon));
            (*it)->setFlags((*it)->flags() | usable);
        }
    }
    // If the page being shown has just been blanked, the user is moved to the model page.
    // Otherwise the title is copied again, since a new language changes the item's text without
    // changing the selection.
    QTreeWidgetItem *current = m_tree->currentItem();
    if (current && s.isNavBlank(current->data(0, Qt::UserRole).toInt()))
        selectNode(NavNode::kSelectIntercom);
    else if (current)
        m_pageTitle->setText(current->text(0));
    if (QAction *tones = findChild<QAction *>(QStringLiteral("Sampleoftones1")))
        tones->setEnabled(s.stateOf(QStringLiteral("Sampleoftones1")).enabled);
    if (QAction *keypad = findChild<QAction *>(QStringLiteral("key1"))) {
        const ControlState state = s.stateOf(QStringLiteral("key1"));
        keypad->setVisible(state.visible);
        keypad->setEnabled(state.enabled);
        keypad->setText(m_program.texts().controlText(QStringLiteral("Main"), QStringLiteral("key1")));
    }
    // The switch keeps its value, but some commands also depend on the template, so their state
    // has to be worked out anew.
    setCommandsEnabled(m_commandsEnabled);
}

// To be called whenever the settings have been replaced as a whole, such as by a file, a model or
// a language. Fields, tree and picture are then brought up to date together.
void TForm1::refreshFromSettings()
{
    m_binder->refresh();
    applyTemplateState();
    showModelPicture();
}

void TForm1::showModelPicture()
{
    auto *image = findChild<QLabel *>(QStringLiteral("Image3"));
    if (!image)
        return;
    // A path that cannot be loaded gives an empty picture, which removes the one of the previous
    // model.
    QPixmap picture(m_program.picturePath());
    image->setPixmap(picture);
}

// The model has to be selected before the refresh, because the fields, the tree and the picture
// all depend on it.
void TForm1::modelChosen(int position)
{
    m_program.selectModel(position);
    refreshFromSettings();
}

// Moves the selection in the tree, and the tree's own handler then turns the page. A number
// without a node changes nothing.
void TForm1::selectNode(int node)
{
    for (QTreeWidgetItemIterator it(m_tree); *it; ++it) {
        if ((*it)->data(0, Qt::UserRole).toInt() == node) {
            m_tree->setCurrentItem(*it);
            return;
        }
    }
}

// Remembers the switch and works out each command's state from it. Sending the time needs the
// template's consent as well as the switch, both in the menu and on the page button; the other
// communication commands follow the switch alone.
void TForm1::setCommandsEnabled(bool on)
{
    m_commandsEnabled = on;
    const IntercomSettings &s = m_program.settings();
    for (const QString &name : kCommunicationCommands) {
        if (QAction *a = findChild<QAction *>(name))
            a->setEnabled(on && (name != QLatin1String("SendtimefromPC1") || s.stateOf(name).enabled));
    }
    if (QMenu *remote = findChild<QMenu *>(QStringLiteral("Remotecontrol1")))
        remote->setEnabled(on);
    if (QWidget *button = findChild<QWidget *>(QStringLiteral("Button1")))
        button->setEnabled(on && s.stateOf(QStringLiteral("Button1")).enabled);
    // The model list is locked only when commands are off and a sequence is running. With commands
    // off for another reason, such as a missing link, a model can still be chosen.
    if (QWidget *selector = findChild<QWidget *>(QStringLiteral("ComboBox16")))
        selector->setEnabled(on || !m_connection->controller().inSequence());
    if (m_dayImage) {
        m_dayImage->setEnabled(on);
        m_nightImage->setEnabled(on);
    }
    if (m_compareWindow)
        m_compareWindow->setCommandsEnabled(on);
}

void TForm1::showStatus(const ControllerView::Status &status)
{
    // The order here is the order of the panels on the status bar. The loop takes one text for
    // each panel, so the two lists must stay equally long.
    const QStringList texts = {status.linkPanel, status.firmwarePanel, status.filePanel, status.resetPanel, status.localPanel};
    for (int i = 0; i < m_panels.size(); ++i)
        m_panels[i]->setText(texts[i]);
    m_intercomClock->setText(status.intercomTime);
    m_pcClock->setText(status.pcTime);
    m_dayImage->setVisible(status.dayMode);
    m_nightImage->setVisible(!status.dayMode);
}

// An empty title becomes the program name, which is why callers with nothing special to say pass
// an empty string.
void TForm1::showMessage(const QString &text, const QString &title, QMessageBox::Icon icon)
{
    messageBox(icon, title.isEmpty() ? QStringLiteral("VorixSet") : title, plainLines(text), QMessageBox::Ok, QMessageBox::Ok);
}

bool TForm1::ask(const QString &text, const QString &title, QMessageBox::StandardButton defaultButton)
{
    // True for Yes alone; closing the box without an answer counts as No.
    return messageBox(QMessageBox::Question, title, plainLines(text), QMessageBox::Yes | QMessageBox::No, defaultButton) ==
           QMessageBox::Yes;
}

void TForm1::updateLogCaption()
{
    // The entry shows a text that depends on the state of the log, so this runs after each change
    // of the log and after each change of language.
    if (QAction *a = findChild<QAction *>(QStringLiteral("LogFile1")))
        a->setText(m_program.texts().resolve(m_program.log().isOn() ? kLogOn : kLogOff));
}

void TForm1::toggleLog()
{
    CommLog &log = m_program.log();
    // If the log cannot be started, the reason is shown. The caption is then taken from the log's
    // real state and not from what was asked for.
    if (log.isOn()) {
        log.StopLog();
    } else if (Status s = log.StartLog(); !s) {
        showMessage(s.error(), QString(), QMessageBox::Critical);
    }
    updateLogCaption();
}

void TForm1::chooseLanguage(int entry)
{
    const QString path = m_languagePaths.value(entry);
    // The first entry is shown even when no language file was found, and its path is then empty.
    // Choosing it in that state does nothing.
    if (entry == 0 && path.size() <= 4)
        return;
    m_program.loadLanguage(path);
    applyToolkitLanguage();
    applyLanguageTexts();
    updateTitle();
    refreshFromSettings();
}

void TForm1::New1Click()
{
    m_program.loadModelDefaults();
    refreshFromSettings();
}

void TForm1::Open1Click()
{
    const LanguageTexts &t = m_program.texts();
    const QString filter = t.resolve(kFilterName) + QStringLiteral(" (*.TVS *.tvs);;*.* (*)");
    openSettingsFile(fileDialog(false, t.resolve(kOpenTitle), filter, m_program.programFolder(), QString()));
}

// The common way in for the Open dialog, the recent files and dropped files. A cancelled dialog
// arrives as an empty path and ends in the "no file selected" message. In each case the controller
// is told the resulting name and the pages are refreshed.
void TForm1::openSettingsFile(const QString &path)
{
    const LanguageTexts &t = m_program.texts();
    m_currentFile = path;
    if (m_currentFile.size() <= 7) {
        showMessage(t.resolve(kNoFileSelected));
    } else if (!IsSettingsFileName(m_currentFile)) {
        // The name is forgotten so that Save does not write settings over a file of another kind.
        showMessage(t.resolve(kFileNotForVorixSet));
        m_currentFile.clear();
    } else if (Status s = ReadSettingsFile(m_program.settings(), m_currentFile, &m_program.log()); !s) {
        showMessage(s.error(), QString(), QMessageBox::Critical);
    } else {
        rememberRecentFile(m_currentFile);
    }
    m_connection->controller().setCurrentFileName(QFileInfo(m_currentFile).fileName());
    refreshFromSettings();
}

void TForm1::Firmwareupgrade1Click()
{
    if (!endEditing())
        return;
    // The backup is read while the controller is still running, since the workflow needs it; only
    // afterwards is the controller stopped.
    if (m_program.config().backupBeforeWrite && !backupBeforeUpgrade())
        return;
    // The upgrade has the line to itself while the window is open.
    CommController &c = m_connection->controller();
    c.stop();
    // Lets events that are already queued take effect before the upgrade window takes over.
    QCoreApplication::processEvents();
    m_firmware->exec();
    UpgradeCommLog::upgradeDone(m_program.log());
    c.start();
}

void TForm1::Sampleoftones1Click()
{
    CommLog &log = m_program.log();
    // Asked again at each use, so a device plugged in after the start is noticed.
    if (!hasAudioOutput()) {
        showMessage(m_program.texts().resolve(kNoSoundCard));
        log.LogLine(QStringLiteral("Acoustic test - No audio cards"));
        return;
    }
    m_tones->applyTexts(m_program.texts());
    m_tones->exec();
    log.LogLine(QStringLiteral("Acoustic test - OK"));
}

void TForm1::Print1Click()
{
    QAction *print = findChild<QAction *>(QStringLiteral("Print1"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    print->setEnabled(false);
    // The printing is a method of its own so that its early return, after a cancelled dialog,
    // still leads back here to restore the cursor and the menu entry.
    printSettings();
    print->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

void TForm1::printSettings()
{
    const LanguageTexts &texts = m_program.texts();
    // The dialog gives the print job itself, and an empty pointer means that there is nothing to
    // print to. The log line is written only once a job exists.
    const std::unique_ptr<PrintTarget> job = printDialog(SettingsPrintout::jobTitle(texts));
    if (!job)
        return;
    m_program.log().LogLine(SettingsPrintout::logLine(texts));
    PrintoutWindowState window;
    window.printCommand = findChild<QAction *>(QStringLiteral("Print1"))->text();
    // The printout takes the firmware and reset texts from the panels as they are shown at this
    // moment, not from a new query.
    window.firmwarePanel = m_panels[1]->text();
    window.resetPanel = m_panels[3]->text();
    window.dayMode = m_connection->controller().dayMode();
    PrintSettings(*job, m_program.settings(), texts, window, QDate::currentDate());
}

void TForm1::Printlabels1Click()
{
    // Code "0" means that the model has no labels, "4" opens the window for picture labels, and
    // the remaining codes share the label sheet.
    const QString code = m_program.settings().templateState().labelCode;
    if (code == QLatin1String("0"))
        return;
    // The label windows have the program to themselves: no status poll, no exchange. A read or
    // write under way keeps the line until it ends on its own; the labels need nothing from it.
    CommController &c = m_connection->controller();
    // Decided once, before anything is stopped. The controller is started again below only if it
    // was stopped here, even if the sequence ended in the meantime.
    const bool pausePoll = !sequenceRunning();
    if (pausePoll) {
        c.stop();
        QCoreApplication::processEvents();
    }
    if (code == QLatin1String("4")) {
        m_program.log().LogLine(QStringLiteral("Print labels ArdoDoorPhone"));
        m_pictureLabels->exec();
    } else {
        m_program.log().LogLine(QStringLiteral("Print labels other"));
        m_labelSheet->exec();
    }
    if (pausePoll)
        c.start();
}

bool TForm1::endEditing()
{
    // False means that the value being typed was refused. Callers must then give up their command,
    // or they would work with settings that lack the user's last entry.
    return m_binder->finishEditing();
}

void TForm1::Save1Click()
{
    if (!endEditing())
        return;
    if (m_currentFile.size() <= 7) {
        Saveas1Click();
        return;
    }
    // The current name is used without a question, because the user has already chosen or opened
    // this file.
    if (Status s = WriteSettingsFile(m_program.settings(), m_currentFile, &m_program.log()); !s)
        showMessage(s.error(), QString(), QMessageBox::Critical);
    else
        rememberRecentFile(m_currentFile);
}

// Returns true only when the file was really written. closeEvent relies on that to keep the window
// open after a cancelled dialog or a failed write.
bool TForm1::Saveas1Click()
{
    if (!endEditing())
        return false;
    const LanguageTexts &t = m_program.texts();
    const QString filter = t.resolve(kFilterName) + QStringLiteral(" (*.TVS *.tvs)");
    // When closing, the current file is offered as the name; a plain Save as starts with an empty
    // one.
    QString name = m_savingAtClose ? m_currentFile : QString();
    // Repeats until the name is new or the user agrees to replace the file. A refusal brings the
    // dialog back with the same name filled in, and a cancelled dialog ends the loop without
    // saving.
    for (;;) {
        const QString chosen = fileDialog(true, t.resolve(kSaveTitle), filter, m_program.programFolder(), name);
        if (chosen.isEmpty())
            return false;
        m_currentFile = chosen;
        if (!QFileInfo::exists(chosen) || ask(t.resolve(kReplaceFile), t.resolve(kFileExists), QMessageBox::No))
            break;
        m_currentFile.clear();
        name = chosen;
    }
    const Status written = WriteSettingsFile(m_program.settings(), m_currentFile, &m_program.log());
    if (!written)
        showMessage(written.error(), QString(), QMessageBox::Critical);
    else
        rememberRecentFile(m_currentFile);
    m_connection->controller().setCurrentFileName(QFileInfo(m_currentFile).fileName());
    return bool(written);
}

// Works in two phases. Up to the saving of the settings the close can still be refused, by an
// invalid field, by Cancel or by a save that did not succeed. After that the controller is
// stopped, the configuration is written and the log ended, and nothing turns back.
void TForm1::closeEvent(QCloseEvent *event)
{
    if (!endEditing()) {
        // Without this, a later ordinary close would start the keypad program although the user
        // had only asked for it the first time.
        m_startKeypadAtClose = false;
        event->ignore();
        return;
    }
    const LanguageTexts &t = m_program.texts();
    // Cancel keeps the window open: an installer who closed by mistake loses nothing.
    const auto answer = messageBox(QMessageBox::Question, t.resolve(kSaveFile), t.resolve(kSaveOffer),
                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Cancel) {
        m_startKeypadAtClose = false;
        event->ignore();
        return;
    }
    if (answer == QMessageBox::Yes) {
        m_savingAtClose = true;
        const bool saved = Saveas1Click();
        m_savingAtClose = false;
        // The installer wanted the settings kept: a cancelled dialog returns to the window.
        if (!saved) {
            m_startKeypadAtClose = false;
            event->ignore();
            return;
        }
    }
    m_connection->controller().stop();
    // backupBeforeUpgrade may be waiting in its own event loop. Ending that loop lets it return,
    // and it then finds no backup to go on with.
    if (m_backupWait)
        m_backupWait->quit();
    // The result windows are opened with show and not as waiting dialogs, so they can still be
    // open at this point.
    m_compareWindow->close();
    m_verifyWindow->close();

    // The link is noted in the configuration first, so that the write that follows includes it. A
    // failed write is reported but does not stop the close.
    m_connection->rememberLink();
    if (Status s = m_program.writeConfig(); !s)
        showMessage(s.error(), QString(), QMessageBox::Critical);
    m_program.log().EndLog();
    if (m_startKeypadAtClose)
        startKeypadProgram();
    event->accept();
}

// Takes the program's name from the language texts and looks for it in the program folder alone. A
// missing or non-executable file is passed over without a message, and a program that is started
// keeps running after this one ends.
void TForm1::startKeypadProgram()
{
    const QString name = m_program.texts().resolve(kKeypadProgram);
    if (!isPlainFileName(name))
        return;
    const QString path = inFolder(m_program.programFolder(), name);
    if (QFileInfo(path).isExecutable())
        QProcess::startDetached(path, {}, m_program.programFolder());
}

QString TForm1::backupFolder() const
{
    return m_options.backupFolder.isEmpty() ? BackupFolder() : m_options.backupFolder;
}

// A snapshot taken at the start of a command, so ticking a menu entry while the work is running
// does not change that work.
WriteOptions TForm1::writeOptions()
{
    WriteOptions options;
    options.verify = m_program.config().verifyAfterWrite;
    options.backup = m_program.config().backupBeforeWrite;
    options.backupFolder = backupFolder();
    return options;
}

void TForm1::writeCommand(WritePart part)
{
    CommController &c = m_connection->controller();
    const WriteOptions options = writeOptions();
    // Without backup and check the controller does the whole job itself. The workflow is used only
    // when reads have to be put around the write.
    if (!options.verify && !options.backup) {
        if (part == WritePart::Parameters)
            c.WriteParameters();
        else if (part == WritePart::Numbers)
            c.WritePhoneNumbers();
        else if (c.WriteAll())
            startEstimate(RemainingTime::all(true));
        return;
    }
    // Parameters alone have no number records, and numbers alone have no block; writing everything
    // has both.
    const int records = part == WritePart::Parameters ? 0 : int(numberRecordOrder().size());
    const bool block = part != WritePart::Numbers;
    Plan plan;
    // The plan lists the sequences in the order they run. For numbers with a check but no backup
    // it holds a write of the records and then a read of the same records.
    if (options.backup)
        plan << RemainingTime::all(false);
    plan << writePlan(block, records, true);
    if (options.verify)
        plan << writePlan(block, records, false);
    startJob(Job::Write, plan, [&] { return m_workflow->write(part, options); });
}

// Lets one job run at a time. The job is noted before the start, because callbacks may arrive
// while it is starting and look at it, and it is taken back if the start fails. False means that
// nothing was begun.
bool TForm1::startJob(Job job, const QList<RemainingTime::Sequence> &plan, const std::function<bool()> &start)
{
    if (m_job != Job::None)
        return false;
    m_job = job;
    m_jobShowedMessage = false;
    if (!start()) {
        m_job = Job::None;
        return false;
    }
    startEstimate(plan);
    return true;
}

void TForm1::workflowStep(WorkflowStep step)
{
    showWorkStatus(m_program.texts().resolve(stepText(step)));
}

// Called at the end of each job, whatever the outcome. It updates the status panel, passes the
// result to the window or the waiting method that asked for it, and shows a warning for a failure
// nobody has reported yet.
void TForm1::workflowFinished(const WorkflowResult &result)
{
    // The job is cleared before anything else, so the callbacks and message boxes below already
    // see the window as free.
    const Job job = std::exchange(m_job, Job::None);
    const LanguageTexts &t = m_program.texts();
    m_estimate.stop();
    updateTimeLeft();
    // The result's own message comes first. Only if it is empty is the place of the backup shown,
    // and a write the user declined leaves the panel hidden.
    QString status = result.message;
    if (status.isEmpty() && !result.backupPath.isEmpty())
        status = t.resolve(DeviceWorkflow::kBackupSaved) + QStringLiteral(": ") + QDir::toNativeSeparators(result.backupPath);
    showWorkStatus(result.outcome == WorkflowResult::Outcome::Declined ? QString() : status);

    switch (job) {
    case Job::None:
        break;
    case Job::Backup:
        // The result is stored before the waiting loop is ended, since the waiting method reads it
        // as soon as it goes on.
        m_backupResult = result;
        if (m_backupWait)
            m_backupWait->quit();
        break;
    case Job::Compare:
        if (result.outcome == WorkflowResult::Outcome::Failed)
            break;
        // What was read from the intercom is kept, because writing chosen differences later builds
        // on it.
        m_compareIntercom = result.intercom;
        m_compareWindow->setDifferences(result.message, result.differences);
        m_compareWindow->show();
        m_compareWindow->raise();
        break;
    case Job::Write:
    case Job::WriteSelected:
        if (result.outcome == WorkflowResult::Outcome::Differences) {
            m_verifyWindow->setDifferences(result.message, result.differences);
            m_verifyWindow->show();
            m_verifyWindow->raise();
        }
        // Only a write that ended as done may shorten the list; after a failure or remaining
        // differences the comparison stays as it was.
        if (job == Job::WriteSelected && result.outcome == WorkflowResult::Outcome::Done)
            forgetWritten(std::exchange(m_writing, {}));
        break;
    }
    // A failed backup is left out because backupBeforeUpgrade turns it into a question of its own.
    if (result.outcome == WorkflowResult::Outcome::Failed && job != Job::Backup && !m_jobShowedMessage)
        showMessage(result.message, QString(), QMessageBox::Warning);
    switchPendingCableKind();
}

void TForm1::Comparewithintercom1Click()
{
    if (!endEditing())
        return;
    // The comparison reads the whole intercom and changes nothing in the settings, so it needs
    // neither a backup nor a check.
    startJob(Job::Compare, RemainingTime::all(false), [this] { return m_workflow->compare(WritePart::All); });
}

void TForm1::writeChosen()
{
    const QList<SettingDifference> chosen = m_compareWindow->chosen();
    if (chosen.isEmpty() || !endEditing())
        return;
    const WriteOptions options = writeOptions();
    bool block = false;
    int records = 0;
    // Parameters share one block, however many are chosen, while each number counts as a record.
    // Three parameters and two numbers with a check give a block write, a write of 2 records, a
    // block read and a read of 2 records.
    for (const SettingDifference &d : chosen) {
        block = block || d.isParameter();
        records += d.isParameter() ? 0 : 1;
    }
    Plan plan;
    if (options.backup)
        plan << RemainingTime::all(false);
    plan << writePlan(block, records, true);
    if (options.verify)
        plan << writePlan(block, records, false);
    // Kept until the write has finished, when workflowFinished uses it to take these entries off
    // the comparison list.
    m_writing = chosen;
    startJob(Job::WriteSelected, plan, [&] { return m_workflow->writeSelected(chosen, m_compareIntercom, options); });
}

// Brings the last comparison up to date after a successful write without reading the intercom
// again. It works out once more what was sent, lays that over the remembered memory, and removes
// the written entries from the list.
void TForm1::forgetWritten(const QList<SettingDifference> &written)
{
    const IntercomMemory sent =
        chosenToWrite(memoryToWrite(m_program.settings(), m_compareIntercom), m_compareIntercom, written);
    // A write of numbers alone sends no block, and the remembered one then has to stay.
    if (sent.hasBlock())
        m_compareIntercom.block = sent.block;
    for (auto it = sent.records.cbegin(); it != sent.records.cend(); ++it)
        m_compareIntercom.records.insert(it.key(), it.value());
    // Two differences are the same when they name the same place; the values play no part.
    const auto same = [](const SettingDifference &a, const SettingDifference &b) {
        return a.setting == b.setting && a.record == b.record && a.tag == b.tag;
    };
    QList<SettingDifference> left;
    for (const SettingDifference &d : m_compareWindow->differences()) {
        if (std::none_of(written.begin(), written.end(), [&](const SettingDifference &w) { return same(w, d); }))
            left << d;
    }
    const LanguageTexts &t = m_program.texts();
    // With five differences and two of them written, the message ends in the number 3; with none
    // left, it says that both sides agree.
    const QString message = left.isEmpty() ? t.resolve(DeviceWorkflow::kSameAsIntercom)
                                           : t.resolve(DeviceWorkflow::kDifferFromIntercom) + u' ' + QString::number(left.size());
    m_compareWindow->setDifferences(message, left);
}

void TForm1::showSetting(int node, const QString &control)
{
    // A difference may belong to a page that the present model does not have, and there is nothing
    // to show then.
    if (node < 0 || node >= m_pages->count() || m_program.settings().isNavBlank(node))
        return;
    selectNode(node);
    // The search stays inside the page of the node. A control that is not found still leaves the
    // right page open.
    QWidget *target = m_pages->widget(node)->findChild<QWidget *>(control);
    // A choice is its group box: the focus goes to the option that is ticked.
    if (auto *group = qobject_cast<QGroupBox *>(target)) {
        for (QAbstractButton *option : group->findChildren<QAbstractButton *>()) {
            if (option->isChecked())
                target = option;
        }
    }
    activateWindow();
    raise();
    if (target && target->isEnabled())
        target->setFocus(Qt::OtherFocusReason);
}

// Returns whether the upgrade may go ahead. It starts the backup as a job and waits for it without
// blocking the window, then decides by the result.
bool TForm1::backupBeforeUpgrade()
{
    // Without a link nothing can be read, and nothing can be uploaded either.
    m_backupResult.reset();
    if (!startJob(Job::Backup, RemainingTime::all(false), [this] { return m_workflow->backup({}, backupFolder()); }))
        return true;
    // The local loop keeps events running while this method waits, so the workflow can go on. The
    // pointer lets workflowFinished and closeEvent end the wait, and it is cleared at once because
    // the loop lives only inside this method.
    QEventLoop wait;
    m_backupWait = &wait;
    wait.exec();
    m_backupWait = nullptr;
    // The window may have been closed during the wait, or the loop ended without a result; neither
    // may lead on to an upgrade.
    if (!isVisible() || !m_backupResult)
        return false;
    if (m_backupResult->outcome == WorkflowResult::Outcome::Done)
        return true;
    const LanguageTexts &t = m_program.texts();
    // After an unsuccessful backup the user decides, and the prepared answer is No.
    return ask(m_backupResult->message + QStringLiteral("\n\n") + t.resolve(kUpgradeWithoutBackup), t.resolve(kAttention),
               QMessageBox::No);
}

void TForm1::openBackupFolder()
{
    const QString folder = backupFolder();
    // The folder may not exist before the first backup, and opening a missing folder would fail.
    QDir().mkpath(folder);
    if (!openUrl(QUrl::fromLocalFile(folder))) {
        showMessage(m_program.texts().resolve(kBackupFolderNotOpened) + QStringLiteral(": ") + QDir::toNativeSeparators(folder),
                    QString(), QMessageBox::Warning);
    }
}

void TForm1::rememberRecentFile(const QString &path)
{
    AppConfig &config = m_program.config();
    // The absolute path keeps the entry valid when the program is later started from another
    // directory, for example after a relative name on the command line.
    config.recentFiles = WithRecentFile(config.recentFiles, QFileInfo(path).absoluteFilePath());
    updateRecentMenu();
}

void TForm1::updateRecentMenu()
{
    // The entries are rebuilt from the configuration on each change, which removes the old
    // actions. Each new action holds its own copy of the path, so it does not depend on positions
    // in the list.
    m_recentMenu->clear();
    const QStringList &files = m_program.config().recentFiles;
    for (int i = 0; i < files.size(); ++i) {
        const QString path = files[i];
        // The "&" before the number makes it the key for the entry while the menu is open, so the
        // first file can be reached with 1.
        QAction *a = m_recentMenu->addAction(QStringLiteral("&%1  %2").arg(i + 1).arg(QDir::toNativeSeparators(path)));
        a->setObjectName(QStringLiteral("RecentFile%1").arg(i + 1));
        connect(a, &QAction::triggered, this, [this, path] { openRecentFile(path); });
    }
    m_recentMenu->setEnabled(!files.isEmpty());
}

void TForm1::openRecentFile(const QString &path)
{
    // A file gone since leaves the list; opening it says why it cannot be read.
    if (!QFileInfo::exists(path)) {
        m_program.config().recentFiles.removeAll(path);
        updateRecentMenu();
    }
    openSettingsFile(path);
}

void TForm1::showWorkStatus(const QString &text)
{
    m_workPanel->setText(text);
    // The panel may be too narrow for a long text such as a backup path, and the tooltip then
    // shows all of it.
    m_workPanel->setToolTip(text);
    m_workPanel->setVisible(!text.isEmpty());
}

// Starts the estimate before the timer and the label, since updateTimeLeft stops the timer again
// when it finds no estimate.
void TForm1::startEstimate(const QList<RemainingTime::Sequence> &plan)
{
    m_estimate.start(plan, m_scheduler.nowMs());
    m_timeLeftTimer->start();
    updateTimeLeft();
}

void TForm1::updateTimeLeft()
{
    if (!m_timeLeft)
        return;
    const std::optional<qint64> ms = m_estimate.remainingMs(m_scheduler.nowMs());
    m_timeLeft->setVisible(ms.has_value());
    // With no estimate the label is hidden and the timer stopped, so an idle program does not wake
    // up for it.
    if (!ms) {
        m_timeLeftTimer->stop();
        return;
    }
    // Rounded up to whole seconds, so the display does not reach 0:00 while time is left: 61200 ms
    // become 62 seconds and are shown as 1:02.
    const qint64 seconds = (*ms + 999) / 1000;
    m_timeLeft->setText(QStringLiteral("%1 %2:%3")
                            .arg(m_program.texts().resolve(kTimeLeft))
                            .arg(seconds / 60)
                            .arg(seconds % 60, 2, 10, QLatin1Char('0')));
}

QString TForm1::droppedFile(const QMimeData *mime)
{
    if (!mime || !mime->hasUrls())
        return {};
    const QList<QUrl> urls = mime->urls();
    // Exactly one file from the local disk is accepted. Several files or a web address give an
    // empty path, which callers read as nothing to open.
    return urls.size() == 1 && urls.first().isLocalFile() ? urls.first().toLocalFile() : QString();
}

void TForm1::dragEnterEvent(QDragEnterEvent *event)
{
    // Accepting the drag here is what makes the drop event arrive. Drags over the input fields are
    // dealt with in eventFilter.
    if (!droppedFile(event->mimeData()).isEmpty())
        event->acceptProposedAction();
}

void TForm1::dropEvent(QDropEvent *event)
{
    const QString path = droppedFile(event->mimeData());
    if (path.isEmpty())
        return;
    event->acceptProposedAction();
    // Messages wait until the drop has finished.
    QTimer::singleShot(0, this, [this, path] { openSettingsFile(path); });
}
