#include "CycleWait.h"
#include "EventLogEntries.h"
#include "EchoPage.h"
#include "FirebirdServer.h"
#include "MariaDbServer.h"
#include "PostgresServer.h"

#include "core/watch/QueryCycle.h"
#include "gui/fMain.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <chrono>
#include <memory>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kSqlite = u"sqlite-3"_s;
const QString kPostgres = u"postgresql-9"_s;
const QString kMariaDb = u"MariaDB-10"_s;
const QString kFirebird = u"firebird"_s;
// What the writer says when it gives a statement up itself, on an engine that has no limit of its own.
const QString kGivenUp = u"did not end within"_s;
const QString kHolder = u"holder"_s;

// Short enough for a fast suite, long enough that a lock wait is plainly a wait.
constexpr std::chrono::milliseconds kTimeLimit = 2s;
// Far below the test's own time-out: a writer that waited for the other session would be later.
constexpr qint64 kGuardMs = 15000;
// The servers end the other session after this much idle time, so that a writer without a bound
// fails this test instead of hanging it.
const QString kHolderIdleSeconds = u"20"_s;

} // namespace

// The real window against a database whose row, table or file another session holds: the
// change's statement runs out of time within the limit, the writer logs one line, the change's
// daily log line still comes, and the next change writes once the other session lets go.
class TestDatabaseTimeLimit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void heldDatabaseEndsWithinTheLimit_data();
    void heldDatabaseEndsWithinTheLimit();
    void longStatementEndsWithinTheLimit();

private:
    const LocalDatabaseServer& server(const QString& protocol) const;
    bool openHolder(const QString& protocol, QString* error);
    bool exec(const QString& statement);
    QString storedAddress();
    void writeIni(const QString& protocol, const QString& execSql = {});
    void showWindow();

    PostgresServer m_postgres;
    MariaDbServer m_mariaDb;
    FirebirdServer m_firebird;
    QTemporaryDir m_dir;
    EchoPage m_echo;
    std::unique_ptr<TfrmMain> m_window;
    int m_clockSeconds = 0;
};

void TestDatabaseTimeLimit::initTestCase()
{
    QVERIFY2(m_dir.isValid(), qPrintable(m_dir.errorString()));
    QVERIFY(QDir::setCurrent(m_dir.path()));  // the daily log file goes here
    QString error;
    if (!m_postgres.start(&error))
        QFAIL(qPrintable(u"PostgreSQL test server: "_s + error));
    if (!m_mariaDb.start(&error))
        QFAIL(qPrintable(u"MariaDB test server: "_s + error));
    if (!m_firebird.start(&error))
        QFAIL(qPrintable(u"Firebird test server: "_s + error));
}

void TestDatabaseTimeLimit::cleanup()
{
    m_window.reset();
    QSqlDatabase::database(kHolder, false).close();
    QSqlDatabase::removeDatabase(kHolder);
    for (const QString& log : QDir().entryList({u"*_Log.txt"_s}))
        QFile::remove(log);
}

void TestDatabaseTimeLimit::heldDatabaseEndsWithinTheLimit_data()
{
    QTest::addColumn<QString>("protocol");
    QTest::addColumn<QStringList>("hold");
    QTest::addColumn<QString>("release");
    QTest::addColumn<QString>("engineMessage");

    const QString rowLock = u"SELECT ip FROM wan WHERE id = 1 FOR UPDATE"_s;
    const QString postgresIdle = u"SET idle_in_transaction_session_timeout = '%1s'"_s.arg(kHolderIdleSeconds);
    const QString mariaDbIdle = u"SET SESSION wait_timeout = "_s + kHolderIdleSeconds;
    QTest::newRow("postgresql-9, row of an open transaction")
        << kPostgres << QStringList{postgresIdle, u"BEGIN"_s, rowLock} << u"ROLLBACK"_s
        << u"canceling statement due to lock timeout"_s;
    QTest::newRow("MariaDB-10, LOCK TABLES WRITE") << kMariaDb << QStringList{mariaDbIdle, u"LOCK TABLES wan WRITE"_s}
                                                   << u"UNLOCK TABLES"_s << u"Lock wait timeout exceeded"_s;
    QTest::newRow("MariaDB-10, row of an open transaction")
        << kMariaDb << QStringList{mariaDbIdle, u"BEGIN"_s, rowLock} << u"ROLLBACK"_s << u"Lock wait timeout exceeded"_s;
    QTest::newRow("firebird, row of an open transaction")
        << kFirebird << QStringList{u"BEGIN"_s, u"UPDATE wan SET ip = ip WHERE id = 1"_s} << u"ROLLBACK"_s << kGivenUp;
    QTest::newRow("sqlite-3, write transaction of another connection")
        << kSqlite << QStringList{u"BEGIN EXCLUSIVE"_s} << u"ROLLBACK"_s << u"database is locked"_s;
}

void TestDatabaseTimeLimit::heldDatabaseEndsWithinTheLimit()
{
    QFETCH(QString, protocol);
    QFETCH(QStringList, hold);
    QFETCH(QString, release);
    QFETCH(QString, engineMessage);

    QString error;
    QVERIFY2(openHolder(protocol, &error), qPrintable(error));
    // Firebird has neither DROP TABLE IF EXISTS nor a text type.
    const QStringList table = protocol == kFirebird
        ? QStringList{u"RECREATE TABLE wan (id integer PRIMARY KEY, ip varchar(1000))"_s}
        : QStringList{u"DROP TABLE IF EXISTS wan"_s, u"CREATE TABLE wan (id integer PRIMARY KEY, ip text)"_s};
    for (const QString& statement : table + QStringList{u"INSERT INTO wan (id, ip) VALUES (1, 'old')"_s})
        QVERIFY(exec(statement));
    for (const QString& statement : hold)
        QVERIFY(exec(statement));

    writeIni(protocol);
    showWindow();
    if (QTest::currentTestFailed())
        return;

    const QStringList log = eventLogEntries(*m_window);
    const qsizetype change = log.indexOf(u"5-3-26 09:07:03: 203.0.113.7"_s);
    QVERIFY2(change >= 0, qPrintable(log.join(u'|')));
    const QStringList afterChange = log.mid(change + 1);
    QCOMPARE(afterChange.size(), 1);
    QVERIFY2(afterChange.at(0).startsWith(u"DB: "_s) && afterChange.at(0).contains(engineMessage),
             qPrintable(afterChange.at(0)));
    QFile daily(u"260305_Log.txt"_s);
    QVERIFY(daily.open(QIODevice::ReadOnly));
    QCOMPARE(daily.readAll(), QByteArray("5-3-26 09:07:03: 203.0.113.7\n"));
    QCOMPARE(storedAddress(), u"old"_s);

    // The other session lets go; the next change writes and logs nothing but itself.
    QVERIFY(exec(release));
    m_echo.setAnswer("203.0.113.8");
    m_clockSeconds += 60;
    QVERIFY(runCycle(*m_window));
    QCOMPARE(eventLogEntries(*m_window).mid(log.size()), QStringList{u"5-3-26 09:08:03: 203.0.113.8"_s});
    QCOMPARE(storedAddress(), u"203.0.113.8"_s);
}

// A statement that waits for no lock yet runs for minutes: SQLite has no limit of its own for it.
void TestDatabaseTimeLimit::longStatementEndsWithinTheLimit()
{
    QString error;
    QVERIFY2(openHolder(kSqlite, &error), qPrintable(error));
    for (const QString& statement : {u"DROP TABLE IF EXISTS wan"_s, u"CREATE TABLE wan (id integer PRIMARY KEY, ip text)"_s,
                                     u"INSERT INTO wan (id, ip) VALUES (1, 'old')"_s})
        QVERIFY(exec(statement));
    writeIni(kSqlite, u"UPDATE wan SET ip=CAST($IP$ AS TEXT) WHERE id = (WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL"
                      " SELECT i + 1 FROM n WHERE i < 10000000000) SELECT count(*) FROM n)"_s);
    showWindow();
    if (QTest::currentTestFailed())
        return;

    const QStringList log = eventLogEntries(*m_window);
    const qsizetype change = log.indexOf(u"5-3-26 09:07:03: 203.0.113.7"_s);
    QVERIFY2(change >= 0, qPrintable(log.join(u'|')));
    const QStringList afterChange = log.mid(change + 1);
    QCOMPARE(afterChange.size(), 1);
    QVERIFY2(afterChange.at(0).startsWith(u"DB: "_s) && afterChange.at(0).contains(kGivenUp), qPrintable(afterChange.at(0)));
    QFile daily(u"260305_Log.txt"_s);
    QVERIFY(daily.open(QIODevice::ReadOnly));
    QCOMPARE(daily.readAll(), QByteArray("5-3-26 09:07:03: 203.0.113.7\n"));
    QCOMPARE(storedAddress(), u"old"_s);
}

// The window with the INI file of the test, its database time limit shortened; its first cycle
// is a change. The cycle must end far sooner than a writer without a bound would.
void TestDatabaseTimeLimit::showWindow()
{
    m_echo.setAnswer("203.0.113.7");
    MainWindowSeams seams;
    seams.askRouter = false;
    m_clockSeconds = 0;
    seams.now = [this] { return QDateTime(QDate(2026, 3, 5), QTime(9, 7, 3)).addSecs(m_clockSeconds); };
    seams.tls = {false, QString()};
    seams.echoEndpoints = {};
    seams.iniFile = m_dir.filePath(u"quorix.ini"_s);
    seams.databaseTimeLimit = kTimeLimit;
    m_window = std::make_unique<TfrmMain>(std::move(seams));

    QElapsedTimer firstCycle;
    firstCycle.start();
    m_window->show();
    QVERIFY(waitForCycleEnd(*m_window));
    QVERIFY2(firstCycle.elapsed() < kGuardMs, qPrintable(QString::number(firstCycle.elapsed())));
}

// The other session: it sets the table up and then holds it.
bool TestDatabaseTimeLimit::openHolder(const QString& protocol, QString* error)
{
    if (protocol != kSqlite)
        return server(protocol).openSession(kHolder, error);
    QSqlDatabase holder = QSqlDatabase::addDatabase(u"QSQLITE"_s, kHolder);
    holder.setDatabaseName(m_dir.filePath(u"wan.db"_s));
    if (!holder.open()) {
        *error = holder.lastError().text();
        return false;
    }
    return true;
}

const LocalDatabaseServer& TestDatabaseTimeLimit::server(const QString& protocol) const
{
    if (protocol == kPostgres)
        return m_postgres;
    if (protocol == kFirebird)
        return m_firebird;
    return m_mariaDb;
}

bool TestDatabaseTimeLimit::exec(const QString& statement)
{
    // Through the driver, which is the one way that starts and ends a transaction on every engine.
    QSqlDatabase holder = QSqlDatabase::database(kHolder, false);
    if (statement == u"BEGIN"_s)
        return holder.transaction();
    if (statement == u"ROLLBACK"_s)
        return holder.rollback();
    QSqlQuery query(holder);
    if (query.exec(statement))
        return true;
    qInfo("%s: %s", qPrintable(statement), qPrintable(query.lastError().text()));
    return false;
}

QString TestDatabaseTimeLimit::storedAddress()
{
    QSqlQuery query(QSqlDatabase::database(kHolder, false));
    if (!query.exec(u"SELECT ip FROM wan WHERE id = 1"_s) || !query.next())
        return u"<no row>"_s;
    return query.value(0).toString();
}

// Without a statement of its own: an UPDATE of row 1 with the answer.
void TestDatabaseTimeLimit::writeIni(const QString& protocol, const QString& execSql)
{
    QString db;
    if (protocol == kSqlite) {
        db = u"Protocol=sqlite-3\nDatabase=%1\n"_s.arg(m_dir.filePath(u"wan.db"_s));
    } else {
        const LocalDatabaseServer& peer = server(protocol);
        db = u"Protocol=%1\nHostName=127.0.0.1\nPort=%2\nDatabase=%3\nUser=%4\nPassword=%5\n"_s.arg(
            protocol, QString::number(peer.port()), peer.database(), peer.user(), peer.password());
    }
    // SQLite keeps the literal's bytes as a blob unless told it is text.
    const QString value = protocol == kSqlite ? u"CAST($IP$ AS TEXT)"_s : u"$IP$"_s;
    const QString statement = execSql.isEmpty() ? u"UPDATE wan SET ip=%1 WHERE id=1"_s.arg(value) : execSql;
    QFile ini(m_dir.filePath(u"quorix.ini"_s));
    QVERIFY(ini.open(QIODevice::WriteOnly));
    ini.write((u"[Link]\nURL=%1\n[DB]\n"_s.arg(m_echo.url()) + db + u"ExecSQL="_s + statement + u'\n').toUtf8());
    // Private, as a file with a password should be: the start-up report has no line about it.
    QVERIFY(ini.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
}

QTEST_MAIN(TestDatabaseTimeLimit)
#include "tst_databasetimelimit.moc"
