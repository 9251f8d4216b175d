#include "core/dns/HttpDnsUpdate.h"

#include <QRegularExpression>
#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

using Kind = DnsUpdateResult::Kind;

// A server may ask for any wait; a longer one would leave the record looking forgotten.
constexpr std::chrono::seconds kLongestRetryAfter{24 * 3600};

// The answer comes from whoever holds the connection, not necessarily the provider: no more of it
// than one short word goes into a reason.
constexpr qsizetype kLongestShownWord = 40;

DnsUpdateResult retry(const QString& reason, std::chrono::seconds after = std::chrono::seconds(0))
{
    return {.kind = Kind::Retry, .reason = reason, .retryAfter = std::min(after, kLongestRetryAfter)};
}

DnsUpdateResult refused(const QString& reason)
{
    return {.kind = Kind::Refused, .reason = reason, .retryAfter = std::chrono::seconds(0)};
}

QString statusReason(long status)
{
    return u"HTTP %1"_s.arg(status);
}

// No response at all, a time-out and a stop look alike here: each may pass.
DnsUpdateResult noAnswer()
{
    return retry(u"keine Antwort"_s);
}

// A server error or too many requests: the server may well take the update later.
std::optional<DnsUpdateResult> passingFault(const HttpResponse& response)
{
    if (response.status == 429 || response.status >= 500)
        return retry(statusReason(response.status), response.retryAfter);
    return std::nullopt;
}

// The program shows its version as "V1.2"; a product token carries the number alone.
QByteArray userAgentLine()
{
    return "User-Agent: Quorix/" + QByteArray(QUORIX_VERSION).sliced(1);
}

std::optional<DnsUpdateResult> cannotSend(const QByteArray& url, const DnsExchangeContext& context)
{
    if (!context.tlsAvailable && url.toLower().startsWith("https:"))
        return retry(u"kein TLS"_s);
    if (context.deadline.hasExpired())
        return retry(u"keine Zeit mehr"_s);
    return std::nullopt;
}

// Within what remains of the record's time, and never beyond the limits of every request.
HttpResponse send(const QByteArray& url, const QList<QByteArray>& headers, const DnsExchangeContext& context)
{
    // Zero would be no limit at all to libcurl's connect time-out.
    const auto left = std::max(std::chrono::duration_cast<std::chrono::milliseconds>(
                                   context.deadline.remainingTimeAsDuration()),
                               std::chrono::milliseconds(1));
    HttpRequest request;
    request.url = url;
    request.allowedSchemes = context.tlsAvailable ? "http,https" : "http";
    request.headers = headers;
    request.caBundle = context.caBundle;
    // The connection's time and the answer's time, counted from the request, add up to what is left.
    request.connectTimeout = std::min(kHttpConnectTimeout, std::max(left / 2, std::chrono::milliseconds(1)));
    const auto answerTime = std::max(left - request.connectTimeout, std::chrono::milliseconds(1));
    request.dataWaitLimit = std::min(kHttpDataWaitLimit, answerTime);
    request.attemptLimit = std::min(kHttpAttemptLimit, answerTime);
    request.family = AddressFamily::Any;
    request.stop = context.stop;
    return sendHttpRequest(request);
}

// The first word of an answer line as a reason may show it: printable characters only (no
// control or direction marks that could disguise a log line), and short.
QString shownWord(const QByteArray& word)
{
    QString shown;
    for (const QChar c : QString::fromUtf8(word)) {
        if (shown.size() == kLongestShownWord)
            break;
        if (c.isPrint())
            shown += c;
    }
    return shown.isEmpty() ? u"unbekannte Antwort"_s : shown;
}

// The answer words other than success, and what they come to; nothing for a word not among them.
std::optional<DnsUpdateResult> knownFailure(const QByteArray& word)
{
    if (word == "911" || word == "dnserr")
        return retry(QString::fromLatin1(word));
    static const QByteArrayList refusals{"badauth", "abuse", "badagent", "!donator", "notfqdn", "nohost", "numhost"};
    if (refusals.contains(word))
        return refused(QString::fromLatin1(word));
    return std::nullopt;
}

// The first word of each non-blank line: an answer such as "good 198.51.100.5" is followed by
// the address.
QByteArrayList answerWords(const QByteArray& body)
{
    QByteArrayList words;
    for (const QByteArray& line : body.split('\n')) {
        const QByteArray simplified = line.simplified();
        if (!simplified.isEmpty())
            words.append(simplified.split(' ').constFirst());
    }
    return words;
}

} // namespace

DnsUpdateResult dyndns2Outcome(const HttpResponse& response, int nameCount)
{
    if (!response.received)
        return noAnswer();
    if (response.status == 401)
        return refused(u"badauth"_s);
    if (const auto fault = passingFault(response))
        return *fault;
    const QByteArrayList words = answerWords(response.body);
    // Some providers send their refusal with a status of its own: the word says more.
    if (response.status < 200 || response.status >= 300) {
        const auto failure = words.isEmpty() ? std::nullopt : knownFailure(words.first());
        return failure.value_or(refused(statusReason(response.status)));
    }

    // A refusal of any name stops the whole record; a passing fault waits for the later lines,
    // any of which may still refuse.
    std::optional<DnsUpdateResult> passing;
    for (int i = 0; i < nameCount; ++i) {
        if (i == words.size()) {
            passing = passing.value_or(retry(u"unvollständige Antwort"_s));
            break;
        }
        const QByteArray& word = words.at(i);
        if (word == "good" || word == "nochg")
            continue;
        const auto failure = knownFailure(word);
        if (!failure)
            return refused(shownWord(word));
        if (failure->kind == Kind::Refused)
            return *failure;
        passing = passing.value_or(*failure);
    }
    return passing.value_or(DnsUpdateResult{.kind = Kind::Updated, .reason = {}, .retryAfter = std::chrono::seconds(0)});
}

DnsUpdateResult updateDyndns2(const DnsRecordSettings& record, const QString& address,
                              const DnsExchangeContext& context)
{
    QByteArrayList names;
    for (const QString& name : record.name.split(u',')) {
        const QString trimmed = name.trimmed();
        if (!trimmed.isEmpty())
            names.append(QUrl::toPercentEncoding(trimmed));
    }
    if (names.isEmpty())
        return refused(u"kein Name"_s);

    QByteArray url = record.url.trimmed().toUtf8();
    if (!url.endsWith('?') && !url.endsWith('&'))
        url += url.contains('?') ? '&' : '?';
    // The colons of an IPv6 address may stand in a query as they are.
    url += "hostname=" + names.join(',') + "&myip=" + QUrl::toPercentEncoding(address, ":");
    if (const auto fault = cannotSend(url, context))
        return *fault;

    // In a header, never in the URL: no redirect is followed, so it goes to this server alone.
    const QByteArray credentials = (record.username + u':' + record.password).toUtf8().toBase64();
    return dyndns2Outcome(send(url, {userAgentLine(), "Authorization: Basic " + credentials}, context),
                          int(names.size()));
}

DnsUpdateResult updateByUrl(const DnsRecordSettings& record, const QString& address,
                            const DnsExchangeContext& context)
{
    // An empty pattern matches any body.
    const QRegularExpression success(record.success);
    if (!success.isValid())
        return refused(u"Success ist kein gültiger regulärer Ausdruck"_s);

    QString url = record.url.trimmed();
    url.replace(u"$IP$"_s, QString::fromLatin1(QUrl::toPercentEncoding(address)));
    const QByteArray encodedUrl = url.toUtf8();
    if (const auto fault = cannotSend(encodedUrl, context))
        return *fault;

    const HttpResponse response = send(encodedUrl, {userAgentLine()}, context);
    if (!response.received)
        return noAnswer();
    if (const auto fault = passingFault(response))
        return *fault;
    if (response.status < 200 || response.status >= 300)
        return refused(statusReason(response.status));
    if (!success.match(QString::fromUtf8(response.body)).hasMatch())
        return refused(u"Antwort passt nicht zu Success"_s);
    return {.kind = Kind::Updated, .reason = {}, .retryAfter = std::chrono::seconds(0)};
}
