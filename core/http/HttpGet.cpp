#include "core/http/HttpGet.h"

HttpResponse httpGet(const QString& url, const HttpGetOptions& options)
{
    HttpRequest request;
    request.url = url.trimmed().toUtf8();
    // Without a TLS library at start-up an https URL must not be tried at
    // all: leaving https out makes libcurl refuse it before connecting.
    request.allowedSchemes = options.tlsAvailable ? "http,https" : "http";
    // A header line rather than libcurl's user agent option, which costs about twice as much for
    // every request.
    static const QList<QByteArray> headers{
        "Connection: keep-alive",
        "Keep-Alive: 300",
        "User-Agent: Mozilla/5.0 (Windows NT 10.0; Win64; x64; v: 124.0) Gecko/20100101 Firefox/124.0",
    };
    request.headers = headers;
    request.caBundle = options.caBundle;
    request.connectTimeout = options.connectTimeout;
    request.dataWaitLimit = options.dataWaitLimit;
    request.attemptLimit = options.attemptLimit;
    request.maxBodyBytes = options.maxBodyBytes;
    request.family = options.family;
    request.stop = options.stop;
    return sendHttpRequest(request);
}

bool isUsable(const HttpResponse& response)
{
    return response.received && response.status >= 200 && response.status < 300
        && !response.body.isEmpty();
}
