/*
 * Walks the user through one firmware upload. Each opening resets the window in showEvent;
 * Button1Click picks a HEX file, loadFile reads it and enables Button2, and Button2Click asks and
 * then calls startUpload. That creates a FirmwareUpgrade whose callbacks drive the labels, bars
 * and messages until ended() leaves Button3 as the way out. While uploading() is true, done()
 * refuses to close; otherwise it drops the upgrade, saves the path and logs the leaving.
 * m_hexPath, m_image and m_upgrade carry the state between these steps.
 */
#include "firmware_window.h"

#include "app_config.h"
#include "comm_log.h"
#include "configurator.h"
#include "device_connection.h"
#include "language.h"
#include "language_catalogue.h"
#include "language_widgets.h"
#include "link_port.h"
#include "system_dialogs.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollBar>
#include <QShowEvent>
#include <QVBoxLayout>

namespace {

constexpr int kDefaultWidth = 670;
constexpr int kDefaultHeight = 454;
// Memo1 is scrolled one page per this many lines of the image.
constexpr int kLinesPerPage = 31;
// A remembered path below this length, such as "C:", gives way to the program folder.
constexpr int kShortestPath = 3;

const TextKey kOpenTitle{"Message", 25};
const TextKey kFilterName{"Message", 26};
const TextKey kTavikFamily{"Message", 29};
const TextKey kVorixFamily{"Message", 64};

const QString kNoStatus = QStringLiteral("--------");
const QString kCancel = QStringLiteral("Cancel");
const QString kOk = QStringLiteral("OK");

// Characters typed into the window are dropped, as the window has nothing to type into.
bool isTyped(const QKeyEvent *event)
{
    return !event->text().isEmpty();
}

} // namespace

TForm4::TForm4(Configurator &program, DeviceConnection &connection, Scheduler &scheduler, QWidget *parent)
    : QDialog(parent), m_program(program), m_connection(connection), m_scheduler(scheduler)
{
    setObjectName(QStringLiteral("TForm4"));
    resize(kDefaultWidth, kDefaultHeight);

    messageBox = [this](QMessageBox::Icon icon, const QString &title, const QString &text,
                        QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton) {
        return ShowMessageBox(this, icon, title, text, buttons, defaultButton);
    };
    fileDialog = [this](const QString &title, const QString &filter, const QString &folder) {
        return ChooseFile(this, {.title = title, .filter = filter, .folder = folder, .defaultSuffix = QStringLiteral("HEX")});
    };

    const auto button = [this](const char *name) {
        auto *b = new QPushButton(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        return b;
    };
    const auto label = [this](const char *name) {
        auto *l = new QLabel(this);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    const auto memo = [this](const char *name) {
        auto *m = new QPlainTextEdit(this);
        m->setObjectName(QString::fromLatin1(name));
        m->setReadOnly(true);
        m->setLineWrapMode(QPlainTextEdit::NoWrap);
        m->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
        return m;
    };
    const auto bar = [this](const char *name) {
        auto *b = new QProgressBar(this);
        b->setObjectName(QString::fromLatin1(name));
        b->setTextVisible(false);
        b->setRange(0, 100);
        b->setValue(0);
        return b;
    };

    m_Button1 = button("Button1");
    m_Button2 = button("Button2");
    m_Button2->setEnabled(false);
    m_Button3 = button("Button3");
    m_Button3->setText(kCancel);
    m_Memo1 = memo("Memo1");
    // The memo takes the focus after a load and sees keys before the dialog does, so it needs the
    // filter as well as keyPressEvent.
    m_Memo1->installEventFilter(this);
    m_Memo2 = memo("Memo2");
    QFont small = m_Memo2->font();
    // A 10 point font becomes 7, while 6 points stop at 5 rather than 4.2. A font sized in pixels
    // reports -1 and also ends at 5.
    small.setPointSizeF(qMax(5.0, small.pointSizeF() * 0.7));
    m_Memo2->setFont(small);

    m_Label1 = label("Label1");
    QFont bold = m_Label1->font();
    bold.setBold(true);
    m_Label1->setFont(bold);
    m_Label1->setAlignment(Qt::AlignCenter);
    m_Label1->setWordWrap(true);
    // Room for three lines is held from the start, so a status of up to three lines does not push
    // the layout about.
    m_Label1->setMinimumHeight(3 * m_Label1->fontMetrics().height());
    m_Label1->setText(kNoStatus);
    m_Label2 = label("Label2");
    m_Label2->setTextInteractionFlags(Qt::TextSelectableByMouse);
    m_Label3 = label("Label3");
    QFont family = m_Label3->font();
    family.setBold(true);
    family.setPixelSize(15);
    m_Label3->setFont(family);
    m_Label3->setForegroundRole(QPalette::Highlight);
    m_Label4 = label("Label4");
    m_Label5 = label("Label5");
    QFont smallLabel = m_Label4->font();
    smallLabel.setPointSizeF(qMax(5.0, smallLabel.pointSizeF() * 0.8));
    m_Label4->setFont(smallLabel);
    m_Label5->setFont(smallLabel);
    m_ProgressBar1 = bar("ProgressBar1");
    m_ProgressBar2 = bar("ProgressBar2");

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_Label3);
    auto *fileRow = new QHBoxLayout;
    fileRow->addWidget(m_Button1);
    fileRow->addWidget(m_Label2, 1);
    layout->addLayout(fileRow);
    auto *memos = new QHBoxLayout;
    memos->addWidget(m_Memo1, 3);
    memos->addWidget(m_Memo2, 2);
    layout->addLayout(memos, 1);
    layout->addWidget(m_Label1);
    layout->addWidget(m_ProgressBar1);
    layout->addWidget(m_ProgressBar2);
    auto *bottom = new QHBoxLayout;
    bottom->addWidget(m_Label4);
    bottom->addWidget(m_Label5);
    bottom->addStretch(1);
    bottom->addWidget(m_Button2);
    bottom->addWidget(m_Button3);
    layout->addLayout(bottom);

    connect(m_Button1, &QPushButton::clicked, this, [this] { Button1Click(); });
    connect(m_Button2, &QPushButton::clicked, this, [this] { Button2Click(); });
    connect(m_Button3, &QPushButton::clicked, this, &QDialog::accept);

    applyControlTexts(this, LanguageTexts(), QLatin1String(LanguageWindow::kUpgrade));
}

TForm4::~TForm4() = default;

void TForm4::applyTexts(const LanguageTexts &texts)
{
    applyControlTexts(this, texts, QLatin1String(LanguageWindow::kUpgrade));
}

QString TForm4::text(const TextKey &key) const
{
    return m_program.texts().resolve(key);
}

bool TForm4::chipSet() const
{
    return m_program.settings().templateState().chipSet;
}

void TForm4::showMessage(const QString &text)
{
    messageBox(QMessageBox::Information, QStringLiteral("VorixSet"), plainLines(text), QMessageBox::Ok, QMessageBox::Ok);
}

void TForm4::showEvent(QShowEvent *event)
{
    // Restoring a minimised window is not an opening.
    if (event->spontaneous()) {
        QDialog::showEvent(event);
        return;
    }
    UpgradeCommLog::entered(m_program.log());
    const QString folder = m_program.programFolder();
    // The path on disk wins over the one in memory, which serves only when no configuration can be
    // read.
    const auto config = ReadAppConfig(folder, false);
    m_hexPath = config ? config->config.firmwarePath : m_program.config().firmwarePath;
    if (m_hexPath.size() < kShortestPath)
        m_hexPath = folder;

    // Without an image Button2Click returns at once, so a file must be loaded again after each
    // opening.
    m_upgrade.reset();
    m_image.reset();
    m_imageLength = 0;
    m_Label1->setText(kNoStatus);
    setStatusColour(QColor());
    m_Button3->setText(kCancel);
    m_Button1->setEnabled(true);
    m_Button2->setEnabled(false);
    m_Button3->setEnabled(true);
    m_Memo1->clear();
    m_Label2->clear();

    // These widgets are renewed only with the link enabled; otherwise they keep what they last
    // showed.
    if (m_connection.link().linkEnabled()) {
        // Whatever the intercom said before is no part of the upgrade.
        if (LinkPort *port = m_connection.activePort())
            port->drain();
        setProgress(m_ProgressBar1, 0, 100);
        setProgress(m_ProgressBar2, 0, 100);
        m_ProgressBar1->setPalette(QPalette());
        m_Memo2->clear();
        m_Label3->setText(text(chipSet() ? kVorixFamily : kTavikFamily));
        m_Label4->clear();
        m_Label5->clear();
    }
    QDialog::showEvent(event);
}

void TForm4::Button1Click()
{
    // The path may be a file or, after the fallback in showEvent, a folder: "/fw/a.hex" opens the
    // dialog in "/fw", while the folder "/fw" is used as it is.
    const QFileInfo where(m_hexPath);
    const QString folder = where.isDir() ? where.absoluteFilePath() : where.absolutePath();
    // Both spellings are listed because file name matching can depend on case.
    const QString filter = text(kFilterName) + QStringLiteral(" *.HEX (*.HEX *.hex)");
    const QString path = fileDialog(text(kOpenTitle), filter, folder);
    if (!path.isEmpty())
        loadFile(path);
}

bool TForm4::loadFile(const QString &path)
{
    // Stored before the load, so even a refused file decides where the next dialog opens and what
    // done() saves.
    m_hexPath = path;
    std::optional<HexImage> image = LoadHexFile(path);
    if (!image) {
        // The image loaded before, and the path shown with it, stay as they were.
        showMessage(text(HexFile::kFileErrorText));
        return false;
    }
    m_image = std::move(image);
    m_Label2->setText(QDir::toNativeSeparators(path));
    m_Memo1->setPlainText(plainLines(QString::fromLatin1(m_image->text)));
    QScrollBar *scroll = m_Memo1->verticalScrollBar();
    scroll->setValue(0);
    // An image of 100 lines gives 100 / 31 + 1 = 4 page steps. The scroll bar stops at its
    // maximum, so extra steps change nothing.
    for (int page = 0; page < m_image->lineCount / kLinesPerPage + 1; ++page)
        scroll->triggerAction(QAbstractSlider::SliderPageStepAdd);
    m_Memo1->setFocus();
    m_imageLength = m_Memo1->document()->characterCount();
    m_Button2->setEnabled(true);
    UpgradeCommLog::source(m_program.log(), path);
    return true;
}

void TForm4::Button2Click()
{
    if (!m_image || uploading())
        return;
    const FirmwareUpgrade::Question question =
        FirmwareUpgrade::confirmation(chipSet(), [this](const TextKey &key) { return text(key); });
    if (messageBox(QMessageBox::Question, question.caption, question.text, QMessageBox::Yes | QMessageBox::No,
                   QMessageBox::No) != QMessageBox::Yes)
        return;
    m_Button1->setEnabled(false);
    m_Button2->setEnabled(false);
    m_Button3->setEnabled(false);
    // Without a link the window stays as it is: nothing is sent, and only closing it is left.
    if (!m_connection.link().linkEnabled() || !m_connection.activePort())
        return;
    startUpload();
}

// Needs a loaded image and an active port, as both are dereferenced here; Button2Click checks them
// first.
void TForm4::startUpload()
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    LinkPort &port = *m_connection.activePort();

    // The callbacks capture this window, so the upgrade must not outlive it; m_upgrade owns it.
    FirmwareView view;
    view.setStatusText = [this](const QString &t) { m_Label1->setText(plainLines(t)); };
    // A colour other than these two becomes an invalid QColor, which setStatusColour turns into
    // the window's normal text colour.
    view.setStatusColour = [this](Label1Colour c) {
        setStatusColour(c == Label1Colour::Blue      ? QColor(Qt::blue)
                        : c == Label1Colour::Magenta ? QColor(Qt::magenta)
                                                     : QColor());
    };
    view.setStepBarColour = [this](BootloaderView::Colour c) {
        QPalette palette = m_ProgressBar1->palette();
        palette.setColor(QPalette::Highlight, QColor(c.red, c.green, c.blue));
        m_ProgressBar1->setPalette(palette);
    };
    view.setFineProgress = [this](int position, int maximum) { setProgress(m_ProgressBar1, position, maximum); };
    view.setCoarseProgress = [this](int position, int maximum) { setProgress(m_ProgressBar2, position, maximum); };
    view.showWaiting = [this](int packet, int character) {
        m_Label4->setText(QString::number(packet));
        m_Label5->setText(QString::number(character));
    };
    view.showMessage = [this](const QString &t) { showMessage(t); };
    view.ended = [this](const FirmwareOutcome &outcome) { ended(outcome); };

    const auto texts = [this](const TextKey &key) { return text(key); };
    m_upgrade = std::make_unique<FirmwareUpgrade>(m_scheduler, port, m_program.programFolder(), texts, view);
    m_upgrade->setCableReopener([this] { return m_connection.link().ReopenCable(); });
    if (m_bootStartPauseMs)
        m_upgrade->setBootloaderStartPause(*m_bootStartPauseMs);
    QApplication::restoreOverrideCursor();
    // Started only once m_upgrade is assigned, as ended() reads the log through it. The version
    // flag is read here and cleared in done(), so it must still stand when the upload starts.
    m_upgrade->start(*m_image, FirmwareUpgrade::methodFor(chipSet()), chipSet(), m_connection.controller().versionFlag());
}

// Called by the upgrade itself, so m_upgrade must stay alive here; done() or the next opening
// releases it. With Button1 and Button2 off, the user needs a new opening of the window for
// another upload.
void TForm4::ended(const FirmwareOutcome &outcome)
{
    m_Button1->setEnabled(false);
    m_Button2->setEnabled(false);
    m_Button3->setEnabled(true);
    // After a failure the bars stay where the upload stopped, and Button3 keeps its Cancel text.
    if (outcome.success) {
        m_Button3->setText(kOk);
        m_ProgressBar1->setValue(m_ProgressBar1->maximum());
        m_ProgressBar2->setValue(m_ProgressBar2->maximum());
    }
    // A refused image opened no log; an earlier upgrade's log is not this one's.
    m_Memo2->setPlainText(outcome.refusedBeforeSending ? QString() : plainLines(m_upgrade->log().text()));
}

void TForm4::setProgress(QProgressBar *bar, int position, int maximum)
{
    // A range of 0 to 0 would make the bar a busy indicator.
    bar->setRange(0, qMax(maximum, 1));
    // Position 120 of 100 shows as 100; with a maximum of 0, position 5 shows as 1 of 1.
    bar->setValue(qBound(0, position, bar->maximum()));
}

void TForm4::setStatusColour(const QColor &colour)
{
    QPalette palette = m_Label1->palette();
    // The fallback comes from the dialog's palette, not the label's, which may still hold an
    // earlier status colour. `this->` is needed because the local variable hides the method.
    palette.setColor(QPalette::WindowText, colour.isValid() ? colour : this->palette().color(QPalette::WindowText));
    m_Label1->setPalette(palette);
}

// Button3 and the title bar's close both end here, since QDialog routes accept and reject through
// done().
void TForm4::done(int result)
{
    // An upload under way is never left: the intercom would be stranded in its loader.
    if (uploading())
        return;
    m_upgrade.reset();
    m_connection.controller().clearVersionFlag();
    // Memory is updated before the file, so the path lasts for this session even if writing fails;
    // the failure is reported and the window still closes.
    m_program.config().firmwarePath = m_hexPath;
    if (Status s = WriteFirmwarePath(m_program.programFolder(), m_hexPath); !s)
        messageBox(QMessageBox::Critical, QStringLiteral("VorixSet"), s.error(), QMessageBox::Ok, QMessageBox::Ok);
    UpgradeCommLog::left(m_program.log());
    QDialog::done(result);
}

void TForm4::keyPressEvent(QKeyEvent *event)
{
    // Accepting without calling the base class keeps typed keys from QDialog's own handling and
    // from travelling on to the parent.
    if (isTyped(event)) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TForm4::eventFilter(QObject *watched, QEvent *event)
{
    // Returning true stops the key before the memo sees it; keys without text, such as the arrows,
    // pass on and still scroll.
    if (watched == m_Memo1 && event->type() == QEvent::KeyPress && isTyped(static_cast<QKeyEvent *>(event)))
        return true;
    return QDialog::eventFilter(watched, event);
}
