/*
 * Offers two radio buttons whose click writes the caller's flag and accepts the dialog, and a push
 * button that accepts it with the flag left as it is.
 */
#include "button_count_window.h"

#include "language_catalogue.h"
#include "language_widgets.h"

#include <QPushButton>
#include <QRadioButton>
#include <QVBoxLayout>

// These window flags give a title bar without a close button. The flag is held by reference and
// must outlive the window.
TForm7::TForm7(bool &oneButton, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), m_oneButton(oneButton)
{
    setObjectName(QStringLiteral("TForm7"));
    m_RadioButton1 = new QRadioButton(this);
    m_RadioButton1->setObjectName(QStringLiteral("RadioButton1"));
    m_RadioButton2 = new QRadioButton(this);
    m_RadioButton2->setObjectName(QStringLiteral("RadioButton2"));
    m_Button1 = new QPushButton(this);
    m_Button1->setObjectName(QStringLiteral("Button1"));
    m_Button1->setAutoDefault(false);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_RadioButton1);
    layout->addWidget(m_RadioButton2);
    layout->addSpacing(8);
    layout->addWidget(m_Button1, 0, Qt::AlignHCenter);
    layout->setSizeConstraint(QLayout::SetFixedSize);

    // clicked, not toggled: choosing the option already marked must close the window too.
    connect(m_RadioButton1, &QRadioButton::clicked, this, &TForm7::RadioButton1Click);
    connect(m_RadioButton2, &QRadioButton::clicked, this, &TForm7::RadioButton2Click);
    connect(m_Button1, &QPushButton::clicked, this, &TForm7::Button1Click);
}

void TForm7::applyTexts(const LanguageTexts &texts)
{
    applyControlTexts(this, texts, QString::fromLatin1(LanguageWindow::kButtonsCount));
}

void TForm7::RadioButton1Click()
{
    m_RadioButton1->setChecked(true);
    m_oneButton = true;
    accept();
}

void TForm7::RadioButton2Click()
{
    m_RadioButton2->setChecked(true);
    m_oneButton = false;
    accept();
}

void TForm7::Button1Click()
{
    // With nothing marked yet, the window stays open.
    if (m_RadioButton1->isChecked() || m_RadioButton2->isChecked())
        accept();
}

// QDialog sends both Escape and a window close here; doing nothing leaves accept() as the way out.
void TForm7::reject()
{
}
