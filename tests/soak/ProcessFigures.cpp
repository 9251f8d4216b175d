#include "ProcessFigures.h"

#include <QDir>
#include <QFile>

#include <cstddef>

#include <malloc.h>
#include <unistd.h>

#if defined(__SANITIZE_ADDRESS__)
// Exported by the AddressSanitizer runtime; gcc installs no header that declares it.
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

using namespace Qt::StringLiterals;

namespace {

int entryCount(const QString& directory)
{
    return int(QDir(directory).entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
}

int pooledThreadCount()
{
    int pooled = 0;
    const QStringList threads = QDir(u"/proc/self/task"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& thread : threads) {
        QFile name(u"/proc/self/task/"_s + thread + u"/comm"_s);
        // The name Qt gives the threads of a QThreadPool.
        if (name.open(QIODevice::ReadOnly) && name.readAll().trimmed() == "Thread (pooled)")
            ++pooled;
    }
    return pooled;
}

qint64 readResidentKiB()
{
    QFile status(u"/proc/self/status"_s);
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLongLong();
    }
    return -1;
}

qint64 readHeapBytes()
{
#if defined(__SANITIZE_ADDRESS__)
    // ASan's own count: freed blocks waiting in its quarantine are not included.
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    const struct mallinfo2 info = mallinfo2();
    return qint64(info.uordblks + info.hblkhd);
#endif
}

} // namespace

ProcessFigures ProcessFigures::measure()
{
    ProcessFigures figures;
    // The directory listing itself holds one descriptor while it reads /proc/self/fd.
    figures.openDescriptors = entryCount(u"/proc/self/fd"_s) - 1;
    figures.threads = entryCount(u"/proc/self/task"_s);
    figures.pooledThreads = pooledThreadCount();
    figures.residentKiB = readResidentKiB();
    figures.heapBytes = readHeapBytes();
    return figures;
}

QList<int> zombieChildren()
{
    const QByteArray self = QByteArray::number(qint64(getpid()));
    QList<int> zombies;
    const QStringList processes = QDir(u"/proc"_s).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString& process : processes) {
        QFile stat(u"/proc/"_s + process + u"/stat"_s);
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks and parentheses, so read after the last ')'.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(0) == "Z" && fields.at(1) == self)
            zombies.append(process.toInt());
    }
    return zombies;
}
