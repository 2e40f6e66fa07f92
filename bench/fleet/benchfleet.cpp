// bench_fleet [rounds] [image MiB] [sizes...] [program]: nerovia-cli upgrades a bench of emulated
// devices at once (`upgrade ID... IMAGE --parallel N`, N the bench's size), measured from outside:
// wall time from launch to exit, its ratio to one device in the same round, the program's peak
// resident memory, and the addresses the devices were given. The devices take the waits of real
// ones. program is another nerovia-cli to measure; sizes default to 1 8 32 50.

#include "devicelab.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QJsonObject>
#include <QMap>
#include <QProcessEnvironment>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>

extern char **environ;

namespace {

// The device's own timing, as bench/upgrade has it: entering the bootloader, the BOOTP interval,
// flash and boot.
const QStringList deviceTiming {QStringLiteral("--upgrade-delay"), QStringLiteral("2000"),
    QStringLiteral("--bootp-interval"), QStringLiteral("2000"), QStringLiteral("--flash-time"),
    QStringLiteral("2000"), QStringLiteral("--boot-time"), QStringLiteral("1000")};

// The result of one upgradeBench() call. A non-empty error means it stopped early and the figures
// were not all taken; -1 marks a value that was not measured.
struct Run
{
    int devices = 0;
    qint64 wallMs = -1;
    long peakRssKiB = -1;
    int exitCode = -1;
    int upgraded = 0;
    int intact = 0;
    QStringList addresses;
    // Each device's transfer, from its read request to its last block, at the emulator.
    QList<qint64> transferMs;
    QString error;
};

// The program runs as a child of ours (ip netns exec replaces itself with it), so that wait4()
// gives its own peak resident size.
bool spawnAndWait(const QStringList &argv, const QString &xdg, int *status, rusage *usage)
{
    // posix_spawn() takes arrays of bare pointers. The byte arrays in words and envWords own the
    // text behind them and must live until the call has returned.
    QList<QByteArray> words;
    for (const QString &a : argv)
        words.append(a.toLocal8Bit());
    std::vector<char *> args;
    for (QByteArray &w : words)
        args.push_back(w.data());
    args.push_back(nullptr);
    QList<QByteArray> envWords;
    // The child inherits our environment with two values replaced: its data folder is the one the
    // caller names, and Qt's logging categories are switched off.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("XDG_DATA_HOME"), xdg);
    env.insert(QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("*=false"));
    for (const QString &e : env.toStringList())
        envWords.append(e.toLocal8Bit());
    std::vector<char *> envp;
    for (QByteArray &w : envWords)
        envp.push_back(w.data());
    envp.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Its output is not read: the event log tells what the devices got.
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    // The null device takes any amount of output, whereas a pipe that nobody reads would fill up
    // and block the program in the middle of the measurement.
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    // No search through PATH is made, so argv's first word must be a path. The call returns an
    // error number, with 0 for success, and does not report through errno.
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0)
        return false;
    // Blocks until this child has ended and fills usage for it alone. getrusage(RUSAGE_CHILDREN)
    // would give the largest peak of all children so far, so a small bench after a large one would
    // show the large one's memory.
    return ::wait4(pid, status, 0, usage) == pid;
}

// Builds a lab with an image and the emulated devices, times one run of the program, then works
// out from the emulator's event log what the devices got. The lab is local, so each call starts
// with an empty log and new devices.
Run upgradeBench(int devices, int imageMiB, const QString &program)
{
    Run run;
    run.devices = devices;
    DeviceLab lab;
    if (!lab.setUp()) {
        run.error = lab.error;
        return run;
    }
    // The size is passed in bytes: 8 MiB becomes 8388608. The version given here is the build that
    // the flashed events are compared with below.
    const QString image
        = lab.writeImage({QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0"),
            QStringLiteral("--image-size"), QString::number(imageMiB * 1024 * 1024)});
    if (image.isEmpty()) {
        run.error = QStringLiteral("no image");
        return run;
    }
    QFile imageFile(image);
    if (!imageFile.open(QIODevice::ReadOnly)) {
        run.error = QStringLiteral("image unreadable");
        return run;
    }
    // The reference for the checksums the devices report, taken from the file as written and
    // before the clock starts.
    const QString imageSha = QString::fromLatin1(
        QCryptographicHash::hash(imageFile.readAll(), QCryptographicHash::Sha256).toHex());
    imageFile.close();
    if (!lab.startSim(
            QStringList {QStringLiteral("--count"), QString::number(devices)} + deviceTiming)) {
        run.error = lab.error;
        return run;
    }
    QStringList argv {NeroviaTest::NetnsLab::ipProgram(), QStringLiteral("netns"),
        QStringLiteral("exec"), lab.hostNs, program, QStringLiteral("upgrade")};
    // The number is padded with zeros to four digits: device 7 is NVSIM0007 and device 50 is
    // NVSIM0050.
    for (int i = 1; i <= devices; ++i)
        argv.append(QStringLiteral("NVSIM%1").arg(i, 4, 10, QLatin1Char('0')));
    // The limit equals the number of devices, so that none has to wait for another to finish.
    argv << image << QStringLiteral("--parallel") << QString::number(devices)
         << QStringLiteral("--json");
    int status = 0;
    rusage usage {};
    QElapsedTimer clock;
    clock.start();
    if (!spawnAndWait(argv, lab.path(QStringLiteral("xdg")), &status, &usage)) {
        run.error = QStringLiteral("cannot run %1").arg(program);
        return run;
    }
    run.wallMs = clock.elapsed();
    // Linux gives ru_maxrss in KiB.
    run.peakRssKiB = usage.ru_maxrss;
    // A program ended by a signal has no exit status and keeps -1 here.
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    // A set, so that a device which flashed more than once counts once.
    QSet<QString> flashed;
    for (const QJsonObject &e : lab.events(QStringLiteral("flashed"))) {
        if (e.value(QStringLiteral("build")).toString() == QLatin1String("6.0.1.4.0"))
            flashed.insert(e.value(QStringLiteral("dev")).toString());
    }
    run.upgraded = int(flashed.size());
    // Counts transfers, not devices: a device that fetched the whole image twice adds two.
    for (const QJsonObject &e : lab.events(QStringLiteral("tftp_done")))
        run.intact += e.value(QStringLiteral("sha256")).toString() == imageSha ? 1 : 0;
    // insert() replaces an earlier entry, so after a repeated request the latest start of that
    // device is kept.
    QMap<QString, qint64> started;
    for (const QJsonObject &e : lab.events(QStringLiteral("tftp_start")))
        started.insert(
            e.value(QStringLiteral("dev")).toString(), e.value(QStringLiteral("t")).toInteger());
    for (const QJsonObject &e : lab.events(QStringLiteral("tftp_done"))) {
        const QString dev = e.value(QStringLiteral("dev")).toString();
        // Without a start, value() would give 0 and the event's whole time stamp would pass for a
        // duration. With a start at 5200 and an end at 9100 the transfer took 3900 ms.
        if (started.contains(dev))
            run.transferMs.append(e.value(QStringLiteral("t")).toInteger() - started.value(dev));
    }
    // main() relies on this order when it takes the middle entry as the median and the last one as
    // the longest.
    std::sort(run.transferMs.begin(), run.transferMs.end());
    // Keyed by device, with the last reply winning. Two devices given the same address remain two
    // values, which is what lets main() set the distinct addresses against the number of devices.
    QMap<QString, QString> given;
    for (const QJsonObject &e : lab.events(QStringLiteral("bootp_reply")))
        given.insert(e.value(QStringLiteral("dev")).toString(),
            e.value(QStringLiteral("yiaddr")).toString());
    run.addresses = given.values();
    return run;
}

QString addressRange(const QStringList &addresses)
{
    QList<quint32> numbers;
    for (const QString &a : addresses)
        numbers.append(QHostAddress(a).toIPv4Address());
    std::sort(numbers.begin(), numbers.end());
    if (numbers.isEmpty())
        return QStringLiteral("-");
    const auto text = [](quint32 n) { return QHostAddress(n).toString(); };
    return numbers.size() == 1 ? text(numbers.first())
                               : text(numbers.first()) + QStringLiteral("-")
            + text(numbers.last()).section(QLatin1Char('.'), 3);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int rounds = argc > 1 ? std::atoi(argv[1]) : 1;
    const int imageMiB = argc > 2 ? std::atoi(argv[2]) : 8;
    QList<int> sizes;
    QString program = QStringLiteral(NEROVIA_CLI_PATH);
    for (int i = 3; i < argc; ++i) {
        char *end = nullptr;
        const long n = std::strtol(argv[i], &end, 10);
        // An argument is a size only if strtol() used all of it and the number is positive.
        // Anything else names the program, and the last such argument counts.
        if (end && *end == '\0' && n > 0)
            sizes.append(int(n));
        else
            program = QString::fromLocal8Bit(argv[i]);
    }
    if (sizes.isEmpty())
        sizes = {1, 8, 32, 50};
    // The ratio and the memory per device need a one-device run in each round, so one is put in
    // front when the caller named none.
    if (!sizes.contains(1))
        sizes.prepend(1);
    QTextStream out(stdout);
    out << "image " << imageMiB << " MiB, devices with the waits of real ones ("
        << deviceTiming.join(QLatin1Char(' ')) << ")" << Qt::endl;
    for (int r = 0; r < rounds; ++r) {
        // Unset until this round's one-device run is done. Sizes that the caller placed before 1
        // therefore print a ratio of 0.00 and "-" for the memory.
        qint64 oneMs = -1;
        long oneRss = -1;
        for (int devices : std::as_const(sizes)) {
            const Run run = upgradeBench(devices, imageMiB, program);
            // A bench that could not be set up or started ends the whole program, while a failed
            // upgrade does not: its exit code is printed with the other figures.
            if (!run.error.isEmpty()) {
                out << devices << " devices: " << run.error << Qt::endl;
                return 1;
            }
            if (devices == 1) {
                oneMs = run.wallMs;
                oneRss = run.peakRssKiB;
            }
            const int distinct
                = int(QSet<QString>(run.addresses.cbegin(), run.addresses.cend()).size());
            // Each arg() fills the lowest marker left, so the calls must stay in the order of the
            // numbers. With 9000 ms for one device, 11700 ms for 32 prints 1.30x; peaks of 26000
            // and 41500 KiB give 15500 / 31 = 500.0 KiB for each further device.
            out << QStringLiteral(
                "round %1, %2 devices: %3 ms, %4x of one; peak RSS %5 KiB (%6 KiB "
                "a device more than one); exit %7, %8 upgraded, %9 images "
                "intact; addresses given %10 (%11 distinct); transfers %12 ms (median), %13 ms "
                "(longest)")
                       .arg(r + 1)
                       .arg(devices)
                       .arg(run.wallMs)
                       .arg(oneMs > 0 ? double(run.wallMs) / double(oneMs) : 0.0, 0, 'f', 2)
                       .arg(run.peakRssKiB)
                       .arg(devices > 1 && oneRss > 0 ? QString::number(
                                double(run.peakRssKiB - oneRss) / (devices - 1), 'f', 1)
                                                      : QStringLiteral("-"))
                       .arg(run.exitCode)
                       .arg(run.upgraded)
                       .arg(run.intact)
                       .arg(addressRange(run.addresses))
                       .arg(distinct)
                       .arg(run.transferMs.isEmpty() ? -1
                                                     : run.transferMs.at(run.transferMs.size() / 2))
                       .arg(run.transferMs.isEmpty() ? -1 : run.transferMs.last())
                << Qt::endl;
        }
    }
    return 0;
}
