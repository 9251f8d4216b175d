#include "DatabaseConnection.h"

#include "PasswordMask.h"

#include <QFile>
#include <QSqlDatabase>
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
    if (protocol == u"sqlite-3"_s)
        return Backend{Family::Sqlite, u"QSQLITE"_s, {}};
    if (protocol == u"MariaDB-10"_s || protocol == u"mysql-5"_s)
        return Backend{Family::MySql, u"QMARIADB"_s, {}};
    if (protocol == u"postgresql-9"_s)
        return Backend{Family::Postgres, u"QPSQL"_s, {}};
    if (protocol == u"FreeTDS_MsSQL>=2005"_s)
        return Backend{Family::Tds, u"QODBC"_s, u"7.2"_s};  // the protocol of SQL Server 2005, spoken by all later ones
    if (protocol == u"sybase"_s)
        return Backend{Family::Tds, u"QODBC"_s, u"5.0"_s};
    if (protocol == u"firebird"_s || protocol == u"interbase"_s)
        return Backend{Family::InterBase, u"QIBASE"_s, {}};
    return std::nullopt;
}

// Where Debian's tdsodbc package puts the FreeTDS ODBC driver: the multiarch directory of the
// architecture this program is built for (x86_64-linux-gnu, aarch64-linux-gnu,
// arm-linux-gnueabihf, ...). Naming the file spares the user an odbcinst.ini entry;
// LibraryLocation names another one.
const QString kFreeTdsDriver = u"/usr/lib/" QUORIX_LIBRARY_ARCHITECTURE "/odbc/libtdsodbc.so"_s;

// Server connects are bounded so that a silent host cannot block the window for good.
constexpr int kConnectTimeoutSeconds = 10;

// The waits of one session, derived from the writer's time limit. A lock wait ends a little
// before the limit so that the engine's own "lock wait" message reaches the log rather than the
// statement limit's or the client's; where the client bounds its socket reads as well, the
// engine's statement limit ends before that.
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
        db.setConnectOptions(u"QSQLITE_BUSY_TIMEOUT="_s + milliseconds(limits.whole));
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
    // QIBASE: UTF8). Qt 6.4's QIBASE has no time-out option of any kind.
    if (backend.family == Family::MySql) {
        // Found rows, not changed rows: an UPDATE that matches its row counts 1, as on the other
        // engines. The socket time-outs end the wait for a server that stops answering, and for a
        // MySQL statement that runs long, which MySQL itself does not limit.
        db.setConnectOptions(u"CLIENT_FOUND_ROWS;MYSQL_OPT_CONNECT_TIMEOUT="_s + connectTimeout
                             + u";MYSQL_OPT_READ_TIMEOUT="_s + secondsUp(limits.whole)
                             + u";MYSQL_OPT_WRITE_TIMEOUT="_s + secondsUp(limits.whole));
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
        return {u"SET statement_timeout = "_s + milliseconds(limits.whole),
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

} // namespace

DatabaseConnection::DatabaseConnection() = default;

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
    bool opened = false;
    QString error;
    {
        const SessionLimits limits(timeLimit);
        QSqlDatabase db = QSqlDatabase::addDatabase(backend->driver, name);
        configure(db, *this, *backend, limits);
        opened = db.open();
        if (opened)
            applySessionLimits(db, backend->family, limits);
        else
            error = db.lastError().text();
    }  // Qt removes a connection cleanly only once no handle to it is left.
    if (!opened) {
        QSqlDatabase::removeDatabase(name);
        if (error.trimmed().isEmpty())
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
    QSqlDatabase::database(m_connectionName, false).close();
    QSqlDatabase::removeDatabase(m_connectionName);
    m_connectionName.clear();
}

int DatabaseConnection::execute(const QString& statement)
{
    if (!isConnected())
        throw std::runtime_error("The database connection is not open");
    QSqlQuery query(QSqlDatabase::database(m_connectionName, false));
    if (!query.exec(statement))
        throw std::runtime_error(maskPassword(query.lastError().text(), password).toStdString());
    return query.numRowsAffected();
}
