#include "core/http/HttpTransfer.h"

#include "core/http/HostLookup.h"
#include "core/http/ProxyEnvironment.h"

#include <QFile>
#include <QHash>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netinet/in.h>
// IPV6_PREFER_SRC_PUBLIC. After netinet/in.h: it then leaves out what glibc has defined.
#include <linux/in6.h>
#include <sys/socket.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;

struct CurlDeleter {
    void operator()(CURL* handle) const { curl_easy_cleanup(handle); }
};
struct MultiDeleter {
    void operator()(CURLM* handle) const { curl_multi_cleanup(handle); }
};
struct ShareDeleter {
    void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
struct SlistDeleter {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What the callbacks of one transfer share.
struct Transfer {
    QByteArray body;
    qsizetype maxBodyBytes;
    qsizetype headBytes = 0;
    std::chrono::milliseconds dataWaitLimit;
    std::chrono::milliseconds attemptLimit;
    Clock::time_point lastActivity;
    std::optional<Clock::time_point> requestSent;
};

size_t receiveBody(char* data, size_t size, size_t count, void* userData)
{
    auto* transfer = static_cast<Transfer*>(userData);
    const qsizetype bytes = qsizetype(size * count);
    // No answer this program waits for is this large: stop reading instead of filling memory.
    if (transfer->body.size() + bytes > transfer->maxBodyBytes)
        return CURL_WRITEFUNC_ERROR;
    transfer->body.append(data, bytes);
    transfer->lastActivity = Clock::now();
    return size * count;
}

size_t receiveHeader(char*, size_t size, size_t count, void* userData)
{
    auto* transfer = static_cast<Transfer*>(userData);
    // A server that sends header lines without end is cut off here; returning less than was
    // handed over aborts the transfer.
    transfer->headBytes += qsizetype(size * count);
    if (transfer->headBytes > kHttpMaxHeadBytes)
        return 0;
    transfer->lastActivity = Clock::now();
    return size * count;
}

// Called once the connection stands, just before the request goes out: the
// first wait for response data and the whole attempt's time start here, not
// when connecting began (connecting has a limit of its own).
int requestStarts(void* userData, char*, char*, int, int)
{
    auto* transfer = static_cast<Transfer*>(userData);
    transfer->lastActivity = Clock::now();
    transfer->requestSent = transfer->lastActivity;
    return CURL_PREREQFUNC_OK;
}

// libcurl calls this after every read and about once a second while idle, so
// each limit holds to within a second. Each single wait for data is limited
// (LOW_SPEED_TIME would overshoot by several seconds), and so is the whole
// answer: a server sending a byte now and then resets the one, never the other.
int checkLimits(void* userData, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    const auto* transfer = static_cast<const Transfer*>(userData);
    const Clock::time_point now = Clock::now();
    if (now - transfer->lastActivity > transfer->dataWaitLimit)
        return 1;
    return transfer->requestSent && now - *transfer->requestSent > transfer->attemptLimit ? 1 : 0;
}

// libcurl's own error texts can name the URL, and a URL can carry a secret (the
// Telegram token): only the result code's fixed text goes into a message.
[[noreturn]] void throwSetupError(CURLcode result)
{
    throw std::runtime_error(std::string("libcurl: ") + curl_easy_strerror(result));
}

void checkMulti(CURLMcode result)
{
    if (result != CURLM_OK)
        throw std::runtime_error(std::string("libcurl: ") + curl_multi_strerror(result));
}

// The one global set-up of libcurl in the program, made before its first transfer whichever
// thread that runs on.
void initialiseCurlOnce()
{
    static const CURLcode result = curl_global_init(CURL_GLOBAL_DEFAULT);
    if (result != CURLE_OK)
        throwSetupError(result);
}

// The longest the wait loop sleeps before it looks at the stop flag again, and so about the
// longest a stopped transfer still runs: QUICK_EXIT keeps libcurl's own clean-up short.
constexpr int kStopCheckIntervalMs = 50;

bool stopRequested(const std::atomic<bool>* stop)
{
    return stop && stop->load();
}

// Holds the easy handle in the multi handle for the transfer. Leaving ends the transfer in
// whatever phase it is; neither handle may be freed before that.
class MultiAttachment {
public:
    MultiAttachment(CURLM* multi, CURL* easy)
        : m_multi(multi)
        , m_easy(easy)
    {
        checkMulti(curl_multi_add_handle(m_multi, m_easy));
    }
    ~MultiAttachment() { curl_multi_remove_handle(m_multi, m_easy); }
    MultiAttachment(const MultiAttachment&) = delete;
    MultiAttachment& operator=(const MultiAttachment&) = delete;

private:
    CURLM* m_multi;
    CURL* m_easy;
};

// Each thread drives its transfers, one after the other, with one multi handle of its own: made
// for each transfer, it would cost a fifth of a request to a local page, as its tables are sized
// for thousands of connections. Nothing passes from one transfer to the next through it: no
// connection is kept (CURLOPT_FORBID_REUSE), and the names, looked up by libcurl or handed over,
// live in a cache of the transfer's own (CURLOPT_SHARE).
CURLM* threadMulti()
{
    thread_local const std::unique_ptr<CURLM, MultiDeleter> multi(curl_multi_init());
    if (!multi)
        throw std::runtime_error("libcurl: cannot create an HTTP client");
    return multi.get();
}

// Drives the transfer itself so that the stop flag is looked at every few milliseconds in
// every phase; curl_easy_perform would leave that to the progress callback, which comes about
// once a second while nothing arrives. Returns the transfer's result, or nothing when stopped.
std::optional<CURLcode> runTransfer(CURLM* multi, const std::atomic<bool>* stop)
{
    for (;;) {
        if (stopRequested(stop))
            return std::nullopt;
        int running = 0;
        checkMulti(curl_multi_perform(multi, &running));
        if (running == 0)
            break;
        // Wakes early on socket activity or when one of libcurl's own timers is due.
        checkMulti(curl_multi_poll(multi, nullptr, 0, kStopCheckIntervalMs, nullptr));
    }
    int queued = 0;
    while (const CURLMsg* message = curl_multi_info_read(multi, &queued)) {
        if (message->msg == CURLMSG_DONE)
            return message->data.result;
    }
    throw std::runtime_error("libcurl: a transfer ended without a result");
}

long curlIpResolve(AddressFamily family)
{
    switch (family) {
    case AddressFamily::IPv4:
        return CURL_IPRESOLVE_V4;
    case AddressFamily::IPv6:
        return CURL_IPRESOLVE_V6;
    case AddressFamily::Any:
        break;
    }
    return CURL_IPRESOLVE_WHATEVER;
}

// With privacy extensions the kernel connects from a temporary address that it replaces every day
// or so: an echo page would report each one as a new address of the machine. The stable address
// is the one watched. A kernel without the option keeps its own choice, and the request goes
// ahead all the same.
int preferStableSource(void*, curl_socket_t socket, curlsocktype)
{
    int domain = 0;
    socklen_t length = sizeof domain;
    if (getsockopt(socket, SOL_SOCKET, SO_DOMAIN, &domain, &length) == 0 && domain == AF_INET6) {
        const int preference = IPV6_PREFER_SRC_PUBLIC;
        setsockopt(socket, IPPROTO_IPV6, IPV6_ADDR_PREFERENCES, &preference, sizeof preference);
    }
    return CURL_SOCKOPT_OK;
}

struct UrlDeleter {
    void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// The host named in a request, looked up by lookUpHost.
struct HostLookupResult {
    std::unique_ptr<curl_slist, SlistDeleter> resolve;  // for CURLOPT_RESOLVE; none: an address in the URL
    bool noAddress = false;                             // the name has no address of the family in time
    std::chrono::milliseconds took{0};
};

// Scheme, host and port as libcurl reads the URL.
struct UrlTarget {
    QByteArray scheme;
    QByteArray host;
    QByteArray port;
};

// A URL without a scheme is http, as the request takes it.
std::optional<UrlTarget> parseUrlTarget(const QByteArray& url)
{
    const std::unique_ptr<CURLU, UrlDeleter> parts(curl_url());
    const QByteArray withScheme = url.contains("://") ? url : "http://" + url;
    if (!parts || curl_url_set(parts.get(), CURLUPART_URL, withScheme.constData(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK)
        return std::nullopt;  // libcurl says what is wrong with it when it tries
    char* scheme = nullptr;
    char* host = nullptr;
    char* port = nullptr;
    std::optional<UrlTarget> found;
    if (curl_url_get(parts.get(), CURLUPART_SCHEME, &scheme, 0) == CURLUE_OK
        && curl_url_get(parts.get(), CURLUPART_HOST, &host, 0) == CURLUE_OK
        && curl_url_get(parts.get(), CURLUPART_PORT, &port, CURLU_DEFAULT_PORT) == CURLUE_OK)
        found.emplace(UrlTarget{QByteArray(scheme), QByteArray(host), QByteArray(port)});
    curl_free(scheme);
    curl_free(host);
    curl_free(port);
    return found;
}

// The same few pages are asked cycle after cycle, so each thread keeps the URLs it has read. The
// bound only matters to a caller that makes up URLs without end.
std::optional<UrlTarget> urlTarget(const QByteArray& url)
{
    thread_local QHash<QByteArray, std::optional<UrlTarget>> read;
    if (const auto known = read.constFind(url); known != read.cend())
        return *known;
    if (read.size() >= 64)
        read.clear();
    return *read.insert(url, parseUrlTarget(url));
}

// Every name is looked up here and libcurl is handed its addresses, so that each lookup is bounded
// and gives up when the program ends (libcurl's threaded resolver would hold the end of a
// transfer until the system resolver gives up), and keeps to the family: libcurl 7.88's resolver
// asks for A and AAAA records when told IPv6 only, and the name server would see the IPv4
// question all the same. Addresses written in the URL need no lookup.
HostLookupResult lookUpHostOf(const HttpRequest& request)
{
    HostLookupResult lookup;
    const auto target = urlTarget(request.url);
    if (!target)
        return lookup;
    const auto& [scheme, host, port] = *target;
    in_addr ipv4;
    if (host.startsWith('[') || inet_pton(AF_INET, host.constData(), &ipv4) == 1)
        return lookup;
    // Through a proxy of the environment, the proxy looks the name up. A request that keeps to a
    // family needs the address here all the same: the proxy would connect by its own choice.
    if (request.family == AddressFamily::Any && proxiedByEnvironment(scheme, host))
        return lookup;

    const Clock::time_point started = Clock::now();
    const int family = request.family == AddressFamily::IPv6 ? AF_INET6
                     : request.family == AddressFamily::IPv4 ? AF_INET
                                                              : AF_UNSPEC;
    const QList<QByteArray> addresses = lookUpHost(host, family, request.connectTimeout, request.stop);
    lookup.took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started);
    if (addresses.isEmpty()) {
        lookup.noAddress = true;
        return lookup;
    }
    QByteArray entry = host + ':' + port + ':';
    for (const QByteArray& address : addresses)
        entry += (address.contains(':') ? '[' + address + ']' : address) + ',';
    entry.chop(1);
    lookup.resolve.reset(curl_slist_append(nullptr, entry.constData()));
    if (!lookup.resolve)
        throw std::runtime_error("libcurl: cannot hand over the looked-up addresses");
    return lookup;
}

} // namespace

HttpResponse sendHttpRequest(const HttpRequest& request)
{
    initialiseCurlOnce();
    // The transfer's own name cache; freed only after the client that uses it.
    const std::unique_ptr<CURLSH, ShareDeleter> names(curl_share_init());
    if (!names || curl_share_setopt(names.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS) != CURLSHE_OK)
        throw std::runtime_error("libcurl: cannot create an HTTP client");
    const std::unique_ptr<CURL, CurlDeleter> curl(curl_easy_init());
    if (!curl)
        throw std::runtime_error("libcurl: cannot create an HTTP client");

    std::unique_ptr<curl_slist, SlistDeleter> headers;
    for (const QByteArray& line : request.headers) {
        // The list keeps its head once it has one.
        curl_slist* list = curl_slist_append(headers.get(), line.constData());
        if (!list)
            throw std::runtime_error("libcurl: cannot build the request headers");
        if (!headers)
            headers.reset(list);
    }

    Transfer transfer{.body = {},
                      .maxBodyBytes = request.maxBodyBytes,
                      .headBytes = 0,
                      .dataWaitLimit = request.dataWaitLimit,
                      .attemptLimit = request.attemptLimit,
                      .lastActivity = Clock::now(),
                      .requestSent = std::nullopt};
    CURL* handle = curl.get();
    const QByteArray caBundle = QFile::encodeName(request.caBundle);
    const bool post = request.method == HttpRequest::Method::PostWithoutBody;
    // The lookup counts against the connect limit, as libcurl's own would.
    const HostLookupResult lookup = lookUpHostOf(request);
    if (lookup.noAddress)
        return {};
    const auto connectLimit = std::max(request.connectTimeout - lookup.took, std::chrono::milliseconds(1));

    const CURLcode setup[] = {
        curl_easy_setopt(handle, CURLOPT_URL, request.url.constData()),
        curl_easy_setopt(handle, CURLOPT_NOSIGNAL, 1L),
        curl_easy_setopt(handle, CURLOPT_PROTOCOLS_STR, request.allowedSchemes.constData()),
        curl_easy_setopt(handle, CURLOPT_DEFAULT_PROTOCOL, "http"),
        curl_easy_setopt(handle, CURLOPT_HTTPGET, 1L),
        // On a request without a body only the method name changes: libcurl then sends
        // neither Content-Length nor a body.
        curl_easy_setopt(handle, CURLOPT_CUSTOMREQUEST, post ? "POST" : nullptr),
        curl_easy_setopt(handle, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1)),
        curl_easy_setopt(handle, CURLOPT_FOLLOWLOCATION, 0L),
        curl_easy_setopt(handle, CURLOPT_HTTPHEADER, headers.get()),
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYPEER, 1L),
        curl_easy_setopt(handle, CURLOPT_SSL_VERIFYHOST, 2L),
        caBundle.isEmpty() ? CURLE_OK : curl_easy_setopt(handle, CURLOPT_CAINFO, caBundle.constData()),
        // The limit covers name lookup too.
        curl_easy_setopt(handle, CURLOPT_CONNECTTIMEOUT_MS, long(connectLimit.count())),
        curl_easy_setopt(handle, CURLOPT_IPRESOLVE, curlIpResolve(request.family)),
        request.family == AddressFamily::IPv6 ? curl_easy_setopt(handle, CURLOPT_SOCKOPTFUNCTION, &preferStableSource)
                                              : CURLE_OK,
        curl_easy_setopt(handle, CURLOPT_RESOLVE, lookup.resolve.get()),
        curl_easy_setopt(handle, CURLOPT_SHARE, names.get()),
        curl_easy_setopt(handle, CURLOPT_FORBID_REUSE, 1L),
        // The one name libcurl still looks up itself is a proxy's. Without this, ending a
        // transfer during that lookup (its limit ran out, or it was stopped) waits for the lookup
        // thread until the system resolver gives up: with a name server that never answers 5 s
        // and a retry, 10 s. The thread is left to finish on its own instead.
        curl_easy_setopt(handle, CURLOPT_QUICK_EXIT, 1L),
        curl_easy_setopt(handle, CURLOPT_WRITEFUNCTION, &receiveBody),
        curl_easy_setopt(handle, CURLOPT_WRITEDATA, &transfer),
        curl_easy_setopt(handle, CURLOPT_HEADERFUNCTION, &receiveHeader),
        curl_easy_setopt(handle, CURLOPT_HEADERDATA, &transfer),
        curl_easy_setopt(handle, CURLOPT_PREREQFUNCTION, &requestStarts),
        curl_easy_setopt(handle, CURLOPT_PREREQDATA, &transfer),
        curl_easy_setopt(handle, CURLOPT_XFERINFOFUNCTION, &checkLimits),
        curl_easy_setopt(handle, CURLOPT_XFERINFODATA, &transfer),
        curl_easy_setopt(handle, CURLOPT_NOPROGRESS, 0L),
    };
    for (const CURLcode result : setup) {
        if (result != CURLE_OK)
            throwSetupError(result);
    }

    CURLM* multi = threadMulti();
    std::optional<CURLcode> result;
    {
        const MultiAttachment attachment(multi, handle);
        result = runTransfer(multi, request.stop);
    }

    HttpResponse response;
    if (!result || *result != CURLE_OK)
        return response;
    response.received = true;
    curl_easy_getinfo(handle, CURLINFO_RESPONSE_CODE, &response.status);
    curl_off_t retryAfter = 0;
    if (curl_easy_getinfo(handle, CURLINFO_RETRY_AFTER, &retryAfter) == CURLE_OK)
        response.retryAfter = std::chrono::seconds(retryAfter);
    response.body = std::move(transfer.body);
    return response;
}
