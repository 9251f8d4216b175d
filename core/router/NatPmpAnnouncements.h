#pragma once

#include <QObject>
#include <QString>

class QSocketNotifier;

// Listens for the public-address announcements that a NAT-PMP router sends to 224.0.0.1:5350
// when its WAN address changes. The port is shared (SO_REUSEADDR), so that several watchers of one
// machine can listen; only the named router's announcements count. Lives in the thread that made it.
class NatPmpAnnouncements : public QObject {
    Q_OBJECT

public:
    NatPmpAnnouncements(const QString& routerAddress, QObject* parent = nullptr);
    ~NatPmpAnnouncements() override;

    // False where the port could not be opened (RouterWatch then asks the router now and then).
    bool isListening() const;

signals:
    void announced(const QString& wanAddress);

private:
    void readAnnouncements();

    QString m_routerAddress;
    int m_socket = -1;
    QSocketNotifier* m_notifier = nullptr;
};
