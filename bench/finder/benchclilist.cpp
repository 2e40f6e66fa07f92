// bench_clilist [devices] [rounds] [seconds] [program]: emulated devices on one link; how long
// after its search time does `nerovia-cli list --seconds N` end, and did it get every device's
// information? program is another nerovia-cli to measure (an older build, say).

#include "devicelab.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

struct Round
{
    qint64 pastSearchMs = -1;
    int listed = 0;
    int withBuild = 0;
    int missing = 0;
};

Round listOnce(DeviceLab &lab, const QString &program, int seconds)
{
    Round round;
    QElapsedTimer clock;
    clock.start();
    QProcess *cli = lab.lab.start(lab.hostNs,
        {program, QStringLiteral("list"), QStringLiteral("--json"), QStringLiteral("--seconds"),
            QString::number(seconds)});
    if (!cli || !cli->waitForFinished(seconds * 1000 + 30000))
        return round;
    round.pastSearchMs = clock.elapsed() - seconds * 1000;
    // The lab merges standard error into standard output; its lines are no JSON.
    const QByteArray all = cli->readAll();
    // One JSON object a device, a line each.
    for (const QByteArray &line : all.split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.isEmpty())
            continue;
        ++round.listed;
        round.withBuild += !o.value(QStringLiteral("build")).toString().isEmpty();
        round.missing += o.contains(QStringLiteral("info_missing"));
    }
    return round;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int devices = argc > 1 ? std::atoi(argv[1]) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 7;
    const int seconds = argc > 3 ? std::atoi(argv[3]) : 2;
    const QString program
        = argc > 4 ? QString::fromLocal8Bit(argv[4]) : QStringLiteral(NEROVIA_CLI_PATH);
    QTextStream out(stdout);

    QList<qint64> times;
    for (int r = 0; r < rounds; ++r) {
        // A fresh link and fresh devices each round: a technician's list meets devices that
        // were never asked before.
        DeviceLab lab;
        if (!lab.setUp()) {
            out << "lab: " << lab.error << Qt::endl;
            return 1;
        }
        if (!lab.startManySims(devices)) {
            out << lab.error << Qt::endl;
            return 1;
        }
        const Round round = listOnce(lab, program, seconds);
        times.append(round.pastSearchMs);
        out << "round " << r + 1 << ": ended " << round.pastSearchMs << " ms after the " << seconds
            << " s search, " << round.listed << " of " << devices << " listed, " << round.withBuild
            << " with their build, " << round.missing << " without their information" << Qt::endl;
    }
    std::sort(times.begin(), times.end());
    out << "median time past the search: " << times.at(times.size() / 2) << " ms" << Qt::endl;
    return 0;
}
