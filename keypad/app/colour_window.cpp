/*
 * Shows the keypad colours as rows of a radio button and a swatch and keeps track of the marked
 * row. Clicks on either one end in mark, which updates m_marked and the checked button together.
 * Numbers are 1-based throughout, while the lists and the colour table are indexed from 0.
 */
#include "colour_window.h"

#include "keypad_config.h"

#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

namespace {

constexpr int kSwatchWidth = 120;
constexpr int kSwatchHeight = 22;

} // namespace

TForm5::TForm5(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm5"));
    setWindowTitle(QStringLiteral("Color"));
    auto *grid = new QGridLayout;
    grid->setHorizontalSpacing(6);
    for (int n = 1; n <= int(keypadColours().size()); ++n) {
        auto *button = new QRadioButton(QStringLiteral(">"), this);
        button->setObjectName(QStringLiteral("RadioButton%1").arg(n));
        // clicked is not emitted by setChecked, so mark can check the button without calling
        // itself again.
        connect(button, &QRadioButton::clicked, this, [this, n] { mark(n); });
        auto *swatch = new QLabel(this);
        swatch->setObjectName(QStringLiteral("Label%1").arg(n));
        swatch->setFixedSize(kSwatchWidth, kSwatchHeight);
        swatch->setFrameShape(QFrame::Box);
        // Without this the label would not fill itself with the Window colour that paintSwatches
        // sets.
        swatch->setAutoFillBackground(true);
        swatch->setCursor(Qt::PointingHandCursor);
        swatch->installEventFilter(this);
        grid->addWidget(button, n - 1, 0);
        grid->addWidget(swatch, n - 1, 1);
        m_buttons << button;
        m_swatches << swatch;
    }
    auto *ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("BitBtn1"));
    ok->setDefault(true);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    auto *layout = new QVBoxLayout(this);
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->addLayout(grid);
    layout->addWidget(ok, 0, Qt::AlignHCenter);
    // Needs the filled button list, so it comes after the loop.
    mark(1);
    paintSwatches();
}

QColor TForm5::colour(int number)
{
    const KeypadColour &c = keypadColours()[keypadColourIndex(QString::number(number)) - 1];
    return QColor(c.red, c.green, c.blue);
}

void TForm5::mark(int number)
{
    // The stored number is what keypadColourIndex returns, not the raw argument; it must fit the
    // button list.
    m_marked = keypadColourIndex(QString::number(number));
    // Radio buttons with the same parent exclude each other, so checking one clears the previous
    // one.
    m_buttons[m_marked - 1]->setChecked(true);
}

void TForm5::paintSwatches()
{
    for (int n = 1; n <= m_swatches.size(); ++n) {
        QPalette palette = m_swatches[n - 1]->palette();
        palette.setColor(QPalette::Window, colour(n));
        m_swatches[n - 1]->setPalette(palette);
    }
}

void TForm5::showEvent(QShowEvent *event)
{
    // The swatches are set each time the window opens.
    paintSwatches();
    QDialog::showEvent(event);
}

bool TForm5::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::MouseButtonRelease) {
        // Only the pointer value is compared, so the cast is harmless for other objects, which
        // give -1. The third swatch has index 2 and marks number 3.
        const int n = int(m_swatches.indexOf(static_cast<QLabel *>(watched)));
        if (n >= 0) {
            mark(n + 1);
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}
