#pragma once

#include "firmware_upgrade.h"
#include "hex_loader.h"

#include <QDialog>
#include <QMessageBox>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class Configurator;
class DeviceConnection;
class LanguageTexts;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class Scheduler;

// The firmware upgrade window: the HEX file is chosen and shown, the upload confirmed, and its
// progress, status and log followed. The upgrade itself is FirmwareUpgrade's; the window picks
// the method by the model's chip set and shows what the upgrade reports.
class TForm4 : public QDialog {
    Q_OBJECT
public:
    TForm4(Configurator &program, DeviceConnection &connection, Scheduler &scheduler, QWidget *parent = nullptr);
    ~TForm4() override;

    // Dialogs go through these so tests (and the main window's own hooks) can answer them.
    std::function<QMessageBox::StandardButton(QMessageBox::Icon, const QString &title, const QString &text,
                                              QMessageBox::StandardButtons buttons, QMessageBox::StandardButton defaultButton)>
        messageBox;
    // The chosen file, or empty when the dialog was cancelled.
    std::function<QString(const QString &title, const QString &filter, const QString &folder)> fileDialog;

    void applyTexts(const LanguageTexts &texts);

    // Button1: the dialog, then loadFile with its choice.
    void Button1Click();
    // Loads a chosen HEX file as the dialog's choice would; false when it was refused.
    bool loadFile(const QString &path);
    // Button2: the question, then the upload.
    void Button2Click();

    bool uploading() const { return m_upgrade && m_upgrade->running(); }
    const QString &hexPath() const { return m_hexPath; }
    // The bootloader's wait after the hand-over; tests and the demo need not wait the full time.
    void setBootloaderStartPause(qint64 ms) { m_bootStartPauseMs = ms; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QString text(const TextKey &key) const;
    bool chipSet() const;
    void showMessage(const QString &text);
    void startUpload();
    void ended(const FirmwareOutcome &outcome);
    static void setProgress(QProgressBar *bar, int position, int maximum);
    void setStatusColour(const QColor &colour);

    Configurator &m_program;
    DeviceConnection &m_connection;
    Scheduler &m_scheduler;
    std::unique_ptr<FirmwareUpgrade> m_upgrade;
    std::optional<qint64> m_bootStartPauseMs;
    std::optional<HexImage> m_image;
    QString m_hexPath;
    qsizetype m_imageLength = 0;

    QPushButton *m_Button1 = nullptr;
    QPushButton *m_Button2 = nullptr;
    QPushButton *m_Button3 = nullptr;
    QPlainTextEdit *m_Memo1 = nullptr;
    QPlainTextEdit *m_Memo2 = nullptr;
    QLabel *m_Label1 = nullptr;
    QLabel *m_Label2 = nullptr;
    QLabel *m_Label3 = nullptr;
    QLabel *m_Label4 = nullptr;
    QLabel *m_Label5 = nullptr;
    QProgressBar *m_ProgressBar1 = nullptr;
    QProgressBar *m_ProgressBar2 = nullptr;
};
