/*
 * Uses a lock file to decide which process is the first, and a local socket to carry one line from
 * a later start to it. The line is a percent-encoded path ending in a newline, and the reply is
 * "ok". Call claim() first; handOver() is for a process whose claim() returned false.
 */
#include "single_instance.h"

#include <QDir>
#include <QLocalServer>
#include <QLocalSocket>

namespace {

// The file name, percent-encoded so that no character of it ends the line.
constexpr char kEnd = '\n';
constexpr int kMaxMessage = 4096;

} // namespace

SingleInstance::SingleInstance(const QString &folder, const QString &name)
    : m_socketPath(QDir(folder).filePath(name + QStringLiteral(".socket"))),
      m_lock(QDir(folder).filePath(name + QStringLiteral(".lock")))
{
    // Zero turns off expiry by age, so a lock held for hours is not taken for stale; one whose
    // process is gone still is.
    m_lock.setStaleLockTime(0);
}

SingleInstance::~SingleInstance()
{
    if (m_server)
        m_server->close();
}

bool SingleInstance::claim()
{
    // The lock comes first: removing the socket without holding it would cut off a running
    // instance.
    if (!m_lock.tryLock())
        return false;
    // A socket left by an instance that crashed answers nobody.
    QLocalServer::removeServer(m_socketPath);
    m_server = std::make_unique<QLocalServer>();
    m_server->setSocketOptions(QLocalServer::UserAccessOption);
    connect(m_server.get(), &QLocalServer::newConnection, this, &SingleInstance::receive);
    // Without the socket later starts still end; they only cannot hand their file over.
    m_server->listen(m_socketPath);
    return true;
}

void SingleInstance::receive()
{
    while (QLocalSocket *socket = m_server->nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] {
            // A line may arrive in pieces; until its newline is there, wait for the next
            // readyRead.
            if (!socket->canReadLine()) {
                if (socket->bytesAvailable() > kMaxMessage)
                    socket->abort();
                return;
            }
            const QString file = QString::fromUtf8(QByteArray::fromPercentEncoding(socket->readLine(kMaxMessage).trimmed()));
            // The reply goes out before the signal, so the later start does not wait for the
            // slots.
            socket->write("ok\n");
            socket->flush();
            socket->disconnectFromServer();
            emit startedAgain(file);
        });
    }
}

bool SingleInstance::handOver(const QString &file, int timeoutMs) const
{
    QLocalSocket socket;
    socket.connectToServer(m_socketPath);
    if (!socket.waitForConnected(timeoutMs))
        return false;
    socket.write(file.toUtf8().toPercentEncoding() + kEnd);
    if (!socket.waitForBytesWritten(timeoutMs))
        return false;
    return socket.waitForReadyRead(timeoutMs) && socket.readLine().startsWith("ok");
}
