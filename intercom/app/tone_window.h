#pragma once

#include <QDialog>
#include <QString>

#include <functional>

class CommLog;
class LanguageTexts;
class QPushButton;

// The tone samples window: one button per signalling tone of the intercom, each playing its WAV
// file from the program folder to the end before the window reacts again.
class TForm6 : public QDialog {
    Q_OBJECT
public:
    static constexpr int kButtonWidth = 193;
    static constexpr int kButtonHeight = 33;

    struct Tone {
        const char *button;
        const char *file;
    };
    // Left column first (Button1-Button6), then the right one (Button7-Button12), then Button14.
    static const Tone kTones[13];

    TForm6(const QString &programFolder, CommLog &log, QWidget *parent = nullptr);

    void applyTexts(const LanguageTexts &texts);

    // Plays a file and returns when it has ended; a real player unless replaced.
    std::function<void(const QString &path)> playFile;
    // QSoundEffect on the default output. A missing, cut-off or foreign file plays nothing and
    // returns at once; a sound that never starts or never reports its end is given up, at the
    // latest after the longest its file could play.
    static void playToEnd(const QString &path);

    const QString &lastPath() const { return m_lastPath; }
    bool playing() const { return m_playing; }

    void play(const QString &fileName);
    void reject() override;

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QString m_programFolder;
    CommLog &m_log;
    QString m_lastPath;
    bool m_playing = false;
};
