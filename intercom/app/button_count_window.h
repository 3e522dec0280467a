#pragma once

#include <QDialog>

class LanguageTexts;
class QPushButton;
class QRadioButton;

// Asks how many buttons the main module has, for the label sheet of models with label code
// "1". It can be left only by a choice: choosing closes it at once, "Select" keeps the choice
// still marked from the last time.
class TForm7 : public QDialog {
    Q_OBJECT
public:
    // `oneButton` is the label sheet's one-button flag, which only this window sets.
    explicit TForm7(bool &oneButton, QWidget *parent = nullptr);

    void applyTexts(const LanguageTexts &texts);

    void RadioButton1Click();
    void RadioButton2Click();
    void Button1Click();

    // Neither the Escape key nor the window system closes it.
    void reject() override;

private:
    bool &m_oneButton;
    QRadioButton *m_RadioButton1 = nullptr;
    QRadioButton *m_RadioButton2 = nullptr;
    QPushButton *m_Button1 = nullptr;
};
