#pragma once

#include "core/dns/DnsRecordSettings.h"
#include "core/dns/DnsStateFile.h"
#include "core/dns/DnsUpdateResult.h"

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <chrono>
#include <functional>
#include <optional>

class QTimer;

// What the DNS records take from their surroundings; tests shorten the waits.
struct DnsRecordsSeams {
    QString stateFolder;  // beside the daily logs; empty: the working directory
    bool tlsAvailable = true;
    QString caBundle;  // empty: the system's trusted certificates
    std::function<QDateTime()> now = [] { return QDateTime::currentDateTime(); };
    // How long one record's whole exchange may take, and the first wait before a failed update is
    // tried again (doubled after each further failure, up to kLongestRetryWait).
    std::chrono::milliseconds recordLimit{10000};
    std::chrono::milliseconds firstRetryWait{60000};
};

// The records of the [DNS…] sections, which follow the address that change handling hands on.
// Lives in the query cycle's thread: each update blocks it, one record after the other, each
// within its own time limit and under its own guard, so a record that fails holds up neither the
// others nor a channel before it.
//
// Before it sends an update it compares: an RFC 2136 record is asked of its server, a record of
// the HTTP protocols is compared with the last update its provider accepted. A failure that may
// pass is tried again on a timer of its own, independent of the query interval; a refusal stops
// that record's updates until its settings change, across starts.
class DnsRecords : public QObject {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kLongestRetryWait{30 * 60 * 1000};

    // stop: set by another thread at the end of the program; no exchange begins after it, and one
    // that runs ends at once. Must outlive this object.
    DnsRecords(DnsRecordsSeams seams, const std::atomic<bool>* stop, QObject* parent = nullptr);

    // Has every record hold this address: the leading address of the answer that went out, in the
    // watched family (A for 4, AAAA for 6). The settings stay the same for a run of the program.
    void follow(const QList<DnsRecordSettings>& records, int ipVersion, const QString& address);

signals:
    void logEntry(const QString& text);
    // A record has begun to fail, by a failure that may pass or by a refusal: once, not for every
    // retry; success ends the failure.
    void failed(const QString& name, const QString& reason);

private:
    struct Record {
        DnsRecordSettings settings;
        QString key;      // of the settings and the family, in the state file
        QString address;  // the address it is to hold
        int failures = 0;  // in a row, for the retry's wait
        bool failing = false;
        bool refused = false;
        QTimer* retry = nullptr;
    };

    void useRecords(const QList<DnsRecordSettings>& records, int ipVersion);
    void attempt(Record& record);
    DnsUpdateResult exchange(const Record& record) const;
    void succeeded(Record& record);
    void retryLater(Record& record, const DnsUpdateResult& result);
    void refuse(Record& record, const QString& reason);
    void remember(const Record& record, const QString& acceptedAddress, const QString& refusal);
    // "DNS: ", the record's name, and what follows it.
    void log(const Record& record, const QString& text);

    DnsRecordsSeams m_seams;
    const std::atomic<bool>* m_stop;
    DnsStateFile m_state;
    bool m_stateLoaded = false;
    int m_ipVersion = 4;
    QList<Record> m_records;
};
