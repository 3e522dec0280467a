/*
 * Builds a dialog of labels, fills it from the language texts and opens its mail and web links.
 * The constructor creates the widgets and applies default texts; applyTexts() can be called again
 * for another language and replaces the link addresses and the logo too. The version is written
 * when the window is shown. A click on a link goes through eventFilter() to open(), while a
 * Ctrl+Shift click elsewhere reaches mouseReleaseEvent(), which swaps the links for the credit
 * until the timer swaps them back.
 */
#include "about_window.h"

#include "language.h"
#include "language_catalogue.h"
#include "language_widgets.h"
#include "program_version.h"
#include "safe_link.h"
#include "version.h"

#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPixmap>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

constexpr TextKey kMailAddress{"Info", 10};
constexpr TextKey kMailSubject{"Info", 11};
constexpr TextKey kWebAddress{"Info", 14};
constexpr TextKey kLogoFile{"Info", 16};
const QColor kLinkColour(Qt::blue);
const QColor kNavy(0, 0, 128);

QLabel *makeLabel(QWidget *parent, const char *name)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QLatin1String(name));
    return label;
}

void setFontStyle(QWidget *w, bool bold, bool underline)
{
    QFont font = w->font();
    font.setBold(bold);
    font.setUnderline(underline);
    w->setFont(font);
}

void setTextColour(QWidget *w, const QColor &colour)
{
    QPalette palette = w->palette();
    palette.setColor(QPalette::WindowText, colour);
    w->setPalette(palette);
}

// The logo's name comes from a language file written for Windows, where case does not matter.
QString findInFolder(const QString &folder, const QString &name)
{
    if (folder.isEmpty() || name.isEmpty())
        return {};
    const QDir dir(folder);
    // The exact spelling wins; isFile() turns down a folder of that name.
    if (QFileInfo(dir.filePath(name)).isFile())
        return dir.filePath(name);
    // Name filters ignore case unless QDir::CaseSensitive is set, so "LOGO.BMP" finds "logo.bmp".
    // They are also wildcards: a "*" or "?" in the name matches as a pattern, and the first match
    // is taken.
    const QStringList matches = dir.entryList({name}, QDir::Files);
    return matches.isEmpty() ? QString() : dir.filePath(matches.first());
}

bool isLeftClickWithCtrlShift(const QMouseEvent *event)
{
    // Further modifiers, such as Alt, may be held as well.
    const Qt::KeyboardModifiers both = Qt::ControlModifier | Qt::ShiftModifier;
    return event->button() == Qt::LeftButton && (event->modifiers() & both) == both;
}

} // namespace

TForm2::TForm2(const QString &programFolder, QWidget *parent)
    : QDialog(parent), m_programFolder(programFolder), m_version(buildVersion())
{
    setObjectName(QStringLiteral("TForm2"));
    // Public, so a caller can put another handler in its place; open() also copes with an empty
    // one.
    openUrl = [](const QUrl &url) { return QDesktopServices::openUrl(url); };

    m_Label1 = makeLabel(this, "Label1");
    m_Label1->setAlignment(Qt::AlignCenter);
    setFontStyle(m_Label1, false, true);
    m_Label2 = makeLabel(this, "Label2");
    m_Label2->setAlignment(Qt::AlignCenter);
    setFontStyle(m_Label2, true, false);

    m_Image1 = makeLabel(this, "Image1");
    m_Image1->setToolTip(QStringLiteral("Logo of program"));
    m_Image1->hide();
    auto *address = new QVBoxLayout;
    for (const char *name : {"Label3", "Label4", "Label5", "Label6"})
        address->addWidget(makeLabel(this, name));
    auto *maker = new QHBoxLayout;
    maker->addWidget(m_Image1);
    maker->addLayout(address);
    maker->addStretch();

    m_Panel1 = new QFrame(this);
    m_Panel1->setObjectName(QStringLiteral("Panel1"));
    m_Panel1->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    auto *versionRow = new QHBoxLayout(m_Panel1);
    versionRow->addWidget(makeLabel(m_Panel1, "Label10"));
    m_Label11 = makeLabel(m_Panel1, "Label11");
    versionRow->addWidget(m_Label11);
    m_Label7 = makeLabel(m_Panel1, "Label7");
    versionRow->addWidget(m_Label7);
    versionRow->addStretch();

    m_Label9 = makeLabel(this, "Label9");
    m_Label8 = makeLabel(this, "Label8");
    // QLabel has no clicked signal, so the window watches the mouse events of both links through
    // eventFilter().
    for (QLabel *link : {m_Label9, m_Label8}) {
        setFontStyle(link, true, true);
        setTextColour(link, kLinkColour);
        link->setCursor(Qt::PointingHandCursor);
        link->installEventFilter(this);
    }

    m_Panel2 = new QFrame(this);
    m_Panel2->setObjectName(QStringLiteral("Panel2"));
    auto *creditLayout = new QHBoxLayout(m_Panel2);
    QLabel *credit = makeLabel(m_Panel2, "Panel2Caption");
    credit->setText(QLatin1String(kCredit));
    credit->setAlignment(Qt::AlignCenter);
    setFontStyle(credit, true, false);
    setTextColour(credit, kNavy);
    creditLayout->addWidget(credit);
    m_Panel2->hide();

    // The credit takes the place of the two links.
    auto *links = new QGridLayout;
    links->addWidget(m_Label9, 0, 0);
    links->addWidget(m_Label8, 1, 0);
    links->addWidget(m_Panel2, 0, 0, 2, 1);

    auto *layout = new QVBoxLayout(this);
    // The window keeps to its size hint: it grows or shrinks as the logo comes and goes, and the
    // user cannot resize it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addWidget(m_Label1);
    layout->addWidget(m_Label2);
    layout->addLayout(maker);
    layout->addWidget(m_Panel1);
    layout->addLayout(links);

    m_Timer1 = new QTimer(this);
    m_Timer1->setObjectName(QStringLiteral("Timer1"));
    m_Timer1->setInterval(kCreditMs);
    connect(m_Timer1, &QTimer::timeout, this, [this] { timer1Timeout(); });

    // Gives the labels and links their texts before a caller supplies a language.
    applyTexts(LanguageTexts());
}

void TForm2::applyTexts(const LanguageTexts &texts)
{
    applyControlTexts(this, texts, QLatin1String(LanguageWindow::kAbout));
    // Kept for mailLink() and webLink(), which build their URL at the time of the click and so
    // follow the language applied last.
    m_mailAddress = texts.resolve(kMailAddress);
    m_mailSubject = texts.resolve(kMailSubject);
    m_webAddress = texts.resolve(kWebAddress);

    const QString logo = findInFolder(m_programFolder, texts.resolve(kLogoFile));
    QPixmap picture;
    if (!logo.isEmpty() && picture.load(logo)) {
        m_Image1->setPixmap(picture);
        m_Image1->show();
    } else {
        // Without this the logo of the language before would stay when the new one names no
        // picture or one that does not load.
        m_Image1->clear();
        m_Image1->hide();
    }
}

QString TForm2::versionText(const QString &version)
{
    return VersionText(version);
}

QString TForm2::buildVersion()
{
    return QString::fromLatin1(kVorixVersion);
}

QUrl TForm2::mailLink() const
{
    return MailLink(m_mailAddress, m_mailSubject);
}

QUrl TForm2::webLink() const
{
    return WebLink(m_webAddress);
}

void TForm2::timer1Timeout()
{
    m_Panel2->hide();
    m_Label8->show();
    m_Label9->show();
    // The timer is not single-shot and would otherwise fire again every three seconds.
    m_Timer1->stop();
}

void TForm2::showEvent(QShowEvent *event)
{
    // Spontaneous show events come from the window system, as when a minimised window is restored.
    // A version set while the window is open therefore appears only at its next opening.
    if (!event->spontaneous())
        fillVersion();
    QDialog::showEvent(event);
}

void TForm2::mouseReleaseEvent(QMouseEvent *event)
{
    // Releases over the labels, the logo and Panel1 arrive here too: those widgets ignore them.
    if (isLeftClickWithCtrlShift(event))
        showCredit();
    QDialog::mouseReleaseEvent(event);
}

bool TForm2::eventFilter(QObject *watched, QEvent *event)
{
    const bool link = watched == m_Label9 || watched == m_Label8;
    // Modifiers are not looked at, so a Ctrl+Shift click on a link opens the link and shows no
    // credit.
    if (link && event->type() == QEvent::MouseButtonRelease) {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        auto *label = static_cast<QLabel *>(watched);
        // The label pressed on also gets the release when the pointer has moved away; the
        // rectangle test lets the user drag off the link to cancel.
        if (mouse->button() == Qt::LeftButton && label->rect().contains(mouse->position().toPoint()))
            open(watched == m_Label9 ? mailLink() : webLink());
        // Consumes the release of any button, so that it does not travel on to the window's
        // mouseReleaseEvent().
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TForm2::fillVersion()
{
    const QString text = versionText(m_version);
    m_Label7->setText(QStringLiteral("(V  ") + text + QLatin1Char(')'));
    m_Label11->setText(text.left(kShortVersionLength));
}

void TForm2::open(const QUrl &url)
{
    // The addresses come from language texts, so each URL has to pass IsSafeLink() before the
    // handler sees it. A URL that fails is dropped without a message.
    if (IsSafeLink(url) && openUrl)
        openUrl(url);
}

void TForm2::showCredit()
{
    m_Panel2->show();
    m_Label8->hide();
    m_Label9->hide();
    // Starting a running timer restarts its interval, so another Ctrl+Shift click while the credit
    // shows gives it three full seconds more.
    m_Timer1->start();
}
