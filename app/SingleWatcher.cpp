#include "app/SingleWatcher.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QThread>

using namespace Qt::StringLiterals;

namespace {
// The user's runtime folder is private and emptied at logout; without one the temporary folder.
QString placeFolder()
{
    const QString runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    return QDir::isAbsolutePath(runtimeDir) && QFileInfo(runtimeDir).isDir() ? runtimeDir : QDir::tempPath();
}

// The same INI file reached by another path (a link, "..") is the same watcher.
QString placeName(const QString& iniFile)
{
    const QFileInfo info(iniFile);
    const QString path = info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
    return u"quorix-"_s
           + QString::fromLatin1(QCryptographicHash::hash(path.toUtf8(), QCryptographicHash::Sha256).toHex().left(24));
}

// The running watcher may be between taking the lock and listening: it is given a moment.
void askToShow(const QString& socketPath)
{
    const QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired()) {
        QLocalSocket socket;
        socket.connectToServer(socketPath);
        if (socket.waitForConnected(500)) {
            socket.write("show\n");
            socket.waitForBytesWritten(500);
            socket.disconnectFromServer();
            return;
        }
        QThread::msleep(50);
    }
}
} // namespace

SingleWatcher::SingleWatcher(const QString& lockPath)
    : m_lock(lockPath)
{
    // A lock is held for the life of the watcher, however long; one left by a process that has
    // ended is taken over all the same.
    m_lock.setStaleLockTime(0);
}

void SingleWatcher::listen(const QString& socketPath)
{
    // A socket left by an ended watcher is in the way.
    QLocalServer::removeServer(socketPath);
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    m_server.listen(socketPath);
    connect(&m_server, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* socket = m_server.nextPendingConnection()) {
            connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
            emit showRequested();
        }
    });
}

std::unique_ptr<SingleWatcher> SingleWatcher::claim(const QString& iniFile)
{
    const QString base = placeFolder() + u'/' + placeName(iniFile);
    auto watcher = std::unique_ptr<SingleWatcher>(new SingleWatcher(base + u".lock"_s));
    if (!watcher->m_lock.tryLock(0) && watcher->m_lock.error() == QLockFile::LockFailedError) {
        askToShow(base + u".socket"_s);
        return nullptr;
    }
    // Where no lock can be made at all (a folder it may not write), watching matters more than the rule.
    watcher->listen(base + u".socket"_s);
    return watcher;
}
