#include "core/channels/DailyLog.h"

#include "core/watch/DateTexts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <mutex>
#include <stdexcept>

namespace {
// Held while a line is written: a process that leaves at once takes it first.
std::timed_mutex writing;

[[noreturn]] void fail(const QFile& file)
{
    throw std::runtime_error(
        (QLatin1String("Cannot write \"") + file.fileName() + QLatin1String("\": ") + file.errorString())
            .toStdString());
}
} // namespace

QString dailyLogPath(const QString& folder, const QDate& day)
{
    return folder.isEmpty() ? dailyLogFileName(day) : folder + u'/' + dailyLogFileName(day);
}

void appendDailyLogLine(const QString& fileName, const QString& line)
{
    const std::lock_guard lock(writing);
    // A folder that is missing is made; one that cannot be made shows in the error of the open.
    QFileInfo(fileName).dir().mkpath(QStringLiteral("."));
    QFile file(fileName);
    if (!file.open(QIODevice::ReadWrite))
        fail(file);

    QByteArray text;
    const qint64 size = file.size();
    if (size > 0) {
        char last = 0;
        if (!file.seek(size - 1) || !file.getChar(&last))
            fail(file);
        if (last != '\n')
            text += '\n';
    }
    text += line.toUtf8();
    text += '\n';

    if (!file.seek(size) || file.write(text) != text.size() || !file.flush())
        fail(file);
}

bool holdDailyLogWrites(std::chrono::milliseconds limit)
{
    // Never released: the process ends while holding it.
    return writing.try_lock_for(limit);
}
