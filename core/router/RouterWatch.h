#pragma once

#include "core/router/RouterQuestions.h"

#include <QObject>
#include <QString>

#include <optional>

class NatPmpAnnouncements;
class QTimer;

// The router as Quorix knows it, in the router's own thread: finds it, remembers it, listens for
// its NAT-PMP announcements, asks it for its WAN address every 30 s where those are not heard, and
// says when that address is new. Every question blocks this thread, never the GUI thread or the cycle's.
class RouterWatch : public QObject {
    Q_OBJECT

public:
    explicit RouterWatch(QObject* parent = nullptr);

    // Asks the remembered router first; where it does not answer, discovers one. Ends with one
    // event-log line when the router found is not the one last named; no router, no line.
    void discover();

    // The WAN address the router names now, where it is public; nothing otherwise.
    std::optional<QString> askPublicAddress();

signals:
    void logEntry(const QString& text);
    // The router names a WAN address other than the last one, or one again after none.
    void newsArrived();

private:
    void listenTo(const Router& router);
    void poll();
    void takeAnswer(const std::optional<QString>& wanAddress, bool news);

    std::optional<Router> m_router;
    QString m_namedRouter;          // the router of the last discovery line: lanAddress and way
    QString m_lastWanAddress;       // empty while the router names none
    bool m_notPublicNamed = false;  // the line for a WAN address that is not public comes once
    NatPmpAnnouncements* m_announcements = nullptr;
    QTimer* m_poll = nullptr;
};
