#include "DatabaseConnection.h"

#include "DatabaseProtocols.h"
#include "EngineCancel.h"
#include "OperationWatch.h"
#include "PasswordMask.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>

#include <algorithm>
#include <optional>
#include <stdexcept>

#include <dlfcn.h>

using namespace Qt::StringLiterals;

namespace {

enum class Family {
    Sqlite,
    MySql,
    Postgres,
    Tds,       // SQL Server and Sybase through the FreeTDS ODBC driver
    InterBase,
};

struct Backend {
    Family family;
    QString driver;      // Qt SQL driver name
    QString tdsVersion;  // FreeTDS protocol version, Family::Tds only
};

// ado, asa and oracle have no driver on Linux; they fail like any name the layer does not know.
std::optional<Backend> backendFor(const QString& protocol)
{
    if (protocol == DatabaseProtocol::Sqlite)
        return Backend{Family::Sqlite, u"QSQLITE"_s, {}};
    if (protocol == DatabaseProtocol::MariaDb || protocol == DatabaseProtocol::MySql)
        return Backend{Family::MySql, u"QMARIADB"_s, {}};
    if (protocol == DatabaseProtocol::Postgres)
        return Backend{Family::Postgres, u"QPSQL"_s, {}};
    if (protocol == DatabaseProtocol::SqlServer)
        return Backend{Family::Tds, u"QODBC"_s, u"7.2"_s};  // the protocol of SQL Server 2005, spoken by all later ones
    if (protocol == DatabaseProtocol::Sybase)
        return Backend{Family::Tds, u"QODBC"_s, u"5.0"_s};
    if (protocol == DatabaseProtocol::Firebird || protocol == DatabaseProtocol::InterBase)
        return Backend{Family::InterBase, u"QIBASE"_s, {}};
    return std::nullopt;
}

// Where Debian's tdsodbc package puts the FreeTDS ODBC driver: the multiarch directory of the
// architecture this program is built for (x86_64-linux-gnu, aarch64-linux-gnu,
// arm-linux-gnueabihf, ...). Naming the file spares the user an odbcinst.ini entry;
// LibraryLocation names another one.
const QString kFreeTdsDriver = u"/usr/lib/" QUORIX_LIBRARY_ARCHITECTURE "/odbc/libtdsodbc.so"_s;

// Server connects are bounded so that a silent host cannot hold the query cycle for good.
constexpr int kConnectTimeoutSeconds = 10;

// The waits of one session, derived from the writer's time limit. At the whole limit the writer
// gives a step up itself, through the engine's cancel call. The engines' own limits end a little
// before that, so that their message reaches the log rather than the writer's: a lock wait first,
// then the engine's statement limit.
struct SessionLimits {
    std::chrono::milliseconds whole;
    std::chrono::milliseconds lockWait;
    std::chrono::milliseconds statement;  // between the lock wait and the whole limit

    explicit SessionLimits(std::chrono::milliseconds limit)
        : whole(std::max(limit, std::chrono::milliseconds(1000)))
        , lockWait(whole - std::min(std::chrono::milliseconds(1000), whole / 2))
        , statement((lockWait + whole) / 2)
    {
    }
};

// Whole seconds, rounded up: a limit in seconds never ends before the one asked for.
QString secondsUp(std::chrono::milliseconds duration)
{
    return QString::number(std::chrono::ceil<std::chrono::seconds>(duration).count());
}

// Whole seconds, rounded down so that the limit ends before the next one up, but at least one:
// the engines read 0 as "no wait" or "no limit".
QString secondsDown(std::chrono::milliseconds duration)
{
    return QString::number(std::max<qint64>(1, std::chrono::floor<std::chrono::seconds>(duration).count()));
}

QString milliseconds(std::chrono::milliseconds duration)
{
    return QString::number(duration.count());
}

// A value of an ODBC connection string: braces keep ';', '{', '}' and outer blanks literal.
QString odbcValue(const QString& value)
{
    const bool plain = !value.contains(u';') && !value.contains(u'{') && !value.contains(u'}')
                    && value.trimmed() == value;
    if (plain)
        return value;
    return u'{' + QString(value).replace(u"}"_s, u"}}"_s) + u'}';
}

QString freeTdsConnectionString(const DbConnectionSettings& settings, const QString& tdsVersion,
                                const SessionLimits& limits)
{
    const QString driver = settings.libraryLocation.isEmpty() ? kFreeTdsDriver : settings.libraryLocation;
    QStringList items{u"DRIVER="_s + odbcValue(driver), u"SERVER="_s + odbcValue(settings.hostName)};
    if (settings.port > 0)
        items << u"PORT="_s + QString::number(settings.port);
    items << u"DATABASE="_s + odbcValue(settings.database)
          << u"UID="_s + odbcValue(settings.user)
          << u"PWD="_s + odbcValue(settings.password)
          << u"TDS_Version="_s + tdsVersion
          << u"ClientCharset=UTF-8"_s
          // FreeTDS's query time-out: every statement of the connection is cancelled after it.
          << u"Timeout="_s + secondsUp(limits.whole);
    return items.join(u';');
}

void configure(QSqlDatabase& db, const DbConnectionSettings& settings, const Backend& backend,
               const SessionLimits& limits)
{
    const QString connectTimeout = QString::number(kConnectTimeoutSeconds);
    if (backend.family == Family::Sqlite) {
        db.setDatabaseName(settings.database);
        // A file locked by another connection is retried until then, then the statement fails.
        // Once open, a busy handler of the same length that a cancel also ends takes its place.
        db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT="_s + milliseconds(limits.lockWait));
        return;
    }
    if (backend.family == Family::Tds) {
        // User and password go into the string here: Qt would append them without escaping.
        db.setDatabaseName(freeTdsConnectionString(settings, backend.tdsVersion, limits));
        // The driver manager takes the login time-out, FreeTDS the connection time-out for its connect.
        db.setConnectOptions(u"SQL_ATTR_LOGIN_TIMEOUT="_s + connectTimeout + u";SQL_ATTR_CONNECTION_TIMEOUT="_s
                             + connectTimeout);
        return;
    }
    db.setHostName(settings.hostName);
    db.setPort(settings.port > 0 ? settings.port : -1);  // port 0: the driver's default
    db.setDatabaseName(settings.database);
    db.setUserName(settings.user);
    db.setPassword(settings.password);
    // The drivers switch the client character set to UTF-8 themselves (QPSQL, QMARIADB: utf8mb4,
    // QIBASE: UTF8). Qt 6.4's QIBASE has no time-out option of any kind: only the writer's own
    // limit bounds a Firebird statement.
    if (backend.family == Family::MySql) {
        // Found rows, not changed rows: an UPDATE that matches its row counts 1, as on the other
        // engines. The socket time-outs are the backstop where the client library has no
        // mariadb_cancel: a server that stops answering, a MySQL statement that runs long (MySQL
        // itself does not limit it). They end just after the whole limit, so that the writer's own
        // cancel comes first where it can.
        const QString socketTimeout = secondsUp(limits.whole + std::chrono::seconds(1));
        db.setConnectOptions(u"CLIENT_FOUND_ROWS;MYSQL_OPT_CONNECT_TIMEOUT="_s + connectTimeout
                             + u";MYSQL_OPT_READ_TIMEOUT="_s + socketTimeout + u";MYSQL_OPT_WRITE_TIMEOUT="_s
                             + socketTimeout);
    } else if (backend.family == Family::Postgres) {
        db.setConnectOptions(u"connect_timeout="_s + connectTimeout);
    }
}

// Session settings that bound the waits of the statement on the server, each sent on its own:
// a server that does not know one of them (MySQL has no statement time limit for an UPDATE)
// keeps the others.
QStringList sessionLimitStatements(Family family, const SessionLimits& limits)
{
    if (family == Family::Postgres)
        return {u"SET statement_timeout = "_s + milliseconds(limits.statement),
                u"SET lock_timeout = "_s + milliseconds(limits.lockWait)};
    if (family == Family::MySql)
        return {u"SET SESSION lock_wait_timeout = "_s + secondsDown(limits.lockWait),          // table and metadata locks
                u"SET SESSION innodb_lock_wait_timeout = "_s + secondsDown(limits.lockWait),   // row locks
                u"SET SESSION max_statement_time = "_s + QString::number(limits.statement.count() / 1000.0)};  // MariaDB
    return {};
}

// What a setting cannot set is left to the bounds that remain; it never costs the change its
// statement, and a broken connection shows in the statement's own error.
void applySessionLimits(const QSqlDatabase& db, Family family, const SessionLimits& limits)
{
    QSqlQuery query(db);
    for (const QString& statement : sessionLimitStatements(family, limits))
        query.exec(statement);
}

// Loaded with global symbols before the driver connects, so that the driver binds to this client
// library instead of looking up its default one. It stays loaded for the life of the process: the
// driver's code refers to it.
void loadClientLibrary(const QString& location)
{
    if (dlopen(QFile::encodeName(location).constData(), RTLD_NOW | RTLD_GLOBAL) == nullptr)
        throw std::runtime_error(dlerror());
}

QString nextConnectionName()
{
    static quint64 counter = 0;
    return u"quorix-db-"_s + QString::number(++counter);
}

QString givenUpMessage(OperationWatch::Outcome why, bool opening, std::chrono::milliseconds limit)
{
    const QString seconds = QString::number(static_cast<double>(limit.count()) / 1000.0);
    if (why == OperationWatch::Outcome::Cancelled)
        return opening ? u"Opening the database connection was cancelled"_s : u"The statement was cancelled"_s;
    return opening ? u"The database connection did not open within "_s + seconds + u" s and was given up"_s
                   : u"The statement did not end within "_s + seconds + u" s and was given up"_s;
}

} // namespace

DatabaseConnection::DatabaseConnection()
    : m_watch(std::make_unique<OperationWatch>())
{
}

DatabaseConnection::~DatabaseConnection()
{
    disconnect();
}

bool DatabaseConnection::isConnected() const
{
    return !m_connectionName.isEmpty();
}

void DatabaseConnection::connect(const std::function<void()>& afterConnect)
{
    if (isConnected())
        return;
    const std::optional<Backend> backend = backendFor(protocol);
    if (!backend)
        throw std::runtime_error((u"Protocol \""_s + protocol + u"\" is not supported on this system"_s).toStdString());
    if (!QSqlDatabase::isDriverAvailable(backend->driver))
        throw std::runtime_error((u"Protocol \""_s + protocol + u"\" needs the Qt SQL driver "_s + backend->driver
                                  + u", which is not installed"_s).toStdString());
    if (backend->family != Family::Tds && !libraryLocation.isEmpty())
        loadClientLibrary(libraryLocation);

    const QString name = nextConnectionName();
    const SessionLimits limits(timeLimit);
    bool opened = false;
    QString error;
    if (m_watch->begin(limits.whole)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(backend->driver, name);
        configure(db, *this, *backend, limits);
        opened = db.open();
        if (opened) {
            m_watch->setEngine(EngineCancel::forDriver(*db.driver(), limits.lockWait));
            applySessionLimits(db, backend->family, limits);
        } else {
            error = db.lastError().text();
        }
    }  // Qt removes a connection cleanly only once no handle to it is left.
    const OperationWatch::Outcome outcome = m_watch->end();
    if (!opened || outcome != OperationWatch::Outcome::Ended) {
        m_watch->clearEngine();
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
        if (outcome != OperationWatch::Outcome::Ended)
            error = givenUpMessage(outcome, true, limits.whole);
        else if (error.trimmed().isEmpty())
            error = u"The database connection could not be opened"_s;
        throw std::runtime_error(maskPassword(error, password).toStdString());
    }
    m_connectionName = name;
    if (afterConnect)
        afterConnect();
}

void DatabaseConnection::disconnect()
{
    if (!isConnected())
        return;
    m_watch->clearEngine();
    QSqlDatabase::database(m_connectionName, false).close();
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
}

int DatabaseConnection::execute(const QString& statement)
{
    if (!isConnected())
        throw std::runtime_error("The database connection is not open");
    const SessionLimits limits(timeLimit);
    bool done = false;
    int rows = -1;
    QString error;
    OperationWatch::Outcome outcome;
    {
        QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
        if (m_watch->begin(limits.whole)) {
            done = query.exec(statement);
            if (done)
                rows = query.numRowsAffected();
            else
                error = query.lastError().text();
        }
        outcome = m_watch->end();
    }  // Firebird ends the statement's transaction here, after a cancel as well.
    if (outcome != OperationWatch::Outcome::Ended) {
        // A cancel may still be on its way to the server or have broken the connection.
        disconnect();
        if (!done)
            error = givenUpMessage(outcome, false, limits.whole);
    }
    if (!done)
        throw std::runtime_error(maskPassword(error, password).toStdString());
    return rows;
}

void DatabaseConnection::cancel()
{
    m_watch->cancel();
}

void DatabaseConnection::cancelAll()
{
    m_watch->cancelAll();
}
