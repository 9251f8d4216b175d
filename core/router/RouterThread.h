#pragma once

#include "core/router/RouterAddressQuestion.h"

#include <QObject>
#include <QString>

#include <memory>

class QThread;
class RouterWatch;
struct RouterMailbox;

// Owns the router's thread and what lives in it (RouterWatch), from the watcher's thread. Discovery
// and every question block that thread alone; its news and log lines arrive as queued signals.
class RouterThread : public QObject {
    Q_OBJECT

public:
    explicit RouterThread(QObject* parent = nullptr);
    // Ends the router's thread; a question that the library cannot cut short is left behind with it.
    ~RouterThread() override;

    // Ends the router's thread, waiting a moment for it. False when a discovery or question that
    // the library cannot cut short keeps it: the process must then leave without its clean-up.
    // A second call only reports.
    bool end();

    // At start and after a change of the machine's network: finds the router again.
    void discover();

    RouterAddressQuestion addressQuestion() const;

signals:
    void logEntry(const QString& text);
    // The router named a new WAN address: worth a cycle at once.
    void newsArrived();

private:
    QThread* m_thread = nullptr;
    RouterWatch* m_watch = nullptr;
    std::shared_ptr<RouterMailbox> m_mailbox;
    bool m_ended = false;  // once end() has run
};
