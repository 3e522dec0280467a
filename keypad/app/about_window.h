#pragma once

#include <QDialog>
#include <QString>
#include <QUrl>

#include <functional>

class KeypadTexts;
class QFrame;
class QLabel;
class QTimer;

// Tarnel's About window TForm2: the maker's address, the version, an e-mail link, the web
// address and the logo. A click on the version label writes to the maker's support address; a
// click on the logo opens the web site, with Shift or Ctrl held it lets the installer choose
// another logo (at most 150 × 70 pixels), remembered in the language file under [Name] 8.
// Shift+Ctrl+click on the window shows the author panel for 2.5 seconds.
class TForm2 : public QDialog {
    Q_OBJECT
public:
    static constexpr int kAuthorPanelMs = 2500;
    static constexpr int kMaxLogoWidth = 150;
    static constexpr int kMaxLogoHeight = 70;
    // The picture area once a logo was chosen: one pixel more than the largest logo.
    static constexpr int kLogoAreaWidth = 151;
    static constexpr int kLogoAreaHeight = 71;
    static constexpr const char *kSupportAddress = "support@vorix-intercoms.example";
    static constexpr const char *kAuthors = "Tarnel – keypad configurator of the Vorix team";
    // A logo chosen outside the folder is copied in under this name and its own extension.
    static constexpr const char *kCopiedLogo = "TarnelLogo";

    explicit TForm2(QWidget *parent = nullptr);

    // The texts, the folder and the language file the logo is looked up in and remembered in
    // (empty when the built-in texts are in use).
    void applyTexts(const KeypadTexts &texts, const QString &folder, const QString &languagePath);
    void setVersion(const QString &versionText) { m_version = versionText; }

    // Seams for tests: opening a link (only e-mail and web links reach it), the picture dialog
    // and messages.
    std::function<bool(const QUrl &)> openUrl;
    std::function<QString(const QString &folder, const QString &current)> pictureDialog;
    std::function<void(const QString &)> showMessage;

    QUrl mailLink() const;
    QUrl supportLink() const;
    QUrl webLink() const;
    // The logo file shown, empty when the built-in picture is.
    const QString &logoPath() const { return m_logoPath; }

    void chooseLogo();
    void showAuthors();
    void open(const QUrl &url);

protected:
    void showEvent(QShowEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void showLogo(const QString &path);

    QString m_folder;
    QString m_languagePath;
    QString m_version;
    QString m_mailAddress;
    QString m_mailSubject;
    QString m_webAddress;
    QString m_tooLarge;
    QString m_logoPath;

    QLabel *m_Image1 = nullptr;
    QLabel *m_Label5 = nullptr;
    QLabel *m_Label6 = nullptr;
    QLabel *m_Label8 = nullptr;
    QLabel *m_Label9 = nullptr;
    QFrame *m_Panel1 = nullptr;
    QTimer *m_Timer1 = nullptr;
};
