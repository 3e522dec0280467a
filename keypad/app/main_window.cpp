/*
 * Runs the main window: it owns the settings, texts and configuration and joins the menus, tabs,
 * status bar and side windows to the keypad conversation. The constructor builds the widgets, and
 * the first show event runs startUp, which loads the configuration, language and file and then
 * starts the conversation. From then on the conversation reports back through the KeypadView
 * callbacks, and commands pass their values through the binder and m_settings. closeEvent undoes
 * this in order: it asks about saving, stops the conversation and writes the configuration.
 */
#include "main_window.h"

#include "about_window.h"
#include "colour_window.h"
#include "comm_window.h"
#include "ini_file.h"
#include "intro_window.h"
#include "kdi_file.h"
#include "keypad_binder.h"
#include "keypad_frame.h"
#include "keypad_pictures.h"
#include "keypad_printout.h"
#include "print_dialog.h"
#include "print_target.h"
#include "program_folder.h"
#include "program_version.h"
#include "serial_ports.h"
#include "settings_tabs.h"
#include "system_dialogs.h"
#include "window_texts.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QLibraryInfo>
#include <QLocale>
#include <QMenuBar>
#include <QMouseEvent>
#include <QProcess>
#include <QStatusBar>
#include <QTabWidget>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The status bar's panels: the line, the file, the firmware, the date, the time.
constexpr int kPanelWidths[] = {100, 300, 110, 60, 50};
constexpr int kPanelCount = int(std::size(kPanelWidths));
// Object names of the language items; item i belongs to entry i of m_languagePaths.
const char *const kLanguageItemNames[TForm1::kLanguageItems] = {"english1", "a11", "a21", "a31", "a41", "a51",
                                                                "a61",      "a71", "a81", "a91", "a01"};
constexpr int kDefaultWidth = 720;
constexpr int kDefaultHeight = 480;
// The first language item stands for a file only when its path is longer than this.
constexpr int kShortestLanguagePath = 4;
const QByteArray kInfoSection = "Info";
const QByteArray kLocaleKey = "Locale";
// The built-in texts are Czech.
const QString kBuiltInLocale = QStringLiteral("cs");

} // namespace

// m_scheduler refers to the caller's scheduler when one is given and to the owned one otherwise,
// so the owned one has to be built before the reference is bound.
TForm1::TForm1(Options options, QWidget *parent)
    : QMainWindow(parent),
      m_options(std::move(options)),
      m_ownScheduler(m_options.scheduler ? nullptr : std::make_unique<QtScheduler>()),
      m_scheduler(m_options.scheduler ? *m_options.scheduler : *m_ownScheduler)
{
    setObjectName(QStringLiteral("Form1"));
    resize(kDefaultWidth, kDefaultHeight);
    if (m_options.folder.isEmpty())
        m_options.folder = keypadFolder();

    // Questions, file choice, printing and program start go through function members, and the
    // commands call these instead of the dialogs behind them.
    messageBox = [this](QMessageBox::Icon icon, const QString &title, const QString &text,
                        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
        // Over the communication window while it shows: its messages come before it closes.
        QWidget *parent = m_comm && m_comm->isVisible() ? static_cast<QWidget *>(m_comm) : this;
        return ShowMessageBox(parent, icon, title, text, buttons, defaultButton);
    };
    // windowAsksToReplace is set because Ulozitjako1Click asks about an existing file itself, with
    // a text from the language file.
    fileDialog = [this](bool save, const QString &title, const QString &filter, const QString &folder, const QString &name) {
        return ChooseFile(this, {.save = save, .title = title, .filter = filter, .folder = folder, .name = name,
                                 .defaultSuffix = QString::fromLatin1(KdiFile::kExtension), .windowAsksToReplace = true});
    };
    m_printDialog = std::make_unique<SystemPrintDialog>(this);
    printDialog = [this](const QString &jobTitle) { return m_printDialog->exec(jobTitle); };
    startProgram = [](const QString &program, const QString &folder) {
        return QProcess::startDetached(program, {}, folder);
    };

    // The text callback reads m_texts at each call, so a language loaded later applies without
    // rebuilding the connection. The view's callbacks use the binder and windows created below, so
    // they must not be called before the constructor is done; startUp starts the conversation.
    m_connection = std::make_unique<KeypadConnection>(
        m_scheduler, m_settings, [this](const KeypadTextKey &key) { return m_texts.text(key); }, makeView(),
        m_options.demo ? KeypadConnection::Kind::Demo : KeypadConnection::Kind::Hardware, m_options.folder,
        m_options.pacedDemo);

    auto *central = new QWidget(this);
    auto *layout = new QVBoxLayout(central);
    layout->setContentsMargins(6, 6, 6, 6);
    m_tabs = buildKeypadTabs(central);
    layout->addWidget(m_tabs);
    setCentralWidget(central);
    // The binder looks its controls up by name under m_tabs, so the tabs are built first.
    m_binder = new KeypadBinder(m_settings, m_tabs, [this] { showMessage(m_texts.text(KeypadText::kCodeTooShort)); });

    buildMenus();
    buildStatusBar();

    m_about = new TForm2(this);
    m_about->showMessage = [this](const QString &text) { showMessage(text); };
    m_colours = new TForm5(this);
    m_comm = new TForm6(this);
    m_intro = new TForm8(this);
    // Reaches into the menus, tabs, about, communication and intro windows, so all of them must
    // exist by now.
    applyTexts();
    updateTitle();
}

TForm1::~TForm1()
{
    // Stopped while the windows and the binder that its callbacks use still exist.
    m_connection->conversation().stop();
    // The controls outlive the settings they are bound to: they go with the window's base.
    delete m_binder;
}

KeypadView TForm1::makeView()
{
    KeypadView view;
    view.setCommandsEnabled = [this](bool on) { setCommandsEnabled(on); };
    view.setCommWindowVisible = [this](bool on) {
        if (on) {
            m_comm->begin();
        } else {
            m_comm->end();
            // The status bar shows what the conversation found at once, not at the next tick.
            refreshStatus();
        }
    };
    view.setProgress = [this](int value) { m_comm->setProgress(value); };
    view.showMessage = [this](const QString &text) { showMessage(text); };
    // When the conversation has changed m_settings, the controls are filled from it again.
    view.settingsChanged = [this] { m_binder->refresh(); };
    view.refreshStatus = [this] { refreshStatus(); };
    view.identificationDue = [this] { identificationDue(); };
    view.commandEnded = [this](const KeypadOutcome &) { refreshStatus(); };
    return view;
}

void TForm1::buildMenus()
{
    // Menus and items start without text, and applyTexts gives them captions. The object names
    // matter beyond that: setCommandsEnabled, updateIntercomItem and isk1Click find their actions
    // by them.
    const auto menu = [this](const char *name) {
        QMenu *m = menuBar()->addMenu(QString());
        m->setObjectName(QString::fromLatin1(name));
        return m;
    };
    const auto item = [this](QMenu *m, const char *name, auto slot) {
        QAction *a = m->addAction(QString());
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, slot);
        return a;
    };

    QMenu *file = menu("Soubor1");
    item(file, "Novy1", [this] { Novy1Click(); })->setShortcut(QKeySequence::New);
    item(file, "Otevrit1", [this] { Otevrit1Click(); })->setShortcut(QKeySequence::Open);
    item(file, "Ulozit1", [this] { Ulozit1Click(); })->setShortcut(QKeySequence::Save);
    item(file, "Ulozitjako1", [this] { Ulozitjako1Click(); });
    item(file, "isk1", [this] { isk1Click(); })->setShortcut(QKeySequence::Print);
    file->addSeparator();
    item(file, "Konec1", [this] { close(); })->setShortcut(QKeySequence::Quit);

    QMenu *keypad = menu("KeyBoard1");
    keypad->setTitle(QStringLiteral("KeyBoard"));
    item(keypad, "Read1", [this] { Read1Click(); });
    item(keypad, "Zapsat1", [this] { Zapsat1Click(); });
    keypad->addSeparator();
    // The road to the keypad: the maker's cable driven directly, or a serial port.
    m_portMenu = keypad->addMenu(QStringLiteral("Port"));
    m_portMenu->setObjectName(QStringLiteral("Port1"));
    // The list is rebuilt each time the menu opens, so ports plugged in meanwhile appear.
    connect(m_portMenu, &QMenu::aboutToShow, this, &TForm1::fillPortMenu);

    m_languageMenu = menu("Jazyk1");
    for (int i = 0; i < kLanguageItems; ++i) {
        QAction *a = item(m_languageMenu, kLanguageItemNames[i], [this, i] { chooseLanguage(i); });
        // Stays hidden until listLanguages finds a file for it.
        a->setVisible(false);
        m_languageActions << a;
    }

    QMenu *help = menu("Pomoc1");
    item(help, "Barvy1", [this] { Barvy1Click(); });
    item(help, "Oprogramu1", [this] { Oprogramu1Click(); });
    item(help, "Oprogramu2", [this] { Oprogramu2Click(); });

    QAction *intercom = menuBar()->addAction(QString());
    intercom->setObjectName(QStringLiteral("Ardo1"));
    // Stays hidden until updateIntercomItem finds the other program.
    intercom->setVisible(false);
    connect(intercom, &QAction::triggered, this, [this] { Ardo1Click(); });
}

void TForm1::buildStatusBar()
{
    statusBar()->setObjectName(QStringLiteral("StatusBar1"));
    statusBar()->setSizeGripEnabled(false);
    // The bar and each panel get the filter, since a click on a label is delivered to the label
    // first.
    statusBar()->installEventFilter(this);
    statusBar()->setCursor(Qt::PointingHandCursor);
    for (int i = 0; i < kPanelCount; ++i) {
        auto *panel = new QLabel(statusBar());
        panel->setObjectName(QStringLiteral("StatusPanel%1").arg(i + 1));
        panel->setMinimumWidth(kPanelWidths[i]);
        panel->setFrameShape(QFrame::StyledPanel);
        panel->installEventFilter(this);
        // The second panel, the file, takes the spare width.
        statusBar()->addWidget(panel, i == 1 ? 1 : 0);
        m_panels << panel;
    }
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // The cast serves a pointer comparison alone; watched may be another kind of object and is not
    // dereferenced as a label.
    const bool onStatusBar = watched == statusBar() || m_panels.contains(static_cast<QLabel *>(watched));
    if (onStatusBar && event->type() == QEvent::MouseButtonRelease &&
        static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
        StatusBar1Click();
        return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // A window gets a show event again after being hidden, but start-up must run once. The flag is
    // set first because startUp can open message boxes, which process further events.
    if (!m_started) {
        m_started = true;
        startUp();
    }
}

void TForm1::startUp()
{
    // The intro stays up until identificationDue closes it, or until the main window closes.
    m_intro->showCentred();
    m_introShowing = true;

    // The defaults go in before the file argument is read, so a valid file replaces them and a
    // failed one leaves the window filled.
    m_settings.loadNewDefaults();
    m_tabs->setCurrentIndex(0);
    m_binder->refresh();

    // On failure m_config keeps its initial values and the program goes on with them and the
    // built-in texts.
    const Result<KeypadStart> start = StartKeypadFrame(m_options.folder);
    if (!start)
        showMessage(start.error(), QMessageBox::Warning);
    else
        m_config = start->config;
    m_colours->mark(keypadColourIndex(m_config.color));
    applyColour(m_colours->marked());
    if (m_options.demo) {
        // Demo mode loads its own saved state and ignores the port named in the configuration; a
        // failed load is reported and start-up continues.
        if (Status s = m_connection->loadDemoState(); !s)
            showMessage(s.error(), QMessageBox::Warning);
        m_connection->useUsb();
    } else {
        m_connection->useConfigured(m_config);
    }

    updateTitle();
    listLanguages();
    // The language comes with the start result, so without one the texts from the constructor
    // stay.
    if (start)
        loadLanguage(start->language);
    updateIntercomItem();
    updateTitle();

    // Read after the language is loaded, so that messages about the file appear in it. A file that
    // is refused leaves m_fileGiven false, and identificationDue then still offers to open one.
    if (m_options.hasFileArgument)
        m_fileGiven = openFileArgument(m_options.fileArgument, true);
    refreshStatus();

    // Comes last: once the conversation runs, its callbacks expect settings, texts and port to be
    // in place.
    conversation().Startup();
    conversation().start();
}

void TForm1::listLanguages()
{
    const QList<KeypadLanguageEntry> entries = ListKeypadLanguages(m_options.folder);
    m_languagePaths.clear();
    // Each item gets a path, empty where no file is listed, so indexes of items and paths agree.
    // With three files, items 0 to 2 show and 3 to 10 are hidden; files beyond the eleventh are
    // left out.
    for (int i = 0; i < kLanguageItems; ++i) {
        const bool listed = i < entries.size();
        m_languagePaths << (listed ? entries[i].path : QString());
        m_languageActions[i]->setText(listed ? entries[i].caption : QString());
        m_languageActions[i]->setVisible(listed);
    }
}

void TForm1::chooseLanguage(int entry)
{
    // value() gives an empty path for an index out of range, and the length test then rejects it.
    // A path of 4 characters is refused, one of 5 is loaded.
    const QString path = m_languagePaths.value(entry);
    if (path.size() <= kShortestLanguagePath)
        return;
    loadLanguage(LoadKeypadLanguage(path, m_options.folder, true));
}

void TForm1::loadLanguage(const KeypadLanguageLoad &load)
{
    // A failed load returns before anything is stored, so the previous texts and path stay in use
    // together.
    if (load.error) {
        showMessage(QString::fromUtf8(kKeypadLanguageFileError), QMessageBox::Warning);
        return;
    }
    // Texts and path are stored first, because applyTexts, applyToolkitLanguage and updateTitle
    // read them from the members.
    m_texts = load.texts;
    m_languagePath = load.languagePath;
    applyTexts();
    applyToolkitLanguage();
    updateTitle();
    updateIntercomItem();
    refreshStatus();
}

void TForm1::applyTexts()
{
    applyKeypadTexts({menuBar(), m_tabs}, m_texts, QLatin1String(KeypadWindow::kMain));
    applyKeypadTexts({m_comm}, m_texts, QLatin1String(KeypadWindow::kComm));
    m_intro->applyTexts(m_texts);
    // The about window gets an empty path when the language path is not an existing file.
    m_about->applyTexts(m_texts, m_options.folder, QFileInfo(m_languagePath).isFile() ? m_languagePath : QString());
    m_about->setWindowTitle(m_texts.controlText(QLatin1String(KeypadWindow::kMain), QStringLiteral("Oprogramu2")));
}

void TForm1::applyToolkitLanguage()
{
    // Qt's own texts (Yes/No, the file dialogs) follow the language file's [Info] Locale; the
    // built-in texts are Czech.
    QString locale = kBuiltInLocale;
    if (QFileInfo(m_languagePath).isFile()) {
        const Result<IniFile> file = IniFile::load(m_languagePath);
        // A language file that cannot be read gives an empty locale; no translator is then
        // installed and Qt shows its own English texts.
        locale = file ? file->text(kInfoSection, kLocaleKey) : QString();
    }
    if (locale == m_toolkitLocale)
        return;
    m_toolkitLocale = locale;
    // The one translator object is reused, so it is taken out before other texts are loaded into
    // it. Before the first installation this call has no effect.
    QCoreApplication::removeTranslator(&m_toolkitTexts);
    if (!locale.isEmpty() && m_toolkitTexts.load(QLocale(locale), QStringLiteral("qtbase"), QStringLiteral("_"),
                                                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(&m_toolkitTexts);
}

void TForm1::updateTitle()
{
    setWindowTitle(m_texts.title(ProgramVersionText()));
}

void TForm1::updateIntercomItem()
{
    // The intercom configurator that stands beside Tarnel, whatever a language file names.
    if (QAction *a = menuBar()->findChild<QAction *>(QStringLiteral("Ardo1")))
        a->setVisible(QFileInfo(intercomConfiguratorPath()).isExecutable());
}

void TForm1::fillPortMenu()
{
    m_portMenu->clear();
    // clear() removes the actions but not the group, so without this each opening of the menu
    // would leave one more group behind.
    for (QActionGroup *old : m_portMenu->findChildren<QActionGroup *>(Qt::FindDirectChildrenOnly))
        delete old;
    auto *group = new QActionGroup(m_portMenu);
    const QString current = m_connection->portSetting();
    const auto add = [this, group, &current](const QString &text, const QString &port) {
        QAction *a = m_portMenu->addAction(text);
        a->setCheckable(true);
        // The second test ticks the item also when the setting and the list spell the same port
        // differently.
        a->setChecked(port == current || resolvePortName(port) == resolvePortName(current));
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this, port] { choosePort(port); });
    };
    add(QStringLiteral("USB (RI-Zezidovor)"), QString::fromLatin1(KeypadConfig::kUsbPort));
    // The current port is passed to the listing unless it is the USB cable, which already has its
    // own item.
    for (const SerialPortEntry &port : listSerialPorts(current == QLatin1String(KeypadConfig::kUsbPort) ? QStringList()
                                                                                                         : QStringList{current})) {
        const QString text = port.description.isEmpty() ? port.name : port.name + QStringLiteral(" – ") + port.description;
        add(text, port.name);
    }
}

void TForm1::choosePort(const QString &port)
{
    // The port is not switched under a running conversation, even if the menu was opened before it
    // began.
    if (conversation().busy())
        return;
    if (port.compare(QLatin1String(KeypadConfig::kUsbPort), Qt::CaseInsensitive) == 0)
        m_connection->useUsb();
    else
        m_connection->useSerialPort(port);
    // The demo keypad leaves the road Tarnel.ini remembers for the real one alone.
    if (!m_options.demo)
        m_config.port = m_connection->portSetting();
    refreshStatus();
}

int TForm1::colourNumber() const
{
    return keypadColourIndex(m_config.color);
}

void TForm1::applyColour(int number)
{
    // The number goes through keypadColourIndex and is then read back from m_config, so the colour
    // painted is the one that closing hands over to be stored.
    m_config.color = QString::number(keypadColourIndex(QString::number(number)));
    const QColor colour = TForm5::colour(colourNumber());
    for (QWidget *w : std::initializer_list<QWidget *>{this, m_about, m_colours, m_comm, m_intro})
        paintBackground(w, colour);
}

void TForm1::Barvy1Click()
{
    // The stored colour is marked each time, so a choice cancelled earlier does not reappear.
    m_colours->mark(colourNumber());
    if (m_colours->exec() == QDialog::Accepted)
        applyColour(m_colours->marked());
}

void TForm1::Oprogramu1Click()
{
    m_about->open(m_about->webLink());
}

void TForm1::Oprogramu2Click()
{
    m_about->exec();
}

void TForm1::Ardo1Click()
{
    // Just a request: closeEvent starts the other program once the close goes through, and clears
    // this flag wherever it refuses to close.
    m_startAtClose = true;
    close();
}

QStringList TForm1::statusPanels() const
{
    QStringList texts;
    for (const QLabel *panel : m_panels)
        texts << panel->text();
    return texts;
}

void TForm1::refreshStatus()
{
    const QStringList texts = m_connection->conversation().statusPanels(m_currentFile, QDateTime::currentDateTime());
    // Stops at the shorter of the two lists. Each minimum is computed from the constant and not
    // from the current width, so a panel that grew for a long text can shrink again: for a
    // constant of 60, a hint of 78 gives 78 and a hint of 40 gives 60.
    for (int i = 0; i < m_panels.size() && i < texts.size(); ++i) {
        m_panels[i]->setText(texts[i]);
        // The original's widths, or what the text needs in the desktop's font.
        m_panels[i]->setMinimumWidth(std::max(kPanelWidths[i], m_panels[i]->sizeHint().width()));
    }
}

void TForm1::setCommandsEnabled(bool on)
{
    // Just the commands that need the line to the keypad are switched; file and language commands
    // stay usable during a conversation.
    for (const char *name : {"Read1", "Zapsat1"}) {
        if (QAction *a = menuBar()->findChild<QAction *>(QLatin1String(name)))
            a->setEnabled(on);
    }
    m_portMenu->setEnabled(on);
}

void TForm1::identificationDue()
{
    // Acts on the first identification alone; later calls find the flag cleared. It is cleared
    // before the question, because the message box processes events while it waits.
    if (!m_introShowing)
        return;
    m_introShowing = false;
    m_intro->close();
    if (!m_fileGiven && ask(m_texts.text(KeypadText::kOpenQuestion), m_texts.text(KeypadText::kOpenFile), QMessageBox::No))
        Otevrit1Click();
}

void TForm1::StatusBar1Click()
{
    conversation().StatusBarClick();
}

void TForm1::showMessage(const QString &text, QMessageBox::Icon icon)
{
    messageBox(icon, QString::fromLatin1(kApplicationTitle), plainLines(text), QMessageBox::Ok, QMessageBox::Ok);
}

bool TForm1::ask(const QString &text, const QString &title, QMessageBox::StandardButton defaultButton)
{
    // Anything but Yes counts as no, including a box closed without a choice.
    return messageBox(QMessageBox::Question, title, plainLines(text), QMessageBox::Yes | QMessageBox::No, defaultButton) ==
           QMessageBox::Yes;
}

// Checks the length, then the extension, then reads, and returns true only after a successful
// read. m_currentFile changes at that point alone, so a refused file leaves Save writing where it
// did.
bool TForm1::openFileArgument(const QString &file, bool atStartUp)
{
    if (!KdiFile::isLongEnough(file)) {
        showMessage(m_texts.text(KeypadText::kNoArgumentFile));
        return false;
    }
    if (!KdiFile::hasKdiExtension(file)) {
        showMessage(m_texts.text(KeypadText::kOtherArgumentFile));
        // A file handed over by a later start leaves what the installer has in the window.
        if (atStartUp) {
            m_settings.loadNewDefaults();
            m_binder->refresh();
        }
        return false;
    }
    if (Status s = KdiFile::read(file, m_settings); !s) {
        showMessage(s.error(), QMessageBox::Warning);
        return false;
    }
    m_currentFile = file;
    m_binder->refresh();
    refreshStatus();
    return true;
}

// Brings the window forward for a later start; an empty file name means there is nothing to open.
void TForm1::startedAgain(const QString &file)
{
    if (isMinimized())
        showNormal();
    raise();
    activateWindow();
    if (!file.isEmpty())
        openFileArgument(file, false);
}

void TForm1::Novy1Click()
{
    m_settings.loadNewDefaults();
    m_binder->refresh();
}

void TForm1::Otevrit1Click()
{
    const QString filter = m_texts.text(KeypadText::kFileFilter) + QStringLiteral(" Ardo KeyBoard (*.KDI *.kdi);;") +
                           m_texts.text(KeypadText::kAllFiles) + QStringLiteral(" (*)");
    const QString previous = m_currentFile;
    m_currentFile = fileDialog(false, m_texts.text(KeypadText::kOpenTitle), filter, m_options.folder, QString());
    // An empty or too short name leaves the settings alone and makes the next Save ask for a name.
    // A wrong extension clears the path to the same effect.
    if (!KdiFile::isLongEnough(m_currentFile)) {
        showMessage(m_texts.text(KeypadText::kNoFileChosen));
    } else if (!KdiFile::hasKdiExtension(m_currentFile)) {
        showMessage(m_texts.text(KeypadText::kNotKeypadFile));
        m_currentFile.clear();
    } else if (Status s = KdiFile::read(m_currentFile, m_settings); !s) {
        // A damaged file changes nothing, and Save keeps writing where it wrote before.
        showMessage(s.error(), QMessageBox::Warning);
        m_currentFile = previous;
    }
    m_binder->refresh();
    refreshStatus();
}

void TForm1::Ulozit1Click()
{
    // False means a code was just emptied and its message shown; saving stops so that the
    // installer can enter it again.
    if (!m_binder->finishEditing())
        return;
    if (!KdiFile::isLongEnough(m_currentFile)) {
        Ulozitjako1Click();
        return;
    }
    if (Status s = KdiFile::write(m_currentFile, m_settings); !s)
        showMessage(s.error(), QMessageBox::Warning);
}

bool TForm1::Ulozitjako1Click()
{
    // At close the editing has been finished by closeEvent already, so the leave rule is not run a
    // second time.
    if (!m_savingAtClose && !m_binder->finishEditing())
        return false;
    const QString filter = m_texts.text(KeypadText::kFileFilter) + QStringLiteral(" ArdoKeyBoard (*.KDI *.kdi)");
    // The current file is suggested at close; the menu command starts with an empty name.
    QString name = m_savingAtClose ? m_currentFile : QString();
    // Repeats until a new name is chosen, replacing is confirmed, or the dialog is cancelled.
    // After a No the dialog opens again without a suggested name.
    for (;;) {
        const QString chosen = fileDialog(true, m_texts.text(KeypadText::kSaveTitle), filter, m_options.folder, name);
        if (chosen.isEmpty())
            return false;
        m_currentFile = chosen;
        if (!QFileInfo::exists(chosen) ||
            ask(m_texts.text(KeypadText::kReplaceQuestion), m_texts.text(KeypadText::kSystemQuestion), QMessageBox::No))
            break;
        m_currentFile.clear();
        name.clear();
    }
    const Status written = KdiFile::write(m_currentFile, m_settings);
    if (!written)
        showMessage(written.error(), QMessageBox::Warning);
    refreshStatus();
    // closeEvent relies on this result: a failed write counts like a cancel and keeps the window
    // open.
    return bool(written);
}

void TForm1::isk1Click()
{
    QAction *print = menuBar()->findChild<QAction *>(QStringLiteral("isk1"));
    if (!m_binder->finishEditing())
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    print->setEnabled(false);
    // A null job means nothing is printed, and the item and cursor are restored all the same. The
    // job is destroyed at the end of this if, before they come back.
    if (const std::unique_ptr<PrintTarget> job = printDialog(QString::fromLatin1(KeypadPrintout::kJobTitle)))
        PrintKeypadSettings(*job, m_settings, m_texts, print->text(), QDate::currentDate());
    print->setEnabled(true);
    QApplication::restoreOverrideCursor();
}

void TForm1::Read1Click()
{
    if (m_binder->finishEditing())
        conversation().Read();
}

void TForm1::Zapsat1Click()
{
    // The leave rules run first, so the values sent are those the fields show afterwards, and
    // nothing is written when a code was just emptied.
    if (m_binder->finishEditing())
        conversation().Write();
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // The line is in use: a write is not cut short halfway through the keypad's memory.
    if (conversation().busy()) {
        m_startAtClose = false;
        event->ignore();
        return;
    }
    // The result is not needed: an emptied code has shown its message, and the question below
    // still lets the installer cancel.
    m_binder->finishEditing();
    // Cancel keeps the window open, and so does a cancelled save dialog: the installer who
    // asked for the settings to be kept loses nothing.
    const auto answer = messageBox(QMessageBox::Question, m_texts.text(KeypadText::kSaveFile),
                                   m_texts.text(KeypadText::kSaveQuestion),
                                   QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, QMessageBox::Yes);
    if (answer == QMessageBox::Cancel) {
        m_startAtClose = false;
        event->ignore();
        return;
    }
    if (answer == QMessageBox::Yes) {
        // Tells Ulozitjako1Click to suggest the current file and to skip the leave rule. It is
        // reset right after, so a later Save As from the menu behaves normally.
        m_savingAtClose = true;
        const bool saved = Ulozitjako1Click();
        m_savingAtClose = false;
        if (!saved) {
            m_startAtClose = false;
            event->ignore();
            return;
        }
    }
    // Reached once nothing can refuse the close any more, so a cancelled close leaves the
    // conversation running.
    conversation().stop();
    // Without a language loaded the one Tarnel.ini named stays named.
    const QString language = m_languagePath.isEmpty() ? inFolder(m_options.folder, m_config.lang) : m_languagePath;
    // A failed write of the configuration is reported but does not hold the window open.
    if (Status s = CloseKeypadFrame(m_options.folder, m_config, language); !s)
        showMessage(s.error(), QMessageBox::Warning);
    m_intro->close();
    // Started after the configuration is written, and from the same folder.
    if (m_startAtClose)
        startProgram(intercomConfiguratorPath(), m_options.folder);
    event->accept();
}
