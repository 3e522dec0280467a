#pragma once

#include <QFrame>

class KeypadTexts;
class QLabel;

// The intro window TForm8: borderless, on top, centred on the desktop, 434 × 281 pixels, with
// the keypad's picture and the reminder to read before writing. It shows from start-up until
// the first identification.
class TForm8 : public QFrame {
    Q_OBJECT
public:
    static constexpr int kWidth = 434;
    static constexpr int kHeight = 281;

    explicit TForm8(QWidget *parent = nullptr);
    void applyTexts(const KeypadTexts &texts);
    void showCentred();

private:
    QLabel *m_Label1 = nullptr;
};
