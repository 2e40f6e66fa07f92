// bench_upgrade [rounds] [wizard|console|both] [program]: the wizard upgrades one emulated device
// from its discovery page to its completion page, with the auto-run timing of a configuration that
// says only "on"; nerovia-cli upgrades it from its launch to its exit. Each phase is read from the
// emulator's event log and set beside the waits the device itself takes in it. program is another
// nerovia-cli to measure.

#include "application.h"
#include "devicelab.h"
#include "mywizard.h"
#include "wizardpage.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <functional>

namespace {

// The device's own timing: entering the bootloader, the BOOTP interval, flash and boot.
const QStringList deviceTiming {QStringLiteral("--upgrade-delay"), QStringLiteral("2000"),
    QStringLiteral("--bootp-interval"), QStringLiteral("2000"), QStringLiteral("--flash-time"),
    QStringLiteral("2000"), QStringLiteral("--boot-time"), QStringLiteral("1000")};

// One printed row: the span the benchmark measured between two moments, and the part of it that is
// put down to the device.
struct Phase
{
    QString name;
    // Stays -1 when either end of the phase was not seen, and is printed that way.
    double hostMs = -1;
    double deviceMs = 0;
};

// The result of one upgrade. When error is set, the round was given up and the other fields hold
// nothing to report.
struct Round
{
    QList<Phase> phases;
    double wholeMs = -1;
    double deviceMs = 0;
    int bootpAsked = 0;
    // Each page the wizard showed, with the time it stayed.
    QList<QPair<QString, double>> pages;
    QString error;
};

// Searches over the emulator's events. Times are the events' own "t" values, and -1 means not
// found, so a result can be tested with >= 0.
class Log
{
public:
    explicit Log(const QList<QJsonObject> &events)
        : m_events(events)
    { }

    // Time of the first event after `after` that fits, or -1.
    double first(const std::function<bool(const QJsonObject &)> &fits, double after = -1) const
    {
        // The scan takes the first fit in list order, which is the earliest one only because the
        // log is written in order of time. The bound is inclusive: an event exactly at `after`
        // still counts.
        for (const QJsonObject &e : m_events) {
            const double t = e.value(QStringLiteral("t")).toDouble();
            if (t >= after && fits(e))
                return t;
        }
        return -1;
    }
    double first(const QString &event, double after = -1) const
    {
        return first(
            [&](const QJsonObject &e) {
                return e.value(QStringLiteral("event")).toString() == event;
            },
            after);
    }
    double state(const QString &to, double after) const
    {
        return first(
            [&](const QJsonObject &e) {
                return e.value(QStringLiteral("event")).toString() == QLatin1String("state")
                    && e.value(QStringLiteral("to")).toString() == to;
            },
            after);
    }
    // Both bounds are inclusive, so an event that falls on either end of the span is counted.
    int count(const QString &event, double from, double to) const
    {
        int n = 0;
        for (const QJsonObject &e : m_events) {
            const double t = e.value(QStringLiteral("t")).toDouble();
            if (e.value(QStringLiteral("event")).toString() == event && t >= from && t <= to)
                ++n;
        }
        return n;
    }

private:
    QList<QJsonObject> m_events;
};

void addPhase(Round &round, const char *name, double from, double to, double own)
{
    round.phases.append({QString::fromLatin1(name), from >= 0 && to >= 0 ? to - from : -1, own});
    round.deviceMs += own;
}

// The phases from "software upgrade" until the new software answered a search, each with the
// device's own wait in it; the time of that answer (-1 without one).
double addBootLoaderPhases(Round &round, const Log &log, double command)
{
    const double bootLoader = log.first(QStringLiteral("bootloader_started"), command);
    const double firstAsk = log.first(QStringLiteral("bootp_request"), command);
    const double secondAsk = log.first(QStringLiteral("bootp_request"), firstAsk + 1);
    const double reply = log.first(QStringLiteral("bootp_reply"), command);
    const double loaded = log.first(QStringLiteral("tftp_done"), reply);
    const double flashed = log.first(QStringLiteral("flashed"), loaded);
    const double operational = log.state(QStringLiteral("operational"), flashed);
    const double foundAgain = log.first(QStringLiteral("search"), operational);
    round.bootpAsked = log.count(QStringLiteral("bootp_request"), command, reply);
    addPhase(round, "command to first BOOTP request", command, firstAsk, bootLoader - command);
    // Answered before its next request, the device waited on the host alone; answered at its
    // next request, the interval between its requests is its own.
    addPhase(round, "BOOTP reply", firstAsk, reply,
        secondAsk >= 0 && secondAsk <= reply ? secondAsk - firstAsk : 0);
    addPhase(round, "TFTP", reply, loaded, 0);
    addPhase(round, "flash", loaded, flashed, flashed - loaded);
    addPhase(round, "device found again", flashed, foundAgain, operational - flashed);
    return foundAgain;
}

double commandReceived(const Log &log)
{
    return log.first([](const QJsonObject &e) {
        return e.value(QStringLiteral("cmd")).toString() == QLatin1String("software upgrade");
    });
}

// A fresh lab with the emulated device and the image at imagePath; the emulator's clock at its
// start, on the monotonic clock of this process (-1 and round.error on failure).
double setUpLab(DeviceLab &lab, const QString &imagePath, Round &round)
{
    if (!lab.setUp()) {
        round.error = lab.error;
        return -1;
    }
    QFile::remove(imagePath);
    if (lab.writeImage({QStringLiteral("--image-version"), QStringLiteral("6.0.1.4.0"),
                           QStringLiteral("--image-size"), QStringLiteral("131072")},
               QStringLiteral("image.bin"))
            .isEmpty()
        || (imagePath != lab.path(QStringLiteral("image.bin"))
            && !QFile::copy(lab.path(QStringLiteral("image.bin")), imagePath))) {
        round.error = QStringLiteral("image: ") + lab.error;
        return -1;
    }
    if (!lab.startSim(deviceTiming)) {
        round.error = lab.error;
        return -1;
    }
    const QList<QJsonObject> started = lab.events(QStringLiteral("started"));
    const double simClock
        = started.isEmpty() ? -1 : started.first().value(QStringLiteral("clock")).toDouble(-1);
    if (simClock < 0)
        round.error = QStringLiteral("the emulator's log has no clock reference");
    return simClock;
}

// The wizard's whole upgrade, measured phase by phase in the order the phases happen.
Round runWizard(const QString &imageDir)
{
    Round round;
    DeviceLab lab;
    const QString image = QDir(imageDir).filePath(
        QStringLiteral("bench_upgrade_%1.bin").arg(QCoreApplication::applicationPid()));
    const double simClock = setUpLab(lab, image, round);
    if (simClock < 0) {
        QFile::remove(image);
        return round;
    }

    QElapsedTimer clock;
    clock.start();
    // The host's times on the emulator's clock.
    auto now = [&] { return double(clock.msecsSinceReference() + clock.elapsed()) - simClock; };
    QMap<int, double> shown;
    {
        CMyWizard wizard;
        for (int i = 0; i < CMyWizard::PageCount; ++i) {
            QObject::connect(wizard.page(i), &CWizardPage::setActive, [&, i] {
                if (!shown.contains(i))
                    shown.insert(i, now());
            });
        }
        wizard.show();
        // Welcome and licence wait for the user; the rest runs by itself in auto-run.
        wizard.slotNext();
        if (wizard.currentPage() == wizard.page(CMyWizard::PageLicense))
            wizard.slotNext();
        QElapsedTimer limit;
        limit.start();
        while (!shown.contains(CMyWizard::PageCompletion) && !shown.contains(CMyWizard::PageFailed)
            && limit.elapsed() < 240000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        wizard.close();
    }
    QFile::remove(image);
    if (!shown.contains(CMyWizard::PageCompletion)) {
        round.error = QStringLiteral("the wizard did not reach its completion page");
        return round;
    }

    const Log log(lab.events());
    const double discover = shown.value(CMyWizard::PageDiscover, -1);
    // The upgrade page starts its backup as it is shown; the device may log the first request
    // before the page's own signal has reached us.
    const double firstDownload = log.first([](const QJsonObject &e) {
        return e.value(QStringLiteral("method")).toString() == QLatin1String("DOWNLOAD-FILE");
    });
    double upgradePage = shown.value(CMyWizard::PageUpgrade, -1);
    if (firstDownload >= 0 && firstDownload < upgradePage)
        upgradePage = firstDownload;
    const double command = commandReceived(log);
    static const char *const pageNames[] = {"welcome", "licence", "discovery", "not found",
        "device list", "device", "image", "overview", "upgrade", "failed", "completion"};
    QList<QPair<double, int>> order;
    for (auto it = shown.cbegin(); it != shown.cend(); ++it)
        order.append({it.value(), it.key()});
    std::sort(order.begin(), order.end());
    for (int i = 0; i + 1 < order.size(); ++i) {
        const int page = order.at(i).second;
        round.pages.append(
            {QString::fromLatin1(page >= 0 && page < CMyWizard::PageCount ? pageNames[page] : "?"),
                order.at(i + 1).first - order.at(i).first});
    }

    addPhase(round, "discovery (and the auto-run pages)", discover, upgradePage, 0);
    addPhase(round, "backup", upgradePage, command, 0);
    const double foundAgain = addBootLoaderPhases(round, log, command);
    const double restored = log.first(QStringLiteral("config_loaded"), foundAgain);
    const double completion = shown.value(CMyWizard::PageCompletion);
    addPhase(round, "restore", foundAgain, restored, 0);
    addPhase(round, "completion", restored, completion, 0);
    round.wholeMs = completion - discover;
    return round;
}

// `nerovia-cli upgrade` of the device, measured from outside: from its launch to its exit.
Round runConsole(const QString &program)
{
    Round round;
    DeviceLab lab;
    const QString image = lab.path(QStringLiteral("image.bin"));
    const double simClock = setUpLab(lab, image, round);
    if (simClock < 0)
        return round;
    QElapsedTimer clock;
    clock.start();
    const double launched = double(clock.msecsSinceReference()) - simClock;
    QProcess *cli = lab.lab.start(lab.hostNs,
        {QStringLiteral("env"), QStringLiteral("XDG_DATA_HOME=") + lab.path(QStringLiteral("xdg")),
            program, QStringLiteral("upgrade"), QStringLiteral("NVSIM0001"), image});
    if (!cli || !cli->waitForFinished(240000)) {
        round.error = QStringLiteral("nerovia-cli upgrade did not end");
        return round;
    }
    const double ended = launched + double(clock.elapsed());
    if (cli->exitStatus() != QProcess::NormalExit || cli->exitCode() != 0) {
        round.error = QStringLiteral("nerovia-cli upgrade failed: ")
            + QString::fromLocal8Bit(cli->readAll()).trimmed();
        return round;
    }

    const Log log(lab.events());
    const double command = commandReceived(log);
    addPhase(round, "start, search, INFO and backup", launched, command, 0);
    const double foundAgain = addBootLoaderPhases(round, log, command);
    const double restored = log.first(QStringLiteral("config_loaded"), foundAgain);
    addPhase(round, "restore", foundAgain, restored, 0);
    addPhase(round, "INFO and exit", restored, ended, 0);
    round.wholeMs = ended - launched;
    return round;
}

void print(QTextStream &out, const QString &title, const Round &round)
{
    out << title << Qt::endl;
    out << QStringLiteral("  %1 %2 %3")
               .arg(QStringLiteral("phase"), -36)
               .arg(QStringLiteral("host ms"), 9)
               .arg(QStringLiteral("device ms"), 10)
        << Qt::endl;
    for (const Phase &p : round.phases)
        out << QStringLiteral("  %1 %2 %3")
                   .arg(p.name, -36)
                   .arg(p.hostMs, 9, 'f', 0)
                   .arg(p.deviceMs, 10, 'f', 0)
            << Qt::endl;
    if (!round.pages.isEmpty()) {
        QStringList pages;
        for (const auto &page : round.pages)
            pages.append(QStringLiteral("%1 %2").arg(page.first).arg(page.second, 0, 'f', 0));
        out << "  pages (ms): " << pages.join(QStringLiteral(", ")) << Qt::endl;
    }
    out << QStringLiteral("  whole %1 ms, device's own %2 ms, ratio %3; the bootloader was "
                          "answered on its request no. %4")
               .arg(round.wholeMs, 0, 'f', 0)
               .arg(round.deviceMs, 0, 'f', 0)
               .arg(round.wholeMs / round.deviceMs, 0, 'f', 2)
               .arg(round.bootpAsked)
        << Qt::endl;
}

QString median(QList<double> ratios)
{
    std::sort(ratios.begin(), ratios.end());
    return QString::number(ratios.at(ratios.size() / 2), 'f', 2);
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir runtime;
    qputenv("XDG_RUNTIME_DIR", runtime.path().toLocal8Bit());
    qputenv("NEROVIA_TEST_SECRETS", "none");
    QStandardPaths::setTestModeEnabled(true);
    CApplication app(argc, argv);
    // The default auto-run timing: the configuration says "on" and nothing more.
    app.setProperty(QStringLiteral("AutoRun"), QStringLiteral("on"));
    app.setProperty(QStringLiteral("AutoRunTimeout"), 1000);
    app.setProperty(QStringLiteral("AutoRunCnt"), 0);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    const QString which = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QStringLiteral("both");
    const bool wizard = which != QLatin1String("console");
    const bool console = which != QLatin1String("wizard");
    // Another nerovia-cli to measure: an older build copied aside with its commands' module.
    const QString program
        = argc > 3 ? QString::fromLocal8Bit(argv[3]) : QStringLiteral(NEROVIA_CLI_PATH);
    QTextStream out(stdout);

    QList<double> wizardRatios;
    QList<double> consoleRatios;
    for (int r = 0; r < rounds; ++r) {
        if (wizard) {
            app.setProperty(QStringLiteral("AutoRunCnt"), 0);
            const Round round = runWizard(QCoreApplication::applicationDirPath());
            if (!round.error.isEmpty()) {
                out << "round " << r + 1 << ", wizard: " << round.error << Qt::endl;
                return 1;
            }
            print(out, QStringLiteral("round %1, wizard").arg(r + 1), round);
            wizardRatios.append(round.wholeMs / round.deviceMs);
        }
        if (console) {
            const Round round = runConsole(program);
            if (!round.error.isEmpty()) {
                out << "round " << r + 1 << ", nerovia-cli: " << round.error << Qt::endl;
                return 1;
            }
            print(out, QStringLiteral("round %1, nerovia-cli upgrade").arg(r + 1), round);
            consoleRatios.append(round.wholeMs / round.deviceMs);
        }
    }
    if (wizard)
        out << "wizard: median ratio " << median(wizardRatios) << " of " << rounds << " rounds"
            << Qt::endl;
    if (console)
        out << "nerovia-cli upgrade: median ratio " << median(consoleRatios) << " of " << rounds
            << " rounds" << Qt::endl;
    return 0;
}
