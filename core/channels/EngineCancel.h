#pragma once

#include <chrono>
#include <memory>

class QSqlDriver;

// The engine's own call that ends, from another thread, what an open Qt SQL connection is doing:
// sqlite3_interrupt, PQcancel, mariadb_cancel, fb_cancel_operation. The function comes from the
// client library that the driver already loaded, so the program links none of them itself.
class EngineCancel {
public:
    EngineCancel(const EngineCancel&) = delete;
    EngineCancel& operator=(const EngineCancel&) = delete;
    virtual ~EngineCancel();

    // Safe from any thread as long as the connection stays open meanwhile; returns at once. The
    // connection's current call then fails with the engine's "cancelled" error.
    virtual void cancel() = 0;

    // For the open connection of the driver, called in the thread that owns it, and destroyed there
    // before the connection closes. Null where the engine has no such call or its client library
    // lacks it (ODBC: the statement handle that SQLCancel needs exists only inside the driver's
    // exec); that engine keeps its own limits. busyWait: how long SQLite waits for a file that
    // another connection holds (it replaces the driver's busy timeout).
    static std::unique_ptr<EngineCancel> forDriver(const QSqlDriver& driver, std::chrono::milliseconds busyWait);

protected:
    EngineCancel() = default;
};
