// The real quorix executable idle between cycles on a LAN with a router, once the router's
// discovery has ended: the CPU and the wake-ups per minute of all its threads. Three LANs, each in
// network namespaces of the benchmark's own with Debian's miniupnpd as the router: none (no router
// answers), a router that speaks NAT-PMP alone (it announces a new WAN address itself), and one
// that speaks UPnP alone (it is asked now and then). The program runs headless with Intervall=3600
// and one loopback echo page, so no timed cycle falls into the measurement.
//
// Called as `bench_routeridle [<quorix>]`; without an argument it runs the program of the build it
// belongs to.

#include "BenchTiming.h"
#include "EchoPage.h"
#include "EventsUntil.h"
#include "MiniUpnpRouter.h"
#include "QuorixRun.h"
#include "RefusingBuiltInPages.h"
#include "SilentNameServerNamespace.h"
#include "TestFiles.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>
#include <optional>

using namespace Qt::StringLiterals;

namespace {

constexpr int kIdleSeconds = 61;          // two of the 30 s questions at the most
// libminiupnpc searches device type after device type, 2 s each, before NAT-PMP is asked.
constexpr int kDiscoveryEndsWithinMs = 25000;

// Inside the namespaces: `<kind> <quorix>`, kind none, natpmp or upnp. Prints "cpu <ms per minute>",
// "wakeups <per minute>", "router <its event-log line>" and "discovery <ms from the first answer
// until the router's line, or until the discovery has ended for sure>".
int idleBesideARouter(const QStringList& arguments, SilentNameServerNamespace&)
{
    int argc = 1;
    char name[] = "router-idle";
    char* argv[] = {name, nullptr};
    QCoreApplication application(argc, argv);

    const QString kind = arguments.value(0);
    const MiniUpnpRouter::Speaks speaks =
        kind == u"upnp"_s ? MiniUpnpRouter::Speaks::UpnpOnly : MiniUpnpRouter::Speaks::NatPmpOnly;
    MiniUpnpRouter router(u"11.22.33.44"_s, kind != u"none"_s, speaks);
    // The first answer is a change, which the built-in pages would be asked to confirm: they refuse
    // at once, so that the first cycle is over before the measurement.
    const RefusingBuiltInPages refusing;
    const EchoPage page("11.22.33.44");
    QTemporaryDir work;
    const QString ini = work.filePath(u"quorix.ini"_s);
    if (!writeFile(ini, "[Prog]\nIntervall=3600\n[Link]\nURL=" + page.url().toUtf8() + "\n"))
        return 1;
    QuorixRun run(arguments.value(1), work.path());
    run.withoutProxies();
    run.start({u"--config"_s, ini});
    if (!processEventsUntil([&] { return run.standardError().contains(u": 11.22.33.44\n"_s); }, 20000)) {
        std::fprintf(stderr, "no first answer: %s\n", qPrintable(run.standardError()));
        return 1;
    }
    // A router found says so; none found, the discovery has ended by this time all the same.
    QElapsedTimer discovery;
    discovery.start();
    processEventsUntil([&] { return kind != u"none"_s && run.standardError().contains(u"Router: "_s); }, kDiscoveryEndsWithinMs);
    std::printf("discovery %lld\n", qlonglong(discovery.elapsed()));
    processEventsUntil([] { return false; }, 1000);
    for (const QString& line : run.standardErrorLines()) {
        if (line.startsWith(u"Router: "_s))
            std::printf("router %s\n", qPrintable(line));
    }

    const qint64 pid = run.process().processId();
    const Activity before = readActivity(pid);
    const double start = wallMicroseconds();
    processEventsUntil([] { return false; }, kIdleSeconds * 1000);
    const Activity after = readActivity(pid);
    const double minutes = (wallMicroseconds() - start) / 60e6;
    std::printf("cpu %.2f\nwakeups %.1f\n", (after.cpuNs - before.cpuNs) / 1e6 / minutes,
                (after.wakeUps - before.wakeUps) / minutes);
    return 0;
}

} // namespace

int main(int argc, char* argv[])
{
    // The namespaces' child is this executable again; it measures one LAN and nothing else.
    if (const std::optional<int> exitCode = SilentNameServerNamespace::runIfNamespaceChild(argc, argv, &idleBesideARouter))
        return *exitCode;
    QCoreApplication application(argc, argv);
    const QString quorix = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(QUORIX_EXECUTABLE);

    std::printf("idle between cycles beside a router, %d s from the end of its discovery (Intervall=3600), "
                "all threads\n",
                kIdleSeconds);
    for (const auto& [kind, label] : {std::pair{"none", "no router"}, std::pair{"natpmp", "NAT-PMP router"},
                                      std::pair{"upnp", "UPnP-only router"}}) {
        const SilentNameServerNamespace::ChildRun run =
            SilentNameServerNamespace::runInNamespace({QString::fromLatin1(kind), quorix});
        if (run.status == SilentNameServerNamespace::ChildRun::Status::NotPermitted) {
            std::printf("%s: skipped (no namespaces here: %s)\n", label, qPrintable(run.reason));
            continue;
        }
        if (run.status != SilentNameServerNamespace::ChildRun::Status::Finished || run.exitCode != 0) {
            std::printf("%s: failed (%s)\n", label, qPrintable(run.reason));
            continue;
        }
        QString cpu;
        QString wakeUps;
        QString routerLine = u"none found"_s;
        QString discovery;
        for (const QByteArray& line : run.output.split('\n')) {
            if (line.startsWith("cpu "))
                cpu = QString::fromLatin1(line.mid(4));
            else if (line.startsWith("wakeups "))
                wakeUps = QString::fromLatin1(line.mid(8));
            else if (line.startsWith("router "))
                routerLine = QString::fromUtf8(line.mid(7));
            else if (line.startsWith("discovery "))
                discovery = QString::fromLatin1(line.mid(10));
        }
        std::printf("  %-17s CPU %s ms per minute, %s wake-ups per minute (%s; %s ms after the first answer)\n",
                    label, qPrintable(cpu), qPrintable(wakeUps), qPrintable(routerLine), qPrintable(discovery));
    }
    return 0;
}
