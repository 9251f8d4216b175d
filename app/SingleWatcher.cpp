#include "app/SingleWatcher.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <QThread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>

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

// False when the path does not fit into a socket address.
bool socketAddress(const QString& path, sockaddr_un& address)
{
    const QByteArray bytes = QFile::encodeName(path);
    std::memset(&address, 0, sizeof address);
    address.sun_family = AF_UNIX;
    if (bytes.size() >= qsizetype(sizeof address.sun_path))
        return false;
    std::memcpy(address.sun_path, bytes.constData(), size_t(bytes.size()));
    return true;
}

// The running watcher may be between taking the lock and listening: it is given a moment. A
// connection is the whole request.
void askToShow(const QString& socketPath)
{
    sockaddr_un address;
    if (!socketAddress(socketPath, address))
        return;
    const QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired()) {
        const int socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (socket < 0)
            return;
        const bool connected = ::connect(socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
        ::close(socket);
        if (connected)
            return;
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

SingleWatcher::~SingleWatcher()
{
    if (m_socket >= 0)
        ::close(m_socket);
}

void SingleWatcher::listen(const QString& socketPath)
{
    sockaddr_un address;
    if (!socketAddress(socketPath, address))
        return;
    m_socket = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (m_socket < 0)
        return;
    // A socket left by an ended watcher is in the way; only the lock's holder gets here.
    ::unlink(address.sun_path);
    if (::bind(m_socket, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(m_socket, 4) != 0) {
        ::close(m_socket);
        m_socket = -1;
        return;
    }
    auto* notifier = new QSocketNotifier(qintptr(m_socket), QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, &SingleWatcher::acceptRequests);
}

void SingleWatcher::acceptRequests()
{
    bool requested = false;
    for (int connection; (connection = ::accept4(m_socket, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
        ::close(connection);
        requested = true;
    }
    if (requested)
        emit showRequested();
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
