#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

class QLocalServer;

// One Tarnel at a time, per user. The first start takes a lock file in the runtime folder and
// listens on a local socket beside it; a later start hands the settings file it was given (or
// nothing) to the first, which opens it and comes to the front, and ends. The lock of an
// instance that crashed is taken over, not obeyed.
class SingleInstance : public QObject {
    Q_OBJECT
public:
    static constexpr int kHandOverMs = 3000;

    // `folder`: where the lock and the socket live (the per-user runtime folder).
    explicit SingleInstance(const QString &folder, const QString &name = QStringLiteral("Tarnel"));
    ~SingleInstance() override;

    // True when this process is the one instance; it then listens for later starts.
    bool claim();
    // From a later start: hands `file` (an absolute path, or empty) to the running instance;
    // false when none took it.
    bool handOver(const QString &file, int timeoutMs = kHandOverMs) const;

signals:
    // Another start handed over `file`; empty when it named none.
    void startedAgain(const QString &file);

private:
    void receive();

    QString m_socketPath;
    QLockFile m_lock;
    std::unique_ptr<QLocalServer> m_server;
};
