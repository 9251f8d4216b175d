#include "core/history/HistoryFile.h"

#include "core/history/DailyLogImport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QVariant>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
// Times are seconds since the epoch, UTC; an empty toTime means the period or outage still lasts.
const QStringList kSchema{
    u"CREATE TABLE watchers (id INTEGER PRIMARY KEY, iniFile TEXT NOT NULL, family INTEGER NOT NULL,"
    " UNIQUE (iniFile, family))"_s,
    u"CREATE TABLE periods (id INTEGER PRIMARY KEY, watcher INTEGER NOT NULL REFERENCES watchers (id),"
    " address TEXT NOT NULL, fromTime INTEGER NOT NULL, toTime INTEGER, lastSeen INTEGER)"_s,
    u"CREATE TABLE outages (id INTEGER PRIMARY KEY, watcher INTEGER NOT NULL REFERENCES watchers (id),"
    " fromTime INTEGER NOT NULL, toTime INTEGER, lastFailed INTEGER NOT NULL)"_s,
    u"CREATE TABLE unwatched (id INTEGER PRIMARY KEY, watcher INTEGER NOT NULL REFERENCES watchers (id),"
    " fromTime INTEGER NOT NULL, toTime INTEGER NOT NULL)"_s,
    u"CREATE INDEX periodsOfWatcher ON periods (watcher, fromTime)"_s,
    u"CREATE INDEX outagesOfWatcher ON outages (watcher, fromTime)"_s,
    u"CREATE INDEX unwatchedOfWatcher ON unwatched (watcher, fromTime)"_s,
    u"PRAGMA user_version = 1"_s,
};

[[noreturn]] void fail(const QString& message)
{
    throw std::runtime_error(message.toStdString());
}
} // namespace

QString historyFilePath(const QString& folder)
{
    return folder.isEmpty() ? u"history.sqlite"_s : folder + u"/history.sqlite"_s;
}

HistoryFile::HistoryFile(const QString& folder, const HistoryWatcher& watcher, const QDateTime& now, const Log& log)
    : m_folder(folder)
    , m_path(historyFilePath(folder))
{
    if (!folder.isEmpty() && !QDir().mkpath(folder))
        fail(u"Der Ordner %1 l\u00E4sst sich nicht anlegen."_s.arg(folder));
    openConnection();
    if (damaged()) {
        setAside(now, log);
        openConnection();
    }
    prepare(watcher);
}

HistoryConnection& HistoryFile::connection()
{
    return *m_connection;
}

qint64 HistoryFile::watcherId() const
{
    return m_watcherId;
}

void HistoryFile::openConnection()
{
    m_connection = std::make_unique<HistoryConnection>(m_path);
}

// SQLite opens any file; what it holds shows with the first statement.
bool HistoryFile::damaged()
{
    try {
        QSqlQuery check = m_connection->run(u"PRAGMA quick_check"_s);
        return !check.next() || check.value(0).toString() != u"ok"_s;
    } catch (const HistoryStatementError& error) {
        if (error.sqliteCode() == kSqliteNotADatabase || error.sqliteCode() == kSqliteCorrupt)
            return true;
        throw;
    }
}

// The write-ahead log and its index go along with the file: left behind, they would be read into
// the new one.
void HistoryFile::setAside(const QDateTime& now, const Log& log)
{
    m_connection.reset();
    const QString aside = m_path + u".damaged-"_s + now.toLocalTime().toString(u"yyMMdd-HHmmss"_s);
    // rename() never replaces a file that is there already.
    if (!QFile::rename(m_path, aside))
        fail(u"%1 ist besch\u00E4digt und l\u00E4sst sich nicht als %2 beiseitelegen."_s.arg(m_path, aside));
    for (const QString& suffix : {u"-wal"_s, u"-shm"_s}) {
        if (QFile::exists(m_path + suffix) && !QFile::rename(m_path + suffix, aside + suffix))
            fail(u"%1 l\u00E4sst sich nicht als %2 beiseitelegen."_s.arg(m_path + suffix, aside + suffix));
    }
    log(u"Verlauf: %1 war besch\u00E4digt und liegt nun als %2 beiseite; ein neuer Verlauf beginnt."_s.arg(
        m_path, QFileInfo(aside).fileName()));
}

void HistoryFile::prepare(const HistoryWatcher& watcher)
{
    m_connection->run(u"PRAGMA journal_mode = WAL"_s);
    m_connection->run(u"PRAGMA synchronous = FULL"_s);

    // The write lock comes first: two watchers that share the file never both find it new.
    HistoryTransaction setUp(*m_connection);
    bool fresh = false;
    {
        QSqlQuery tables = setUp.run(u"SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = 'periods'"_s);
        fresh = tables.next() && tables.value(0).toInt() == 0;
    }
    if (fresh) {
        for (const QString& statement : kSchema)
            setUp.run(statement);
    }
    const QVariantList identity{watcher.iniFile, watcher.family};
    setUp.run(u"INSERT OR IGNORE INTO watchers (iniFile, family) VALUES (?, ?)"_s, identity);
    {
        QSqlQuery id = setUp.run(u"SELECT id FROM watchers WHERE iniFile = ? AND family = ?"_s, identity);
        if (!id.next())
            fail(u"%1: kein Eintrag f\u00FCr %2"_s.arg(m_path, watcher.iniFile));
        m_watcherId = id.value(0).toLongLong();
    }
    if (fresh) {
        for (const ImportedPeriod& period : importDailyLogs(m_folder, watcher.family)) {
            setUp.insert(u"INSERT INTO periods (watcher, address, fromTime, toTime) VALUES (?, ?, ?, ?)"_s,
                         {m_watcherId, period.address, period.from.toSecsSinceEpoch(),
                          period.to.isValid() ? QVariant(period.to.toSecsSinceEpoch()) : QVariant()});
        }
    }
    setUp.commit();
}

HistoryTransaction::HistoryTransaction(HistoryConnection& connection)
    : m_connection(connection)
{
}

HistoryTransaction::~HistoryTransaction()
{
    if (!m_begun)
        return;
    try {
        m_connection.run(u"ROLLBACK"_s);
    } catch (const std::exception&) {
        // A failed write ends the connection anyway; the file keeps its last whole transaction.
    }
}

QSqlQuery HistoryTransaction::run(const QString& statement, const QVariantList& values)
{
    begin();
    return m_connection.run(statement, values);
}

qint64 HistoryTransaction::insert(const QString& statement, const QVariantList& values)
{
    return run(statement, values).lastInsertId().toLongLong();
}

bool HistoryTransaction::begun() const
{
    return m_begun;
}

void HistoryTransaction::commit()
{
    if (!m_begun)
        return;
    m_connection.run(u"COMMIT"_s);
    m_begun = false;
}

// IMMEDIATE takes the write lock at once, so the transaction never fails half-way for a reader
// that turned writer beside it.
void HistoryTransaction::begin()
{
    if (m_begun)
        return;
    m_connection.run(u"BEGIN IMMEDIATE"_s);
    m_begun = true;
}
