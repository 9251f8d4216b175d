#pragma once

#include "core/history/HistoryConnection.h"
#include "core/history/HistoryWatcher.h"

#include <QDateTime>
#include <QSqlQuery>
#include <QString>

#include <functional>
#include <memory>

// history.sqlite in that folder; an empty folder is the working directory.
QString historyFilePath(const QString& folder);

// The history file of one watcher, open for writing: WAL, synchronous=FULL, so that a record
// survives a kill and a power cut. Made and used in one thread.
//
// Opening it:
// - a damaged file (no database, or one that fails SQLite's quick check) is set aside as
//   history.sqlite.damaged-<yymmdd-hhmmss>, never overwritten, and a new file begins;
// - a new file takes the daily log files of the folder as its past (see DailyLogImport);
// - the watcher gets its number, which every record of it carries.
class HistoryFile {
public:
    using Log = std::function<void(const QString& line)>;

    // now: the local time that names a damaged file set aside; log: the line that says so.
    // Throws std::runtime_error with the reason when the file cannot be opened.
    HistoryFile(const QString& folder, const HistoryWatcher& watcher, const QDateTime& now, const Log& log);

    HistoryConnection& connection();
    qint64 watcherId() const;

private:
    void openConnection();
    bool damaged();
    void setAside(const QDateTime& now, const Log& log);
    void prepare(const HistoryWatcher& watcher);

    QString m_folder;
    QString m_path;
    std::unique_ptr<HistoryConnection> m_connection;
    qint64 m_watcherId = 0;
};

// One write on the history file: a transaction that takes the file's write lock with its first
// statement and is rolled back unless committed.
class HistoryTransaction {
public:
    explicit HistoryTransaction(HistoryConnection& connection);
    ~HistoryTransaction();
    HistoryTransaction(const HistoryTransaction&) = delete;
    HistoryTransaction& operator=(const HistoryTransaction&) = delete;

    // Throw std::runtime_error when the statement fails.
    QSqlQuery run(const QString& statement, const QVariantList& values = {});
    qint64 insert(const QString& statement, const QVariantList& values);  // the new row's id

    bool begun() const;
    // Ends the transaction, where one was begun.
    void commit();

private:
    void begin();

    HistoryConnection& m_connection;
    bool m_begun = false;
};
