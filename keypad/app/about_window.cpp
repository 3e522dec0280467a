/*
 * Builds the About window and handles the clicks on its labels and on its empty ground. applyTexts
 * stores the addresses, the folder and the language file path, then picks the logo; the link
 * methods build their URLs from those stored texts at the moment of a click. Plain labels serve as
 * links, so their mouse releases come in through eventFilter, while mouseReleaseEvent gets the
 * ones the filter does not consume. The links opened by clicks go through open, and a newly chosen
 * logo goes through chooseLogo to showLogo, which keeps m_logoPath in step with the picture.
 */
#include "about_window.h"

#include "ini_file.h"
#include "keypad_language.h"
#include "keypad_pictures.h"
#include "program_folder.h"
#include "program_version.h"
#include "safe_link.h"
#include "window_texts.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The chosen logo, remembered in the language file.
const QByteArray kLogoSection = "Name";
const QByteArray kLogoKey = "8";
// Size in pixels of both the label and the picture when no logo file is shown.
const QSize kBuiltInPicture(72, 96);

QLabel *makeLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

// font() and palette() give read-only access to the label's values, so each is copied, changed and
// set again to take effect.
void makeLink(QLabel *label)
{
    QFont font = label->font();
    font.setBold(true);
    font.setUnderline(true);
    label->setFont(font);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, Qt::blue);
    label->setPalette(palette);
    label->setCursor(Qt::PointingHandCursor);
}

// A name from a language file written for Windows, where case does not matter.
QString findInFolder(const QString &folder, const QString &name)
{
    // A name with a separator is refused, so the result lies directly in the folder and not below
    // or beside it.
    if (folder.isEmpty() || name.isEmpty() || name.contains(u'/') || name.contains(u'\\'))
        return {};
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(name)).isFile())
        return dir.filePath(name);
    // QDir name filters ignore case unless told otherwise, so on a case-sensitive file system
    // "Logo.BMP" still finds "logo.bmp". The exact spelling was tried first and wins when both
    // exist.
    const QStringList matches = dir.entryList({name}, QDir::Files);
    return matches.isEmpty() ? QString() : dir.filePath(matches.first());
}

// For a release, button() names the button that went up; buttons() would no longer contain it.
bool isLeft(const QMouseEvent *event)
{
    return event->button() == Qt::LeftButton;
}

} // namespace

TForm2::TForm2(QWidget *parent) : QDialog(parent), m_version(ProgramVersionText())
{
    setObjectName(QStringLiteral("TForm2"));
    setWindowFlags(windowFlags() | Qt::WindowStaysOnTopHint);
    openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };
    // An empty result means that the user cancelled, and chooseLogo then changes nothing.
    pictureDialog = [this](const QString &folder, const QString &current) {
        return QFileDialog::getOpenFileName(this, QString(), QDir(folder).filePath(current),
                                            QStringLiteral("Pictures (*.bmp *.BMP *.png *.PNG *.jpg *.JPG *.jpeg);;* (*)"));
    };
    showMessage = [this](const QString &text) { QMessageBox::information(this, windowTitle(), text); };

    QLabel *name = makeLabel(this, "ProgramName");
    name->setText(QStringLiteral("Tarnel"));
    QFont big = name->font();
    big.setBold(true);
    big.setPointSizeF(big.pointSizeF() * 1.5);
    name->setFont(big);

    m_Image1 = makeLabel(this, "Image1");
    m_Image1->setAlignment(Qt::AlignCenter);
    m_Image1->setCursor(Qt::PointingHandCursor);
    // QLabel has no clicked signal, so the window watches the label's events itself.
    m_Image1->installEventFilter(this);
    auto *address = new QVBoxLayout;
    for (const char *line : {"Label1", "Label2", "Label3", "Label4"})
        address->addWidget(makeLabel(this, line));
    address->addStretch(1);
    auto *maker = new QHBoxLayout;
    maker->addWidget(m_Image1);
    maker->addSpacing(12);
    maker->addLayout(address, 1);

    auto *version = new QHBoxLayout;
    version->addWidget(makeLabel(this, "Label7"));
    m_Label9 = makeLabel(this, "Label9");
    version->addWidget(m_Label9);
    m_Label8 = makeLabel(this, "Label8");
    m_Label8->setCursor(Qt::PointingHandCursor);
    m_Label8->installEventFilter(this);
    version->addWidget(m_Label8);
    version->addStretch(1);

    m_Label5 = makeLabel(this, "Label5");
    m_Label6 = makeLabel(this, "Label6");
    for (QLabel *link : {m_Label5, m_Label6}) {
        makeLink(link);
        link->installEventFilter(this);
    }
    m_Panel1 = new QFrame(this);
    m_Panel1->setObjectName(QStringLiteral("Panel1"));
    m_Panel1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto *authors = new QHBoxLayout(m_Panel1);
    QLabel *authorText = makeLabel(m_Panel1, "Panel1Caption");
    authorText->setText(QString::fromUtf8(kAuthors));
    authorText->setAlignment(Qt::AlignCenter);
    authors->addWidget(authorText);
    m_Panel1->hide();
    // The author panel takes the place of the two links.
    auto *links = new QGridLayout;
    links->addWidget(m_Label5, 0, 0);
    links->addWidget(m_Label6, 1, 0);
    links->addWidget(m_Panel1, 0, 0, 2, 1);

    auto *layout = new QVBoxLayout(this);
    // The window follows its layout's size hint, so it resizes by itself when showLogo changes the
    // size of the picture area.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(16, 14, 16, 14);
    layout->addWidget(name);
    layout->addLayout(maker);
    layout->addLayout(version);
    layout->addLayout(links);

    m_Timer1 = new QTimer(this);
    m_Timer1->setObjectName(QStringLiteral("Timer1"));
    m_Timer1->setSingleShot(true);
    m_Timer1->setInterval(kAuthorPanelMs);
    connect(m_Timer1, &QTimer::timeout, this, [this] {
        m_Panel1->hide();
        m_Label5->show();
        m_Label6->show();
    });

    // Gives the window usable texts before the first outside call. With no folder, findInFolder
    // returns an empty path and the built-in picture appears.
    applyTexts(KeypadTexts(), QString(), QString());
}

void TForm2::applyTexts(const KeypadTexts &texts, const QString &folder, const QString &languagePath)
{
    applyKeypadTexts({this}, texts, QLatin1String(KeypadWindow::kAbout));
    m_folder = folder;
    m_languagePath = languagePath;
    m_mailAddress = texts.text(KeypadText::kMakerEmail);
    m_mailSubject = texts.text(KeypadText::kMailSubject);
    m_webAddress = texts.text(KeypadText::kMakerWeb);
    m_tooLarge = texts.text(KeypadText::kLogoTooLarge);
    QString logo = texts.text(KeypadText::kLogoFile);
    if (!languagePath.isEmpty()) {
        // The entry in the language file takes precedence over the name from the texts: with
        // "a.bmp" in the texts and "b.png" in the file, "b.png" is looked up. When the file cannot
        // be loaded or lacks the key, the name from the texts stays.
        if (const Result<IniFile> file = IniFile::load(languagePath); file && file->contains(kLogoSection, kLogoKey))
            logo = file->text(kLogoSection, kLogoKey);
    }
    showLogo(findInFolder(folder, logo));
}

// m_logoPath is set only after the picture has loaded. An empty path, a missing file and an
// unreadable picture all end at the built-in picture with m_logoPath empty.
void TForm2::showLogo(const QString &path)
{
    QPixmap picture;
    if (!path.isEmpty() && picture.load(path)) {
        m_logoPath = path;
        m_Image1->setFixedSize(kLogoAreaWidth, kLogoAreaHeight);
        m_Image1->setPixmap(picture);
        return;
    }
    // No logo file: the built-in picture.
    m_logoPath.clear();
    m_Image1->setFixedSize(kBuiltInPicture);
    m_Image1->setPixmap(keypadPicture(kBuiltInPicture));
}

QUrl TForm2::mailLink() const
{
    return MailLink(m_mailAddress, m_mailSubject);
}

QUrl TForm2::supportLink() const
{
    return MailLink(QLatin1String(kSupportAddress), m_mailSubject);
}

QUrl TForm2::webLink() const
{
    return WebLink(m_webAddress);
}

// A link that IsSafeLink rejects is dropped without a message, and an unset openUrl makes this a
// no-op.
void TForm2::open(const QUrl &url)
{
    if (IsSafeLink(url) && openUrl)
        openUrl(url);
}

void TForm2::chooseLogo()
{
    const QString current = m_logoPath.isEmpty() ? QString() : QFileInfo(m_logoPath).fileName();
    const QString chosen = pictureDialog ? pictureDialog(m_folder, current) : QString();
    if (chosen.isEmpty())
        return;
    const QImageReader reader(chosen);
    const QSize size = reader.size();
    // The limits are inclusive: 150 × 70 passes, 151 × 70 does not. A file whose size cannot be
    // read gets the same message as one that is too large.
    if (!size.isValid() || size.width() > kMaxLogoWidth || size.height() > kMaxLogoHeight) {
        if (showMessage)
            showMessage(m_tooLarge);
        return;
    }
    // Only a file name is remembered, so the logo must stand in the folder; one from elsewhere
    // is copied in under a name of its own, which takes no other program's file.
    QString path = chosen;
    // Canonical paths resolve symbolic links and "..", so a folder reached by another route still
    // counts as the same one and no copy is made.
    if (QFileInfo(chosen).canonicalPath() != QDir(m_folder).canonicalPath()) {
        // suffix() is the part after the last dot: "my.logo.png" from elsewhere becomes
        // "TarnelLogo.png".
        path = inFolder(m_folder, QLatin1String(kCopiedLogo) + QLatin1Char('.') + QFileInfo(chosen).suffix());
        // QFile::copy does not overwrite, so an earlier copy with the same extension has to go
        // first.
        QFile::remove(path);
        if (!QFile::copy(chosen, path)) {
            if (showMessage)
                showMessage(QStringLiteral("Cannot copy %1 to %2").arg(chosen, path));
            return;
        }
    }
    if (!m_languagePath.isEmpty()) {
        // The file is loaded afresh and only the logo entry is set before it is saved again. A
        // failure to load or save is reported but does not stop the new logo from being shown.
        Result<IniFile> file = IniFile::load(m_languagePath);
        Status saved = file ? Status() : Status::failure(file.error());
        if (file) {
            file.value().setText(kLogoSection, kLogoKey, QFileInfo(path).fileName());
            saved = file->save(m_languagePath);
        }
        if (!saved && showMessage)
            showMessage(saved.error());
    }
    showLogo(path);
}

// Starting a running timer restarts it, so another Shift+Ctrl+click while the panel is visible
// gives it the full 2.5 seconds again.
void TForm2::showAuthors()
{
    m_Panel1->show();
    m_Label5->hide();
    m_Label6->hide();
    m_Timer1->start();
}

// setVersion only stores the text, so it reaches the labels the next time the window is shown.
void TForm2::showEvent(QShowEvent *event)
{
    m_Label8->setText(QStringLiteral("(V  ") + m_version + QLatin1Char(')'));
    m_Label9->setText(m_version.left(kShortVersionLength));
    QDialog::showEvent(event);
}

void TForm2::mouseReleaseEvent(QMouseEvent *event)
{
    const Qt::KeyboardModifiers both = Qt::ShiftModifier | Qt::ControlModifier;
    // Both keys must be held; the mask lets further modifiers such as Alt pass.
    if (isLeft(event) && (event->modifiers() & both) == both)
        showAuthors();
    QDialog::mouseReleaseEvent(event);
}

bool TForm2::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::MouseButtonRelease)
        return QDialog::eventFilter(watched, event);
    // The cast relies on the type check above. Returning true below ends the event here, so a
    // click on a link does not also reach mouseReleaseEvent.
    const auto *mouse = static_cast<QMouseEvent *>(event);
    if (watched == m_Image1) {
        // Either key is enough here, unlike the author panel, which needs both.
        if (isLeft(mouse) && (mouse->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier)))
            chooseLogo();
        else
            open(webLink());
        return true;
    }
    if (!isLeft(mouse))
        return QDialog::eventFilter(watched, event);
    if (watched == m_Label5) {
        open(mailLink());
        return true;
    }
    if (watched == m_Label6) {
        open(webLink());
        return true;
    }
    if (watched == m_Label8) {
        open(supportLink());
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
