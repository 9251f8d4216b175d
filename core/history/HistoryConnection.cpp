/*
 * Opens a SQLite file through Qt SQL and runs single statements on it, turning driver failures
 * into exceptions. The constructor registers a connection under a fresh name, sets its mode and
 * opens it; the destructor takes the same registration away again. Between the two, run()
 * prepares, binds and executes, and hands back a query whose rows the caller steps through.
 */
#include "core/history/HistoryConnection.h"

#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QUrl>

#include <atomic>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {
// Qt keeps connections in one process-wide table by name, and adding a name twice replaces the
// first. Atomic, so that threads opening files at once still draw different numbers.
std::atomic<int> connectionCount = 0;

QString reason(const QSqlError& error)
{
    return error.text().trimmed();
}
} // namespace

HistoryStatementError::HistoryStatementError(const QString& message, int sqliteCode)
    : std::runtime_error(message.toStdString())
    , m_sqliteCode(sqliteCode)
{
}

int HistoryStatementError::sqliteCode() const
{
    return m_sqliteCode;
}

HistoryConnection::HistoryConnection(const QString& path, Access access)
    : m_path(path)
    , m_name(u"quorix-history-%1"_s.arg(++connectionCount))
{
    if (!QSqlDatabase::isDriverAvailable(u"QSQLITE"_s))
        throw std::runtime_error("Der SQLite-Treiber von Qt fehlt (Paket libqt6sql6-sqlite).");
    m_database = QSqlDatabase::addDatabase(u"QSQLITE"_s, m_name);
    if (access == Access::ReadOnly) {
        QUrl uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath());
        uri.setQuery(QFile::exists(path + u"-wal"_s) ? u"mode=ro"_s : u"mode=ro&immutable=1"_s);
        // With the URI option SQLite parses the "file:" name and its mode; without it the whole
        // text would be a plain file name.
        m_database.setConnectOptions(u"QSQLITE_OPEN_READONLY;QSQLITE_OPEN_URI"_s);
        m_database.setDatabaseName(uri.toString(QUrl::FullyEncoded));
    } else {
        m_database.setDatabaseName(path);
    }
    if (!m_database.open()) {
        const QString message = u"%1 l\u00E4sst sich nicht \u00F6ffnen: %2"_s.arg(path, reason(m_database.lastError()));
        // A constructor that throws gets no destructor call, so the registration is undone here.
        // The message is built first, since it needs the handle's last error.
        m_database = QSqlDatabase();
        QSqlDatabase::removeDatabase(m_name);
        throw std::runtime_error(message.toStdString());
    }
}

HistoryConnection::~HistoryConnection()
{
    m_database.close();
    // The member has to let go of the connection before its name is removed; otherwise Qt warns
    // that it is still in use.
    m_database = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

QSqlQuery HistoryConnection::run(const QString& statement, const QVariantList& values)
{
    QSqlQuery query(m_database);
    // Rows are read once, front to back: a query that may go back keeps every row it has read.
    query.setForwardOnly(true);
    bool done = false;
    if (values.isEmpty()) {
        done = query.exec(statement);
    } else if (query.prepare(statement)) {
        for (const QVariant& value : values)
            query.addBindValue(value);
        done = query.exec();
    }
    if (!done) {
        // Example: 2067, a violated UNIQUE constraint, is 0x813 and leaves 0x13 = 19, the general
        // constraint code. An empty code converts to 0.
        const QSqlError error = query.lastError();
        // SQLite's extended result codes keep the primary one in their low byte.
        throw HistoryStatementError(u"Fehler in %1: %2"_s.arg(m_path, reason(error)),
                                    error.nativeErrorCode().toInt() & 0xff);
    }
    return query;
}
