#pragma once

#include <QString>
#include <QStringList>

// The user's autostart entry for this watcher, $XDG_CONFIG_HOME/autostart/quorix.desktop
// (~/.config/autostart/ when the variable is unset, empty or relative): the desktop starts
// Exec=<executable> --tray, with the --config of this start, when the user logs in.
class AutostartEntry {
public:
    // arguments: what follows the executable, each one as it stands (no quoting).
    AutostartEntry(const QString& configHome, const QString& executable, const QStringList& arguments);

    // The folder of XDG_CONFIG_HOME, as the desktop reads it.
    static QString configHomeFromEnvironment();

    QString path() const;
    bool exists() const;
    // Both return false when the file could not be written or removed.
    bool write() const;
    bool remove() const;

    // The desktop entry's text.
    QString text() const;

private:
    QString m_path;
    QString m_executable;
    QStringList m_arguments;
};
