/*
 * Sets proxy variables in the test's own process and asks proxiedByEnvironment whether a request
 * with a given scheme and host would use a proxy. QTest calls init before each row, which clears
 * what the shell or the row before left; proxied then sets the row's assignments and makes the one
 * call. The order matters because the environment is shared by the whole process.
 */
#include "core/http/ProxyEnvironment.h"

#include <QTest>

// Which requests go through a proxy of the environment: those are the ones whose host name the
// program leaves to the proxy.
class TestProxyEnvironment : public QObject {
    Q_OBJECT

private slots:
    void init();
    void proxied_data();
    void proxied();
};

void TestProxyEnvironment::init()
{
    // Both spellings are cleared, since on Unix they are separate variables and a leftover
    // no_proxy could turn an expected true into false.
    for (const char* name : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "all_proxy", "ALL_PROXY",
                             "no_proxy", "NO_PROXY"})
        qunsetenv(name);
}

void TestProxyEnvironment::proxied_data()
{
    QTest::addColumn<QByteArrayList>("environment");  // NAME=value
    QTest::addColumn<QByteArray>("scheme");
    QTest::addColumn<QByteArray>("host");
    QTest::addColumn<bool>("proxied");

    const QByteArray host = "api.telegram.org";
    QTest::newRow("none") << QByteArrayList{} << QByteArray("https") << host << false;
    QTest::newRow("https_proxy") << QByteArrayList{"https_proxy=http://p:3128"} << QByteArray("https") << host << true;
    QTest::newRow("HTTPS_PROXY") << QByteArrayList{"HTTPS_PROXY=http://p:3128"} << QByteArray("https") << host << true;
    QTest::newRow("http_proxy is not for https") << QByteArrayList{"http_proxy=http://p:3128"} << QByteArray("https")
                                                 << host << false;
    // curl treats this name the same way, because a CGI server fills HTTP_PROXY from a request's
    // Proxy header.
    QTest::newRow("HTTP_PROXY in upper case is ignored") << QByteArrayList{"HTTP_PROXY=http://p:3128"}
                                                         << QByteArray("http") << host << false;
    QTest::newRow("all_proxy") << QByteArrayList{"ALL_PROXY=socks5://p:1080"} << QByteArray("https") << host << true;
    // The blank after the comma must be skipped and the capitals in API must not matter for this
    // entry to match.
    QTest::newRow("no_proxy names the host") << QByteArrayList{"https_proxy=http://p:3128", "no_proxy=127.0.0.1, API.telegram.org"}
                                             << QByteArray("https") << host << false;
    QTest::newRow("no_proxy names its domain") << QByteArrayList{"https_proxy=http://p:3128", "NO_PROXY=.telegram.org"}
                                               << QByteArray("https") << host << false;
    // The host ends in gram.org, but the match does not begin at a dot, so the proxy stays in use.
    QTest::newRow("no_proxy: a mere suffix is no domain") << QByteArrayList{"https_proxy=http://p:3128", "no_proxy=gram.org"}
                                                          << QByteArray("https") << host << true;
    QTest::newRow("no_proxy=*") << QByteArrayList{"all_proxy=http://p:3128", "no_proxy=*"} << QByteArray("https") << host
                                << false;
}

void TestProxyEnvironment::proxied()
{
    QFETCH(QByteArrayList, environment);
    QFETCH(QByteArray, scheme);
    QFETCH(QByteArray, host);
    QFETCH(bool, proxied);

    for (const QByteArray& assignment : environment) {
        // Only the first = separates name and value, so a value may hold further ones.
        const qsizetype equals = assignment.indexOf('=');
        qputenv(assignment.left(equals).constData(), assignment.mid(equals + 1));
    }
    QCOMPARE(proxiedByEnvironment(scheme, host), proxied);
}

QTEST_GUILESS_MAIN(TestProxyEnvironment)
#include "tst_proxyenvironment.moc"
