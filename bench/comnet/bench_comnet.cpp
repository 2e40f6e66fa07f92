// CPU time of one host configuration read and of one interface monitor poll, which the
// program repeats every two seconds for as long as it runs.
//
//   bench_comnet [iterations]
//
// As root it also measures inside a network namespace with a few veth interfaces of its own.

#include "ipconfig.h"
#include "ipmonitor.h"
#include "ipmonitordrv_p.h"
#include "netnslab.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <ctime>
#include <functional>
#include <unistd.h>

namespace {

double cpuMicros()
{
    timespec ts = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e6 + ts.tv_nsec / 1e3;
}

void measure(const char *what, int iterations, const std::function<void()> &step)
{
    step(); // warm up: first-use allocations and library set-up
    QElapsedTimer wall;
    wall.start();
    const double cpu0 = cpuMicros();
    for (int i = 0; i < iterations; ++i)
        step();
    const double cpu = (cpuMicros() - cpu0) / iterations;
    const double elapsed = wall.nsecsElapsed() / 1e3 / iterations;
    std::printf("  %-34s %8.1f us CPU  %8.1f us wall  (%d runs)\n", what, cpu, elapsed, iterations);
}

void run(const char *where, int iterations)
{
    CIpConfig reader;
    const CIpHostConfig config = reader.readHostConfig();
    int addresses = 0;
    for (const CIpInterface &i : config.interfaces())
        addresses += i.addressCount();
    std::printf(
        "%s: %d interfaces, %d IPv4 addresses\n", where, config.interfaceCount(), addresses);
    measure("CIpConfig::readHostConfig()", iterations, [&reader] { reader.readHostConfig(); });
    CIpMonitor monitor;
    measure("CIpMonitorDrv::checkHostChanges()", iterations,
        [] { CIpMonitorDrv::instance()->checkHostChanges(); });
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int iterations = argc > 1 ? qMax(1, atoi(argv[1])) : 500;
    run("this host", iterations);
    if (geteuid() != 0) {
        std::printf("(not root: no namespace measurement)\n");
        return 0;
    }
    NeroviaTest::NetnsLab lab;
    const QString host = lab.addNamespace(QStringLiteral("bench"));
    const QString peer = lab.addNamespace(QStringLiteral("peer"));
    bool ok = !host.isEmpty() && !peer.isEmpty();
    for (int i = 0; ok && i < 4; ++i) {
        const QString name = QStringLiteral("b%1").arg(i);
        ok = lab.addVeth(host, name, peer, QStringLiteral("p%1").arg(i))
            && lab.addAddress(host, name, QStringLiteral("10.250.%1.1/24").arg(i));
    }
    ok = ok && lab.addAddress(host, QStringLiteral("b0"), QStringLiteral("10.251.0.1/16"))
        && lab.ip(host, {"route", "add", "default", "via", "10.250.0.254"}) && lab.enter(host);
    if (!ok) {
        std::fprintf(stderr, "namespace set-up failed: %s\n", qPrintable(lab.lastError()));
        return 1;
    }
    run("namespace with lo and four veth interfaces", iterations);
    lab.leave();
    return 0;
}
