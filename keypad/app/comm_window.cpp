/*
 * Shows one caption and one bar in a fixed-size dialog that its owner drives through begin,
 * setProgress and end. The running flag, set by begin and cleared by end, decides whether reject
 * and closeEvent let the user dismiss the dialog.
 */
#include "comm_window.h"

#include "keypad_conversation.h"

#include <QCloseEvent>
#include <QLabel>
#include <QProgressBar>
#include <QVBoxLayout>

TForm6::TForm6(QWidget *parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("TForm6"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    m_Label1 = new QLabel(this);
    m_Label1->setObjectName(QStringLiteral("Label1"));
    m_Label1->setAlignment(Qt::AlignCenter);
    QFont f = m_Label1->font();
    f.setBold(true);
    m_Label1->setFont(f);
    m_ProgressBar1 = new QProgressBar(this);
    m_ProgressBar1->setObjectName(QStringLiteral("ProgressBar1"));
    m_ProgressBar1->setRange(0, KeypadConversation::kProgressMax);
    m_ProgressBar1->setTextVisible(false);
    m_ProgressBar1->setMinimumWidth(260);
    auto *layout = new QVBoxLayout(this);
    // The dialog follows its size hint, so a longer caption in another language widens it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(12);
    layout->addWidget(m_Label1);
    layout->addWidget(m_ProgressBar1);
}

void TForm6::begin()
{
    m_running = true;
    // The title is copied at each begin, so it follows the label's current language.
    setWindowTitle(m_Label1->text());
    m_ProgressBar1->setValue(0);
    // open() returns at once, unlike exec(), so the caller carries on behind the dialog.
    open();
}

void TForm6::end()
{
    m_running = false;
    hide();
}

void TForm6::setProgress(int value)
{
    m_ProgressBar1->setValue(value);
}

int TForm6::progress() const
{
    return m_ProgressBar1->value();
}

void TForm6::reject()
{
    // Escape does not end a conversation: the keypad would be left halfway through a write.
    if (!m_running)
        QDialog::reject();
}

void TForm6::closeEvent(QCloseEvent *event)
{
    if (m_running)
        event->ignore();
    else
        QDialog::closeEvent(event);
}
