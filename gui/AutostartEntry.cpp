/*
 * Builds the text of a desktop entry and writes it to, looks for it in or removes it from one path
 * fixed at construction. No state is cached: existence is read from the disk at each call. The
 * command line passes two escapes in a fixed order, first each argument's quoting, then the joined
 * line's backslashes.
 */
#include "gui/AutostartEntry.h"

#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QSaveFile>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {
// An Exec argument as the desktop entry rules want it: quoted when it holds a reserved character,
// with ", `, $ and \ escaped inside the quotes; a literal % doubled.
QString execArgument(const QString& argument)
{
    static const QString reserved = u" \t\n\"'\\><~|&;$*?#()`"_s;
    QString result = argument;
    result.replace(u"%"_s, u"%%"_s);
    // An empty argument is quoted too, or it would vanish between the joining spaces.
    const bool quote = result.isEmpty() || std::any_of(result.cbegin(), result.cend(), [](QChar c) {
        return reserved.contains(c);
    });
    if (!quote)
        return result;
    QString quoted;
    for (const QChar c : result) {
        if (c == u'"' || c == u'`' || c == u'$' || c == u'\\')
            quoted += u'\\';
        quoted += c;
    }
    return u'"' + quoted + u'"';
}

// A string value of the file escapes its backslashes once more.
QString stringValue(const QString& text)
{
    // Example: the argument a$b comes here as "a\$b" and leaves as "a\\$b".
    QString escaped = text;
    return escaped.replace(u"\\"_s, u"\\\\"_s);
}
} // namespace

AutostartEntry::AutostartEntry(const QString& configHome, const QString& executable, const QStringList& arguments)
    : m_path(configHome + u"/autostart/quorix.desktop"_s)
    , m_executable(executable)
    , m_arguments(arguments)
{
}

QString AutostartEntry::configHomeFromEnvironment()
{
    const QString configHome = qEnvironmentVariable("XDG_CONFIG_HOME");
    return QDir::isAbsolutePath(configHome) ? configHome : QDir::homePath() + u"/.config"_s;
}

QString AutostartEntry::path() const
{
    return m_path;
}

bool AutostartEntry::exists() const
{
    return QFile::exists(m_path);
}

QString AutostartEntry::text() const
{
    QStringList exec{execArgument(m_executable)};
    for (const QString& argument : m_arguments)
        exec.append(execArgument(argument));
    // The command goes in with a single arg() call; a second one could take a %1 within a path for
    // its own place marker.
    return u"[Desktop Entry]\n"
           "Type=Application\n"
           "Name=Quorix\n"
           "Comment=Watch the public (WAN) address of this computer and report when it changes\n"
           "Comment[de]=Die \u00F6ffentliche (WAN-)Adresse dieses Rechners \u00FCberwachen und \u00C4nderungen melden\n"
           "Icon=quorix\n"
           "Exec=%1\n"
           "Terminal=false\n"_s.arg(stringValue(exec.join(u' ')));
}

bool AutostartEntry::write() const
{
    if (!QDir().mkpath(QFileInfo(m_path).absolutePath()))
        return false;
    QSaveFile file(m_path);
    if (!file.open(QIODevice::WriteOnly))
        return false;
    // A failed write needs no check here: QSaveFile remembers it, and commit() then returns false
    // and leaves an existing entry as it was.
    file.write(text().toUtf8());
    return file.commit();
}

bool AutostartEntry::remove() const
{
    // An entry that is already absent counts as removed.
    return !exists() || QFile::remove(m_path);
}
