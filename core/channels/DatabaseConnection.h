#pragma once

#include "core/channels/DbConnectionSettings.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>

class OperationWatch;

// How long the database writer lets any one step take at most: a statement that waits for a lock
// or runs too long ends within it, so a row or table held by another session cannot hold the
// query cycle. Tests shorten it through the cycle's seams.
inline constexpr std::chrono::milliseconds kDatabaseTimeLimit{90000};

// The database connection `DB` of the query cycle: the settings from the INI file plus the open
// connection. An empty protocol switches the channel off.
//
// Every connect opens a Qt SQL connection of its own, which disconnect (or the destructor) closes
// and removes again, so no connection outlives the change that opened it.
class DatabaseConnection : public DbConnectionSettings {
public:
    DatabaseConnection();
    ~DatabaseConnection();
    DatabaseConnection(const DatabaseConnection&) = delete;
    DatabaseConnection& operator=(const DatabaseConnection&) = delete;

    bool isConnected() const;

    // Opens the connection for the protocol (nothing when already open), bounds the session's
    // waits by timeLimit and, once it is open, runs afterConnect before returning. Throws
    // std::runtime_error with the driver's or the loader's message when it cannot open. Opening
    // that has not ended within timeLimit, or that cancel() ended, is given up: the connection
    // is closed and the exception says why. The engine's own connect time-out bounds the wait for
    // the server (Firebird's client has none that Qt sets); only what follows it can be cancelled
    // from outside. After cancelAll() nothing is opened: it throws at once.
    void connect(const std::function<void()>& afterConnect);

    // Nothing when not open.
    void disconnect();

    // Runs the text directly (not prepared, no parameters) and returns the number of changed rows,
    // or -1 when the database reports none. Throws std::runtime_error with the driver's message,
    // also when one of the engine's own limits ends the statement. A statement that has not ended
    // within timeLimit is cancelled through the engine from another thread, as is one that
    // cancel() ends; execute then throws a message of its own and closes the connection, so that
    // the next change opens a new one. A statement that completed all the same returns its count.
    int execute(const QString& statement);

    // From any thread, at any moment: ends what connect or execute is doing in the connection's
    // thread, the same way as when its time runs out. Nothing when neither runs; later calls work
    // as usual.
    void cancel();
    // The same for good, for the end of the program: also a connect or statement that begins
    // later (a moment after this call, or one about to begin as it came) ends at once, without
    // reaching the server.
    void cancelAll();

    // Applies from the next connect on; not part of the INI settings.
    std::chrono::milliseconds timeLimit = kDatabaseTimeLimit;

private:
    QString m_connectionName;  // empty while not connected
    std::unique_ptr<OperationWatch> m_watch;
};
