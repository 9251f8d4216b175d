#pragma once

#include "app/DbConnectionSettings.h"

#include <QString>

#include <functional>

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

    // Opens the connection for the protocol (nothing when already open) and, once it is open,
    // runs afterConnect before returning. Throws std::runtime_error with the driver's or the
    // loader's message when it cannot open.
    void connect(const std::function<void()>& afterConnect);

    // Nothing when not open.
    void disconnect();

    // Runs the text directly (not prepared, no parameters) and returns the number of changed rows,
    // or -1 when the database reports none. Throws std::runtime_error with the driver's message.
    int execute(const QString& statement);

private:
    QString withoutPassword(const QString& message) const;

    QString m_connectionName;  // empty while not connected
};
