/*
 * Carries each new address to the configured DNS records and turns the outcome of every exchange
 * into log lines, retries and remembered state. follow sets the address and calls attempt, which
 * runs exchange and passes its result to succeeded, retryLater or refuse; a retry timer enters at
 * attempt again. The records share one state file, which must be loaded before a record is built,
 * since the file decides whether that record starts out refused.
 */
#include "core/dns/DnsRecords.h"

#include "core/dns/HttpDnsUpdate.h"
#include "core/dns/Rfc2136Update.h"
#include "core/watch/DateTexts.h"

#include <QTimer>

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

namespace {
// Begins with a colon because log puts it straight after the record's name.
QString stoppedText(const QString& reason)
{
    return u": "_s + reason + u" – keine Updates mehr, bis die Einstellungen geändert sind."_s;
}
} // namespace

// m_state takes its folder from m_seams, as the parameter has been moved from by then, so m_seams
// must stay declared before m_state.
DnsRecords::DnsRecords(DnsRecordsSeams seams, const std::atomic<bool>* stop, QObject* parent)
    : QObject(parent)
    , m_seams(std::move(seams))
    , m_stop(stop)
    , m_state(m_seams.stateFolder)
{
}

void DnsRecords::follow(const QList<DnsRecordSettings>& records, int ipVersion, const QString& address)
{
    useRecords(records, ipVersion);
    for (Record& record : m_records) {
        if (*m_stop)
            return;
        // A retry still pending from the previous address would only repeat the attempt made
        // below. The back-off starts afresh too, but failing is kept, so a record that goes on
        // failing does not emit failed again.
        record.retry->stop();
        record.address = address;
        record.failures = 0;
        if (record.refused) {
            log(record, stoppedText(m_state.entry(record.key).refusal));
            continue;
        }
        attempt(record);
    }
}

// The records are made once, with what the state file remembers of them.
void DnsRecords::useRecords(const QList<DnsRecordSettings>& records, int ipVersion)
{
    if (!m_stateLoaded) {
        m_state.load();
        m_stateLoaded = true;
    }
    // Once records exist, later lists and IP versions are ignored; an empty list leaves the set
    // open for a later call.
    if (!m_records.isEmpty() || records.isEmpty())
        return;
    m_ipVersion = ipVersion;
    const QString family = QString::number(ipVersion);
    for (const DnsRecordSettings& settings : records) {
        Record record;
        record.settings = settings;
        // The family ends the key, as in "<hash>/6", so the same settings keep separate state for
        // IPv4 and IPv6; forgetOtherKeysOf relies on this ending.
        record.key = QString::fromLatin1(settingsKey(settings)) + u'/' + family;
        record.refused = !m_state.entry(record.key).refusal.isEmpty();
        record.retry = new QTimer(this);
        record.retry->setSingleShot(true);
        // The timer finds its record by key, because a pointer or reference into m_records could
        // dangle once append reallocates the list.
        const QString key = record.key;
        connect(record.retry, &QTimer::timeout, this, [this, key] {
            const auto it = std::find_if(m_records.begin(), m_records.end(),
                                         [&key](const Record& each) { return each.key == key; });
            if (it != m_records.end())
                attempt(*it);
        });
        try {
            m_state.forgetOtherKeysOf(settings.section, family, record.key);
        } catch (const std::exception& error) {
            emit logEntry(u"DNS: "_s + QString::fromUtf8(error.what()));
        }
        m_records.append(record);
    }
}

// One record's exchange under its own guard: whatever goes wrong in it is a failure of this
// record alone, which may pass.
void DnsRecords::attempt(Record& record)
{
    if (*m_stop)
        return;
    const bool overHttp = record.settings.protocol != DnsProtocol::Rfc2136;
    // A provider is asked nothing when its last accepted update already set this address: some ban
    // clients that send updates without a change.
    if (overHttp && m_state.entry(record.key).acceptedAddress == record.address) {
        log(record, u" zeigt schon auf %1."_s.arg(record.address));
        succeeded(record);
        return;
    }
    DnsUpdateResult result;
    try {
        result = exchange(record);
    } catch (const std::exception& error) {
        result = DnsUpdateResult{DnsUpdateResult::Kind::Retry, QString::fromUtf8(error.what())};
    }
    // The program is ending: what the stop cut short is no failure to report.
    if (*m_stop)
        return;
    // An RFC 2136 success is not stored, since the comparison above serves the HTTP protocols
    // alone. For those, the empty refusal written with the address replaces the whole entry.
    switch (result.kind) {
    case DnsUpdateResult::Kind::Updated:
        emit logEntry(u"DNS: %1 → %2"_s.arg(record.settings.name, record.address));
        if (overHttp)
            remember(record, record.address, QString());
        succeeded(record);
        return;
    case DnsUpdateResult::Kind::AlreadyHeld:
        log(record, u" zeigt schon auf %1."_s.arg(record.address));
        succeeded(record);
        return;
    case DnsUpdateResult::Kind::Retry:
        retryLater(record, result);
        return;
    case DnsUpdateResult::Kind::Refused:
        refuse(record, result.reason);
        return;
    }
}

DnsUpdateResult DnsRecords::exchange(const Record& record) const
{
    DnsExchangeContext context;
    // The time limit starts here, per record, so a slow record takes nothing from the next one's
    // time.
    context.deadline = QDeadlineTimer(m_seams.recordLimit);
    context.stop = m_stop;
    context.tlsAvailable = m_seams.tlsAvailable;
    context.caBundle = m_seams.caBundle;
    switch (record.settings.protocol) {
    case DnsProtocol::Rfc2136:
        return followRfc2136(record.settings, record.address, m_ipVersion, context);
    case DnsProtocol::Dyndns2:
        return updateDyndns2(record.settings, record.address, context);
    case DnsProtocol::Url:
        break;
    }
    return updateByUrl(record.settings, record.address, context);
}

void DnsRecords::succeeded(Record& record)
{
    record.failures = 0;
    record.failing = false;
}

// Doubles the first wait once for each earlier failure in the row. With a first wait of 1 minute
// the waits are 1, 2, 4, 8 and 16 minutes; the sixth would be 32 and is cut to 30.
void DnsRecords::retryLater(Record& record, const DnsUpdateResult& result)
{
    using namespace std::chrono;
    milliseconds wait = m_seams.firstRetryWait;
    for (int i = 0; i < record.failures && wait < kLongestRetryWait; ++i)
        wait *= 2;
    wait = std::min(wait, kLongestRetryWait);
    // A provider that names its own wait is given it.
    if (result.retryAfter > seconds{0})
        wait = std::max<milliseconds>(result.retryAfter, wait);
    ++record.failures;
    record.retry->start(wait);
    log(record, u": %1 – neuer Versuch um %2."_s.arg(result.reason, timeOfDay(m_seams.now().addMSecs(wait.count()))));
    // exchange returns the old flag while setting it, so failed goes out only on the change from
    // working to failing.
    if (!std::exchange(record.failing, true))
        emit failed(record.settings.name, result.reason);
}

// Starts no timer, so nothing tries the record again in this run, and follow passes over it from
// now on.
void DnsRecords::refuse(Record& record, const QString& reason)
{
    record.refused = true;
    // store replaces the whole entry, so the accepted address is read back and written again with
    // the refusal.
    remember(record, m_state.entry(record.key).acceptedAddress, reason);
    log(record, stoppedText(reason));
    if (!std::exchange(record.failing, true))
        emit failed(record.settings.name, reason);
}

void DnsRecords::remember(const Record& record, const QString& acceptedAddress, const QString& refusal)
{
    // A failed write is only logged: the outcome of the update stands, and the entry is already
    // held in memory for the rest of the run.
    try {
        m_state.store(record.key, DnsStateFile::Entry{record.settings.section, record.settings.name, acceptedAddress,
                                                      refusal});
    } catch (const std::exception& error) {
        emit logEntry(u"DNS: "_s + QString::fromUtf8(error.what()));
    }
}

void DnsRecords::log(const Record& record, const QString& text)
{
    emit logEntry(u"DNS: "_s + record.settings.name + text);
}
