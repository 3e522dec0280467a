/*
 * Builds a fixed-size frame with the drawn keypad on the left and a bold, wrapped text on the
 * right. The owner replaces the text with applyTexts when the language changes, and places and
 * shows the frame with showCentred.
 */
#include "intro_window.h"

#include "keypad_language.h"
#include "keypad_pictures.h"
#include "window_texts.h"

#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QScreen>

namespace {

const QSize kPicture(150, 200);

} // namespace

TForm8::TForm8(QWidget *parent) : QFrame(parent, Qt::Window | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("TForm8"));
    setFixedSize(kWidth, kHeight);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    setLineWidth(2);
    auto *image = new QLabel(this);
    image->setObjectName(QStringLiteral("Image1"));
    image->setPixmap(keypadPicture(kPicture));
    m_Label1 = new QLabel(this);
    m_Label1->setObjectName(QStringLiteral("Label1"));
    m_Label1->setWordWrap(true);
    m_Label1->setAlignment(Qt::AlignCenter);
    QFont f = m_Label1->font();
    f.setBold(true);
    f.setPointSizeF(f.pointSizeF() * 1.3);
    m_Label1->setFont(f);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(24, 24, 24, 24);
    layout->setSpacing(20);
    layout->addWidget(image);
    layout->addWidget(m_Label1, 1);
    // Showing the frame leaves the keyboard focus with the window that has it.
    setAttribute(Qt::WA_ShowWithoutActivating);
    // Default texts fill the label until the owner passes loaded ones.
    applyTexts(KeypadTexts());
}

void TForm8::applyTexts(const KeypadTexts &texts)
{
    applyKeypadTexts({this}, texts, QLatin1String(KeypadWindow::kIntro));
}

void TForm8::showCentred()
{
    // With no primary screen the move is skipped and the window system chooses the place.
    if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        const QRect desktop = screen->availableGeometry();
        move(desktop.center() - QPoint(kWidth / 2, kHeight / 2));
    }
    show();
}
