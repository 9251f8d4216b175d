#pragma once

#include <QLockFile>
#include <QObject>
#include <QString>

#include <memory>

// One watcher per INI file: a second start on the same file (the autostart entry and the menu
// entry, say) would make every channel act twice. The first start holds a lock named after the
// file's path and listens on a local socket of the same name; a later one only asks it to show
// its window. Watchers of other INI files are not affected. A plain Unix socket does it: Qt's local
// sockets would load Qt Network and its libraries into every start.
class SingleWatcher : public QObject {
    Q_OBJECT

public:
    // The watcher for this INI file, or none when another process holds it; that one has then been
    // asked to show its window.
    static std::unique_ptr<SingleWatcher> claim(const QString& iniFile);
    ~SingleWatcher() override;

signals:
    // A later start on the same INI file asks for the window.
    void showRequested();

private:
    explicit SingleWatcher(const QString& lockPath);
    void listen(const QString& socketPath);
    void acceptRequests();

    QLockFile m_lock;
    int m_socket = -1;
};
