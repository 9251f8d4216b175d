#include "core/system/StandardErrorLog.h"

#include <cerrno>

#include <unistd.h>

using namespace Qt::StringLiterals;

QByteArray oneLineEntry(const QString& entry)
{
    QString line = entry;
    line.replace(u'\r', u"\\r"_s).replace(u'\n', u"\\n"_s);
    return line.toUtf8();
}

void writeEntryToStandardError(const QString& entry)
{
    // One write keeps the line whole when something else writes to standard error at the same time.
    const QByteArray line = oneLineEntry(entry) + '\n';
    qsizetype written = 0;
    while (written < line.size()) {
        const ssize_t n = ::write(STDERR_FILENO, line.constData() + written, static_cast<size_t>(line.size() - written));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return;  // a closed or full standard error costs only this copy; the event log has the entry
        written += n;
    }
}
