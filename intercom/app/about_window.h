#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>

class LanguageTexts;
class QFrame;
class QLabel;
class QTimer;

// The About window: program name, maker, version, and the e-mail and web links.
// Ctrl+Shift+left click shows a hidden credit in place of the links for three seconds.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    static constexpr int kCreditMs = 3000;
    static constexpr const char *kCredit = "Heldor Intercom Configurator";

    // The logo is looked up in `programFolder`.
    explicit TForm2(const QString &programFolder, QWidget *parent = nullptr);

    // Texts, and the logo the language names.
    void applyTexts(const LanguageTexts &texts);
    // Dotted version "4.3.1.17"; the build's version until set.
    void setVersion(const QString &version) { m_version = version; }
    // "4.3.1.17" → "4.03.01.17"; missing numbers are 0, no version gives an empty text.
    static QString versionText(const QString &version);
    static QString buildVersion();

    // Opens a link; the desktop's handler unless replaced. Only e-mail and web links reach it.
    std::function<bool(const QUrl &)> openUrl;
    QUrl mailLink() const;
    QUrl webLink() const;

    // Timer1: the credit gives way to the links again.
    void timer1Timeout();

protected:
    void showEvent(QShowEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillVersion();
    void open(const QUrl &url);
    void showCredit();

    QString m_programFolder;
    QString m_version;
    QString m_mailAddress;
    QString m_mailSubject;
    QString m_webAddress;

    QLabel *m_Label1 = nullptr;
    QLabel *m_Label2 = nullptr;
    QLabel *m_Image1 = nullptr;
    QFrame *m_Panel1 = nullptr;
    QLabel *m_Label7 = nullptr;
    QLabel *m_Label11 = nullptr;
    QLabel *m_Label8 = nullptr;
    QLabel *m_Label9 = nullptr;
    QFrame *m_Panel2 = nullptr;
    QTimer *m_Timer1 = nullptr;
};
