#pragma once

#include <QSqlDatabase>
#include <QString>
#include <QVariantList>

#include <stdexcept>

class QSqlQuery;

// One Qt SQL connection to a history file, under a name of its own, closed and removed with this
// object. It belongs to the thread that made it, as every Qt SQL connection does.
class HistoryConnection {
public:
    enum class Access { ReadWrite, ReadOnly };

    // Opens the file; ReadWrite creates it where it is missing. ReadOnly changes nothing: a file
    // without its write-ahead log (nobody writes it, and it holds every record) is read as
    // immutable, so that no log and index are made beside it. Throws std::runtime_error when it
    // cannot.
    explicit HistoryConnection(const QString& path, Access access = Access::ReadWrite);
    ~HistoryConnection();
    HistoryConnection(const HistoryConnection&) = delete;
    HistoryConnection& operator=(const HistoryConnection&) = delete;

    // Runs one statement with its values bound in order. Throws std::runtime_error with the
    // driver's message when it fails; sqliteCode() then tells which primary result code it was.
    QSqlQuery run(const QString& statement, const QVariantList& values = {});

private:
    QString m_path;
    QString m_name;
    QSqlDatabase m_database;
};

// The failure of a statement on the history file, with SQLite's primary result code (0 when the
// driver gave none).
class HistoryStatementError : public std::runtime_error {
public:
    HistoryStatementError(const QString& message, int sqliteCode);
    int sqliteCode() const;

private:
    int m_sqliteCode;
};

// SQLite's primary result codes for a file that is no database, or a damaged one.
inline constexpr int kSqliteCorrupt = 11;
inline constexpr int kSqliteNotADatabase = 26;
