/*
 * Answers from the process environment, read afresh on each call: the proxy variables come first,
 * and the exclusion list counts only where one of them names a proxy.
 */
#include "core/http/ProxyEnvironment.h"

#include <QList>

namespace {

QByteArray variable(const QByteArray& lowerName, bool upperCaseToo)
{
    QByteArray value = qgetenv(lowerName.constData());
    if (value.isEmpty() && upperCaseToo)
        value = qgetenv(lowerName.toUpper().constData());
    return value;
}

bool goesStraight(const QByteArray& host)
{
    const QByteArray list = variable("no_proxy", true).trimmed();
    if (list == "*")
        return true;
    const QByteArray name = host.toLower();
    for (QByteArray entry : list.split(',')) {
        entry = entry.trimmed().toLower();
        while (entry.startsWith('.'))
            entry.remove(0, 1);
        // The dot put before the entry keeps the match to whole labels: with lan listed, nas.lan
        // goes straight, while mylan still takes the proxy.
        if (!entry.isEmpty() && (name == entry || name.endsWith('.' + entry)))
            return true;
    }
    return false;
}

} // namespace

bool proxiedByEnvironment(const QByteArray& scheme, const QByteArray& host)
{
    const QByteArray lowerScheme = scheme.toLower();
    QByteArray proxy = variable(lowerScheme + "_proxy", lowerScheme != "http");
    if (proxy.isEmpty())
        proxy = variable("all_proxy", true);
    return !proxy.isEmpty() && !goesStraight(host);
}
