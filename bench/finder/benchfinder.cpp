// bench_finder [devices] [rounds]: emulated devices on one link answer the finder's searches;
// how many does it list after the first search, and how long until all are listed?

#include "devicelab.h"
#include "neroviadevfinder.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QSet>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>

namespace {

// What one round yields. The signal handlers in main() fill it while an event loop runs, and a new
// one is made for each round.
struct Round
{
    int afterFirstSearch = 0;
    // -1 means that not every device was listed yet. It is also the guard that lets the handler
    // store the moment of completion once.
    double allListedMs = -1;
    int died = 0;
    QString dropped;
};

// The command runs inside the host's namespace because /proc/net shows the counters of the network
// namespace the reading process is in.
QString readProc(DeviceLab &lab, const QStringList &args)
{
    QString out;
    lab.lab.run(lab.hostNs, args, &out);
    return out.trimmed();
}

// Receive-queue drops of the host's UDP sockets, as the kernel counts them.
qint64 udpRcvbufErrors(DeviceLab &lab)
{
    const QString snmp = readProc(lab, {QStringLiteral("cat"), QStringLiteral("/proc/net/snmp")});
    const QStringList lines = snmp.split(QLatin1Char('\n'));
    // The kernel writes each protocol as two lines with the same prefix, names first and values
    // below, so the first "Udp:" line holds the names and i + 1 must still exist.
    for (int i = 0; i + 1 < lines.size(); ++i) {
        if (!lines.at(i).startsWith(QLatin1String("Udp:")))
            continue;
        const QStringList names = lines.at(i).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        const QStringList values = lines.at(i + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
        // Both lists start with the "Udp:" word, so a name and its value share one index. Asking
        // for more than 0 rules out both "not found" (-1) and the prefix itself.
        const int at = int(names.indexOf(QStringLiteral("RcvbufErrors")));
        if (at > 0 && at < values.size())
            return values.at(at).toLongLong();
    }
    return -1;
}

// The event loop handles every datagram as it arrives: a loop that sleeps between its looks
// (QTest::qWaitFor() sleeps 10 ms) lets the replies wait, and measures its own sleeps.
bool runUntilAllListed(CNeroviaDevFinder &finder, const std::function<bool()> &allListed, int ms)
{
    // Asked before waiting: with all devices already listed, no further signal might come and the
    // loop would run to its timeout.
    if (allListed())
        return true;
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    // The loop is the context object, so the connection ends with it and the finder never calls a
    // lambda whose references are gone. main() connected its handler earlier and Qt calls slots in
    // that order, so the device is already in the set here.
    QObject::connect(&finder, &CNeroviaDevFinder::deviceFound, &loop, [&](const CNeroviaDev &) {
        if (allListed())
            loop.quit();
    });
    loop.exec();
    // Time-out and success both end in quit(), so the condition itself decides the result.
    return allListed();
}

// Waits with events still handled, so the finder's timers and the devices' replies go on; a plain
// sleep would stop them.
void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int devices = argc > 1 ? std::atoi(argv[1]) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
    const int intervalMs = 1000;
    QTextStream out(stdout);

    QList<Round> results;
    for (int r = 0; r < rounds; ++r) {
        DeviceLab lab;
        if (!lab.setUp()) {
            out << "lab: " << lab.error << Qt::endl;
            return 1;
        }
        if (!lab.startManySims(devices)) {
            out << lab.error << Qt::endl;
            return 1;
        }
        // The kernel's counter only grows, so the round's drops are the difference of two
        // readings.
        const qint64 dropsBefore = udpRcvbufErrors(lab);
        CNeroviaDevFinder finder;
        finder.setSearchMdap10(true);
        QSet<QString> listed;
        Round round;
        QElapsedTimer clock;
        QObject::connect(
            &finder, &CNeroviaDevFinder::deviceFound, &finder, [&](const CNeroviaDev &dev) {
                listed.insert(dev.antId());
                if (clock.elapsed() < intervalMs)
                    ++round.afterFirstSearch;
                // Only the first completion is kept; a later report of a known device leaves the
                // set's size as it is and would otherwise overwrite the time.
                if (listed.size() == devices && round.allListedMs < 0)
                    round.allListedMs = double(clock.nsecsElapsed()) / 1e6;
            });
        QObject::connect(&finder, &CNeroviaDevFinder::deviceDied, &finder,
            [&](const CNeroviaDev &) { ++round.died; });
        // Started before the finder, so that the sending of the first search is part of the
        // measured time.
        clock.start();
        finder.start(intervalMs);
        if (!runUntilAllListed(
                finder, [&] { return listed.size() == devices; }, 20000))
            out << "not all devices were listed within 20 s" << Qt::endl;
        // A few check periods more: nobody may be reported dead while all answer.
        runFor(5 * intervalMs);
        finder.stop();
        round.dropped = QString::number(udpRcvbufErrors(lab) - dropsBefore);
        results.append(round);
        out << "round " << r + 1 << ": " << round.afterFirstSearch << " of " << devices
            << " after the first search, all listed after "
            << (round.allListedMs < 0
                       ? QStringLiteral("never")
                       : QString::number(round.allListedMs, 'f', 2) + QStringLiteral(" ms"))
            << ", " << round.died << " reported dead, UDP receive-buffer drops " << round.dropped
            << Qt::endl;
    }
    QList<double> times;
    for (const Round &r : results)
        times.append(r.allListedMs);
    std::sort(times.begin(), times.end());
    out << "median time until all listed: " << QString::number(times.at(times.size() / 2), 'f', 2)
        << " ms" << Qt::endl;
    return 0;
}
