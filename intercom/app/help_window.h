#pragma once

#include <QDialog>

class LanguageTexts;
class QPlainTextEdit;

// The help window: one read-only text from the language.
class TForm3 : public QDialog {
    Q_OBJECT
public:
    static constexpr int kWidth = 352;
    static constexpr int kHeight = 153;

    explicit TForm3(QWidget *parent = nullptr);

    void applyTexts(const LanguageTexts &texts);

private:
    QPlainTextEdit *m_Memo1 = nullptr;
};
