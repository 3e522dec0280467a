#include "tone_window.h"

#include "comm_log.h"
#include "language.h"
#include "language_catalogue.h"
#include "language_widgets.h"
#include "program_folder.h"

#include <QApplication>
#include <QCloseEvent>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QPushButton>
#include <QSoundEffect>
#include <QTimer>
#include <QUrl>
#include <QtEndian>

#include <algorithm>

namespace {

constexpr int kRowsPerColumn = 6;
constexpr int kSpacing = 8;
// A sound that never reports its end (a damaged file stays "loading", a sound server that
// takes the samples but never plays them) must not lock the window for long. A WAV file is
// read in milliseconds; it cannot play longer than its bytes at the slowest PCM rate
// (8 kHz, 8-bit, mono).
constexpr int kLoadingMs = 1000;
constexpr qint64 kSlowestBytesPerSecond = 8000;
constexpr int kEndMarginMs = 500;

// Qt's sample loader waits for the rest of a cut-off file for ever, so a file that is not a
// whole RIFF WAVE file never reaches it.
bool isWholeWaveFile(const QString &path)
{
    constexpr qint64 kSmallestWave = 44; // RIFF header, fmt chunk and data chunk header
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() < kSmallestWave)
        return false;
    const QByteArray head = file.read(12);
    const quint32 riffSize = qFromLittleEndian<quint32>(head.constData() + 4);
    return head.startsWith("RIFF") && head.mid(8, 4) == "WAVE" && qint64(riffSize) + 8 <= file.size();
}

} // namespace

const TForm6::Tone TForm6::kTones[13] = {
    {"Button1", "Pickup1.WAV"},         {"Button2", "Pickup2.WAV"}, {"Button3", "Confirm.WAV"},
    {"Button4", "Tick.WAV"},            {"Button5", "Lock.WAV"},    {"Button6", "Start.WAV"},
    {"Button7", "Hangup1.WAV"},         {"Button8", "Hangup2.WAV"}, {"Button9", "Error.WAV"},
    {"Button10", "Entertoprogram.WAV"}, {"Button11", "Programing.WAV"}, {"Button12", "Emptymemory.WAV"},
    {"Button14", "Allert.WAV"},
};

TForm6::TForm6(const QString &programFolder, CommLog &log, QWidget *parent)
    : QDialog(parent), m_programFolder(programFolder), m_log(log)
{
    setObjectName(QStringLiteral("TForm6"));
    playFile = &TForm6::playToEnd;

    auto *grid = new QGridLayout(this);
    grid->setSizeConstraint(QLayout::SetFixedSize);
    grid->setSpacing(kSpacing);
    const auto addButton = [this, grid](const char *name, int row, int column) {
        auto *button = new QPushButton(this);
        button->setObjectName(QString::fromLatin1(name));
        button->setMinimumSize(kButtonWidth, kButtonHeight);
        button->setAutoDefault(false);
        grid->addWidget(button, row, column);
        return button;
    };
    for (int i = 0; i < int(std::size(kTones)); ++i) {
        const Tone &tone = kTones[i];
        const int row = i % kRowsPerColumn + (i == 12 ? kRowsPerColumn : 0);
        const int column = i < 12 ? i / kRowsPerColumn : 0;
        QPushButton *button = addButton(tone.button, row, column);
        const QString file = QString::fromLatin1(tone.file);
        connect(button, &QPushButton::clicked, this, [this, file] { play(file); });
    }
    QPushButton *cancel = addButton("Button13", kRowsPerColumn, 1);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

    applyTexts(LanguageTexts());
}

void TForm6::applyTexts(const LanguageTexts &texts)
{
    applyControlTexts(this, texts, QLatin1String(LanguageWindow::kTones));
    // One width for all: wider when a language's caption needs it, never narrower.
    const QList<QPushButton *> buttons = findChildren<QPushButton *>();
    int width = kButtonWidth;
    for (QPushButton *b : buttons)
        width = std::max(width, b->sizeHint().width());
    for (QPushButton *b : buttons)
        b->setMinimumWidth(width);
}

void TForm6::play(const QString &fileName)
{
    if (m_playing)
        return;
    m_playing = true;
    m_lastPath = inFolder(m_programFolder, fileName);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Nothing in the window reacts until the sound has ended: no second tone over the first,
    // no closing.
    setEnabled(false);
    playFile(m_lastPath);
    setEnabled(true);
    m_log.LogLine(QStringLiteral("play: ") + m_lastPath);
    QApplication::restoreOverrideCursor();
    m_playing = false;
}

void TForm6::playToEnd(const QString &path)
{
    if (!isWholeWaveFile(path))
        return;
    QSoundEffect effect;
    QEventLoop loop;
    QTimer loading;
    loading.setSingleShot(true);
    connect(&loading, &QTimer::timeout, &loop, [&] {
        if (effect.status() != QSoundEffect::Ready)
            loop.quit();
    });
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    connect(&effect, &QSoundEffect::statusChanged, &loop, [&] {
        if (effect.status() == QSoundEffect::Error)
            loop.quit();
    });
    connect(&effect, &QSoundEffect::playingChanged, &loop, [&] {
        if (!effect.isPlaying())
            loop.quit();
    });
    effect.setSource(QUrl::fromLocalFile(path));
    effect.play();
    if (effect.status() == QSoundEffect::Error || !effect.isPlaying())
        return;
    loading.start(kLoadingMs);
    limit.start(int(kLoadingMs + QFileInfo(path).size() * 1000 / kSlowestBytesPerSecond + kEndMarginMs));
    // Input goes on being delivered, so that clicks on the disabled window are dropped rather
    // than played once this sound has ended.
    loop.exec();
    effect.stop();
}

void TForm6::closeEvent(QCloseEvent *event)
{
    if (m_playing) {
        event->ignore();
        return;
    }
    QDialog::closeEvent(event);
}

void TForm6::reject()
{
    if (!m_playing)
        QDialog::reject();
}
