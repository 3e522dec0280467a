#pragma once

#include <QDialog>

class QLabel;
class QProgressBar;

// The communication window TForm6: "Probíhá komunikace" and a progress bar of 0 … 127, shown
// for each conversation with the keypad. It is window-modal and never waits: the conversation
// goes on in the scheduler while it shows, and only the conversation closes it.
class TForm6 : public QDialog {
    Q_OBJECT
public:
    explicit TForm6(QWidget *parent = nullptr);

    void begin();
    void end();
    bool running() const { return m_running; }
    void setProgress(int value);
    int progress() const;

    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *m_Label1 = nullptr;
    QProgressBar *m_ProgressBar1 = nullptr;
    bool m_running = false;
};
