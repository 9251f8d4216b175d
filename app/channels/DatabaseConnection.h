#pragma once

#include "app/DbConnectionSettings.h"

#include <QString>

#include <chrono>
#include <functional>

// How long the database writer lets any one step take at most: a statement that waits for a lock
// or runs too long ends within it, so a row or table held by another session cannot hold the
// query cycle. Tests shorten it through the main window's seams.
inline constexpr std::chrono::milliseconds kDatabaseTimeLimit{90000};

// The database connection `DB` of the main window: the settings from the INI file plus the open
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
    // std::runtime_error with the driver's or the loader's message when it cannot open.
    void connect(const std::function<void()>& afterConnect);

    // Nothing when not open.
    void disconnect();

    // Runs the text directly (not prepared, no parameters) and returns the number of changed rows,
    // or -1 when the database reports none. Throws std::runtime_error with the driver's message,
    // also when the statement runs out of time.
    int execute(const QString& statement);

    // Applies from the next connect on; not part of the INI settings.
    std::chrono::milliseconds timeLimit = kDatabaseTimeLimit;

private:
    QString m_connectionName;  // empty while not connected
};
