#include "EngineCancel.h"

#include "core/system/LibraryThreads.h"

#include <QSqlDriver>
#include <QVariant>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <initializer_list>
#include <optional>
#include <thread>
#include <type_traits>

#include <dlfcn.h>

namespace {

// The function as the driver's own calls bind to it: a client library loaded with global symbols
// (LibraryLocation) comes first, as for the dynamic linker; otherwise the library that the driver
// plugin depends on. RTLD_NOLOAD never loads a library that is not there already; the reference it
// takes is kept, as the driver keeps the library loaded anyway.
template <typename Function>
Function clientFunction(const char* library, const char* name)
{
    void* function = dlsym(RTLD_DEFAULT, name);
    if (function == nullptr) {
        if (void* loaded = dlopen(library, RTLD_NOW | RTLD_NOLOAD))
            function = dlsym(loaded, name);
    }
    return reinterpret_cast<Function>(function);
}

// The driver's native handle when it has one of the types the driver gives it. Qt 6.4 registers
// PGconn* and MYSQL* under the names of the structs they stand for (pg_conn*, st_mysql*), the
// Firebird attachment by value as an unsigned int.
template <typename Handle>
std::optional<Handle> nativeHandle(const QVariant& handle, std::initializer_list<const char*> typeNames)
{
    if (!handle.isValid() || handle.metaType().sizeOf() != sizeof(Handle))
        return std::nullopt;
    for (const char* typeName : typeNames) {
        if (qstrcmp(handle.typeName(), typeName) == 0)
            return *static_cast<const Handle*>(handle.constData());
    }
    return std::nullopt;
}

// sqlite3_interrupt ends a statement that runs, but not the wait for a file that another
// connection holds: SQLite's own busy timeout sleeps it out. So the busy timeout gives way to a
// busy handler of the same length that also ends on cancel.
class SqliteCancel : public EngineCancel {
public:
    using Interrupt = void (*)(void*);
    using BusyHandler = int (*)(void*, int (*)(void*, int), void*);
    SqliteCancel(Interrupt interrupt, BusyHandler setBusyHandler, void* db, std::chrono::milliseconds busyWait)
        : m_interrupt(interrupt)
        , m_setBusyHandler(setBusyHandler)
        , m_db(db)
        , m_busyWait(busyWait)
    {
        m_setBusyHandler(m_db, &SqliteCancel::busy, this);
    }
    ~SqliteCancel() override { m_setBusyHandler(m_db, nullptr, nullptr); }

    void cancel() override
    {
        m_cancelled = true;
        m_interrupt(m_db);
    }

private:
    // Called by SQLite in the connection's thread for every retry of one wait (count 0, 1, ...):
    // nonzero waits on, zero ends the statement with "database is locked".
    static int busy(void* self, int count)
    {
        auto* cancel = static_cast<SqliteCancel*>(self);
        const auto now = std::chrono::steady_clock::now();
        if (count == 0)
            cancel->m_busySince = now;
        const auto left = cancel->m_busySince + cancel->m_busyWait - now;
        if (cancel->m_cancelled || left <= std::chrono::steady_clock::duration::zero())
            return 0;
        // Short sleeps at first, as SQLite's own, so that a brief lock costs little.
        const std::chrono::milliseconds step(std::min(count + 1, 10) * 10);
        std::this_thread::sleep_for(std::min<std::chrono::steady_clock::duration>(left, step));
        return 1;
    }

    Interrupt m_interrupt;
    BusyHandler m_setBusyHandler;
    void* m_db;
    std::chrono::milliseconds m_busyWait;
    std::chrono::steady_clock::time_point m_busySince;
    std::atomic<bool> m_cancelled = false;
};

class PostgresCancel : public EngineCancel {
public:
    using Send = int (*)(void*, char*, int);
    using Free = void (*)(void*);
    PostgresCancel(Send send, Free free, void* request)
        : m_request(std::make_shared<Request>(send, free, request))
    {
    }
    // PQcancel opens a connection of its own to the server, which can take as long as any
    // connect; it runs on a thread of its own so that nobody waits for it, one at a time, counted
    // among the threads inside a library. The request holds its own copy of the server's address
    // and key, so it may outlive the connection.
    void cancel() override
    {
        if (m_request->sending.exchange(true))
            return;
        std::thread([request = m_request, counted = std::make_shared<LibraryThread>()] {
            char error[256];
            request->send(request->native, error, sizeof error);
            request->sending = false;
        }).detach();
    }

private:
    struct Request {
        Request(Send send, Free free, void* native)
            : send(send)
            , free(free)
            , native(native)
        {
        }
        ~Request() { free(native); }
        Request(const Request&) = delete;
        Request& operator=(const Request&) = delete;

        Send send;
        Free free;
        void* native;
        std::atomic<bool> sending = false;
    };
    std::shared_ptr<Request> m_request;
};

// mariadb_cancel shuts the connection's socket down: the blocked read fails at once.
class MariaDbCancel : public EngineCancel {
public:
    using Cancel = char (*)(void*);
    MariaDbCancel(Cancel cancel, void* mysql)
        : m_cancel(cancel)
        , m_mysql(mysql)
    {
    }
    void cancel() override { m_cancel(m_mysql); }

private:
    Cancel m_cancel;
    void* m_mysql;
};

class FirebirdCancel : public EngineCancel {
public:
    // ibase.h: FB_API_HANDLE is an unsigned int on 64-bit systems and a pointer elsewhere;
    // ISC_STATUS is an intptr_t, a status vector has 20 of them.
    using Handle = std::conditional_t<sizeof(void*) == 8, unsigned int, void*>;
    using Cancel = std::intptr_t (*)(std::intptr_t*, Handle*, unsigned short);
    FirebirdCancel(Cancel cancel, Handle attachment)
        : m_cancel(cancel)
        , m_attachment(attachment)
    {
    }
    void cancel() override
    {
        constexpr unsigned short kRaise = 3;  // fb_cancel_raise: the attachment's current call fails
        std::intptr_t status[20] = {};
        Handle attachment = m_attachment;
        m_cancel(status, &attachment, kRaise);
    }

private:
    Cancel m_cancel;
    Handle m_attachment;
};

} // namespace

EngineCancel::~EngineCancel() = default;

std::unique_ptr<EngineCancel> EngineCancel::forDriver(const QSqlDriver& driver, std::chrono::milliseconds busyWait)
{
    const QVariant handle = driver.handle();
    switch (driver.dbmsType()) {
    case QSqlDriver::SQLite: {
        const auto db = nativeHandle<void*>(handle, {"sqlite3*"});
        const auto interrupt = clientFunction<SqliteCancel::Interrupt>("libsqlite3.so.0", "sqlite3_interrupt");
        const auto setBusyHandler = clientFunction<SqliteCancel::BusyHandler>("libsqlite3.so.0", "sqlite3_busy_handler");
        if (db && *db && interrupt && setBusyHandler)
            return std::make_unique<SqliteCancel>(interrupt, setBusyHandler, *db, busyWait);
        break;
    }
    case QSqlDriver::PostgreSQL: {
        const auto connection = nativeHandle<void*>(handle, {"PGconn*", "pg_conn*"});
        using Get = void* (*)(void*);
        const auto get = clientFunction<Get>("libpq.so.5", "PQgetCancel");
        const auto send = clientFunction<PostgresCancel::Send>("libpq.so.5", "PQcancel");
        const auto free = clientFunction<PostgresCancel::Free>("libpq.so.5", "PQfreeCancel");
        if (!connection || !*connection || !get || !send || !free)
            break;
        if (void* request = get(*connection))
            return std::make_unique<PostgresCancel>(send, free, request);
        break;
    }
    case QSqlDriver::MySqlServer: {
        const auto mysql = nativeHandle<void*>(handle, {"MYSQL*", "st_mysql*"});
        const auto cancel = clientFunction<MariaDbCancel::Cancel>("libmariadb.so.3", "mariadb_cancel");
        if (mysql && *mysql && cancel)
            return std::make_unique<MariaDbCancel>(cancel, *mysql);
        break;
    }
    case QSqlDriver::Interbase: {
        const auto attachment = nativeHandle<FirebirdCancel::Handle>(handle, {"isc_db_handle", "uint", "void*"});
        const auto cancel = clientFunction<FirebirdCancel::Cancel>("libfbclient.so.2", "fb_cancel_operation");
        if (attachment && *attachment && cancel)
            return std::make_unique<FirebirdCancel>(cancel, *attachment);
        break;
    }
    default:
        break;
    }
    return nullptr;
}
