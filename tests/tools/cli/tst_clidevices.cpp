#include "clirunner.h"
#include "configbackup.h"
#include "emulatorlog.h"
#include "imagefiles.h"
#include "netnslab.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>
#include <vector>

// nerovia-cli as a technician runs it, against emulated devices: the program in the "host"
// namespace (10.77.0.1/24 on h0), the emulators in "dev" (10.77.0.2/24 on d0). Runs that wait
// on time-outs or on the device's pace go on at the same time, each in a pair of its own
// ("host1" and "dev1", ..., addressed alike). What the devices received is read from the
// emulators' event logs.

namespace {

QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

// "fifo", "character special file", "directory", ... as stat(1) names them.
QString fileType(const QString &path)
{
    QProcess stat;
    stat.start("stat", {"-c", "%F", path});
    stat.waitForFinished();
    return QString::fromUtf8(stat.readAllStandardOutput()).trimmed();
}

QByteArray randomBytes(int size)
{
    QByteArray bytes(size, Qt::Uninitialized);
    QRandomGenerator gen(4711);
    for (char &c : bytes)
        c = char(gen.bounded(256));
    return bytes;
}

// The flashing and starting phases' (phase, percent) in the order nerovia-cli showed them;
// lines of JSON that do not parse are counted in bad.
QList<QPair<QString, int>> startupShown(const CliRun &run, bool json, int *bad = nullptr)
{
    QList<QPair<QString, int>> shown;
    if (json) {
        for (const QJsonObject &o : run.jsonLines(bad)) {
            const QString phase = o.value("phase").toString();
            if (o.value("event").toString() == "progress"
                && (phase == "flashing" || phase == "starting"))
                shown.append({phase, o.value("percent").toInt()});
        }
        return shown;
    }
    static const QRegularExpression line("^(flashing|starting): (\\d+)%$");
    for (const QByteArray &text : run.out.split('\n')) {
        const QRegularExpressionMatch m = line.match(QString::fromLocal8Bit(text));
        if (m.hasMatch())
            shown.append({m.captured(1), m.captured(2).toInt()});
    }
    if (bad)
        *bad = 0;
    return shown;
}

bool showsBetween(const QList<QPair<QString, int>> &shown, const QString &phase)
{
    return std::any_of(shown.begin(), shown.end(),
        [&](const auto &p) { return p.first == phase && p.second > 0 && p.second < 100; });
}

// One case of the start-up progress: nerovia-cli and its emulator in namespaces of their own,
// with a data folder of their own, so that the cases run at the same time.
struct StartupCase
{
    QString name;
    QStringList simArguments;
    QStringList arguments;
    bool json = false;
    QString folder;
    QString host;
    QProcess *sim = nullptr;
    std::unique_ptr<QProcess> cli;
    QByteArray out;
    // The emulator is stopped while it flashes, until the starting phase showed its progress.
    bool held = false;
    bool released = false;
    QElapsedTimer heldFor;
};

} // namespace

class tst_CliDevices : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void listFindsThreeDevicesOneInBootloader();
    void listEndsInTimeWhenDevicesIgnoreInfo();
    void infoOnLockedDevice();
    void passwordAskedOnTerminalWithoutEcho();
    void execPrintsTheOutput();
    void getAndPutRoundTrip();
    void getIntoSpecialFiles_data();
    void getIntoSpecialFiles();
    void getOntoFullDiskKeepsTheOldFile();
    void recoverBringsBootloaderDeviceBack();
    void startupPhasesShowTheirProgress();
    void recoverOverUsbFrameSocket();
    void recoverRefusesIncompatibleImage();
    void rejectedImageTellsTheBootloaderReason();
    void recoverWithoutPrivilegeIsAHostFailure();
    void unknownDeviceIsNotFound();
    void otherModeIsToldAtOnce_data();
    void otherModeIsToldAtOnce();
    void interruptClosesTheServers();
    void upgradeTwoDevicesInTurn();
    void upgradeAsksForForceWhereTheWizardAsks_data();
    void upgradeAsksForForceWhereTheWizardAsks();

private:
    bool addPair(const QString &suffix, QString *host, QString *dev);
    QProcess *startSim(
        const QStringList &args, const QString &logName, const QString &ns = QString());
    QList<QJsonObject> events(const QString &logName, const QString &event) const;
    QString writeImage(const QStringList &args, const QString &name);
    CliRun cli(const QStringList &args, int timeoutMs = 60000,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
    std::unique_ptr<QProcess> startCli(const QString &ns, const QStringList &args,
        const QProcessEnvironment &env = QProcessEnvironment::systemEnvironment());
    static CliRun collect(QProcess &cli, int timeoutMs, const QByteArray &readBefore = {});
    QStringList inHost() const
    {
        return {NeroviaTest::NetnsLab::ipProgram(), "netns", "exec", m_host};
    }
    bool bootpPortOpenInHost();
    void checkStartupPhases(
        const QString &name, const QString &logName, bool json, const CliRun &run);

    std::unique_ptr<NeroviaTest::NetnsLab> m_lab;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_host;
    QString m_dev;
};

void tst_CliDevices::init()
{
    NEROVIA_REQUIRE_ROOT();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_lab = std::make_unique<NeroviaTest::NetnsLab>();
    QVERIFY2(addPair(QString(), &m_host, &m_dev), qPrintable(m_lab->lastError()));
}

// "host" + suffix and "dev" + suffix, joined by h0 and d0: each pair is a network of its own.
bool tst_CliDevices::addPair(const QString &suffix, QString *host, QString *dev)
{
    return m_lab->addHostAndDevice(suffix, "10.77.0.1/24", "10.77.0.2/24", host, dev);
}

void tst_CliDevices::cleanup()
{
    m_lab.reset();
    m_dir.reset();
}

QProcess *tst_CliDevices::startSim(
    const QStringList &args, const QString &logName, const QString &ns)
{
    const QString log = m_dir->filePath(logName + ".jsonl");
    QProcess *sim = m_lab->start(ns.isEmpty() ? m_dev : ns,
        QStringList {NEROVIA_DEVSIM_PATH, "--interface", "d0", "--log", log} + args);
    const bool ready = QTest::qWaitFor(
        [&] { return sim->state() == QProcess::NotRunning || !events(logName, "ready").isEmpty(); },
        10000);
    if (!ready || sim->state() == QProcess::NotRunning) {
        qWarning("emulator did not start: %s", sim->readAll().constData());
        return nullptr;
    }
    return sim;
}

QList<QJsonObject> tst_CliDevices::events(const QString &logName, const QString &event) const
{
    return NeroviaTest::emulatorEvents(m_dir->filePath(logName + ".jsonl"), event);
}

QString tst_CliDevices::writeImage(const QStringList &args, const QString &name)
{
    return NeroviaTest::writeImage(m_dir->filePath(name), args);
}

CliRun tst_CliDevices::cli(const QStringList &args, int timeoutMs, const QProcessEnvironment &env)
{
    QProcessEnvironment e = env;
    e.remove("NEROVIA_PASSWORD");
    if (env.contains("NEROVIA_PASSWORD"))
        e.insert("NEROVIA_PASSWORD", env.value("NEROVIA_PASSWORD"));
    return runCli(inHost(), args, timeoutMs, e);
}

// nerovia-cli in ns, left running: runs that wait on the device's pace or on time-outs go on
// at the same time, each in namespaces of its own.
std::unique_ptr<QProcess> tst_CliDevices::startCli(
    const QString &ns, const QStringList &args, const QProcessEnvironment &env)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment e = env;
    e.remove("NEROVIA_PASSWORD");
    if (env.contains("NEROVIA_PASSWORD"))
        e.insert("NEROVIA_PASSWORD", env.value("NEROVIA_PASSWORD"));
    p->setProcessEnvironment(e);
    p->start(NeroviaTest::NetnsLab::ipProgram(),
        QStringList {"netns", "exec", ns.isEmpty() ? m_host : ns, cliPath()} + args);
    p->closeWriteChannel();
    return p;
}

// Waits for a run of startCli() and keeps what it printed (after readBefore, read already).
CliRun tst_CliDevices::collect(QProcess &cli, int timeoutMs, const QByteArray &readBefore)
{
    CliRun run;
    run.finished = cli.state() == QProcess::NotRunning || cli.waitForFinished(timeoutMs);
    if (!run.finished) {
        cli.kill();
        cli.waitForFinished(5000);
    }
    run.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    run.out = readBefore + cli.readAllStandardOutput();
    run.err = cli.readAllStandardError();
    if (cli.error() == QProcess::FailedToStart) {
        run.finished = false;
        run.exitCode = -1;
        run.err += cli.errorString().toLocal8Bit();
    }
    return run;
}

bool tst_CliDevices::bootpPortOpenInHost()
{
    QString table;
    m_lab->run(m_host, {"cat", "/proc/net/udp"}, &table);
    return table.contains(":0043 ");
}

void tst_CliDevices::listFindsThreeDevicesOneInBootloader()
{
    // The same three devices three times over, each set in a pair of namespaces of its own:
    // the three searches run at once.
    QStringList hosts {m_host};
    QStringList devs {m_dev};
    for (const QString suffix : {"1", "2"}) {
        QString host;
        QString dev;
        QVERIFY2(addPair(suffix, &host, &dev), qPrintable(m_lab->lastError()));
        hosts.append(host);
        devs.append(dev);
    }
    for (int i = 0; i < 3; ++i) {
        const QString n = QString::number(i);
        QVERIFY(startSim(
            {"--count", "2", "--build", "5.3.1.2.0", "--variant", "BE"}, "oper" + n, devs.at(i)));
        QVERIFY(startSim({"--bootloader", "--id-prefix", "BOOT", "--bootloader-flags", "0x24",
                             "--bootp-interval", "100", "--mac", "00:1B:2C:00:10:01"},
            "boot" + n, devs.at(i)));
    }

    QElapsedTimer clock;
    clock.start();
    const std::unique_ptr<QProcess> json
        = startCli(hosts.at(0), {"list", "--json", "--seconds", "2"});
    const std::unique_ptr<QProcess> table = startCli(hosts.at(1), {"list", "--seconds", "1"});
    const std::unique_ptr<QProcess> filter
        = startCli(hosts.at(2), {"list", "--seconds", "1", "--filter", "BOOT", "--json"});
    const CliRun run = collect(*json, 60000);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    // It searched the whole time it was given: a timer may not cut the search short.
    QVERIFY2(clock.elapsed() >= 2000, qPrintable(QString::number(clock.elapsed())));
    int bad = 0;
    // One JSON object a line, one line a device.
    const QList<QJsonObject> devices = run.jsonLines(&bad);
    QCOMPARE(bad, 0);
    QCOMPARE(devices.size(), 3);
    QCOMPARE(run.out.count('\n'), 3);
    QMap<QString, QJsonObject> byId;
    for (const QJsonObject &d : devices)
        byId.insert(d.value("id").toString(), d);
    QCOMPARE(byId.keys(), QStringList({"BOOT0001", "NVSIM0001", "NVSIM0002"}));
    // Operational devices and bootloaders write their MAC addresses differently; the list
    // gives them in one notation.
    const QRegularExpression macNotation("^([0-9A-F]{2}:){5}[0-9A-F]{2}$");
    for (const QJsonObject &d : std::as_const(byId)) {
        const QString mac = d.value("mac").toString();
        QVERIFY2(
            macNotation.match(mac).hasMatch(), qPrintable(d.value("id").toString() + ": " + mac));
    }

    for (const QString &id : {QString("NVSIM0001"), QString("NVSIM0002")}) {
        const QJsonObject d = byId.value(id);
        QCOMPARE(d.value("mode").toString(), QString("operational"));
        QCOMPARE(d.value("name").toString(), QString("Nerovia DSL Router"));
        QCOMPARE(d.value("build").toString(), QString("5.3.1.2.0 (BE)"));
        QCOMPARE(d.value("board").toString(), QString("NVR4410B"));
        QCOMPARE(d.value("interface").toString(), QString("h0"));
        QVERIFY2(d.value("address").toString().startsWith("10.77.0."), qPrintable(run.describe()));
        QVERIFY(!d.contains("reasons"));
    }
    QVERIFY(byId.value("NVSIM0001").value("address") != byId.value("NVSIM0002").value("address"));
    const QJsonObject boot = byId.value("BOOT0001");
    QCOMPARE(boot.value("mode").toString(), QString("bootloader"));
    QCOMPARE(boot.value("name").toString(), QString("Nerovia"));
    QCOMPARE(boot.value("address").toString(), QString());
    QCOMPARE(boot.value("board").toString(), QString("NVR4410B"));
    QCOMPARE(boot.value("build").toString(), QString("5.2.0.8.1"));
    QCOMPARE(boot.value("interface").toString(), QString("h0"));
    QCOMPARE(boot.value("reasons").toString(),
        QString("No system software. Failed to startup system software."));

    // The table for a reader, each device once, and the filter.
    const CliRun text = collect(*table, 60000);
    QVERIFY2(text.exitCode == 0, qPrintable(text.describe()));
    const QString out = QString::fromLocal8Bit(text.out);
    QVERIFY2(out.startsWith("ID "), qPrintable(out));
    QCOMPARE(out.count("NVSIM0001"), 1);
    QCOMPARE(out.count("BOOT0001"), 1);
    QVERIFY(out.contains(QRegularExpression("BOOT0001 +Nerovia +bootloader +- +5\\.2\\.0\\.8\\.1 "
                                            "+NVR4410B +h0\\n")));
    QVERIFY(out.contains("reasons: No system software. Failed to startup system software."));
    const CliRun filtered = collect(*filter, 60000);
    QCOMPARE(filtered.jsonLines().size(), 1);
    QCOMPARE(filtered.result().value("id").toString(), QString("BOOT0001"));
}

// Devices that answer the search and never their information request once kept `list`
// waiting about 5.5 s each, one after the other.
void tst_CliDevices::listEndsInTimeWhenDevicesIgnoreInfo()
{
    // The table for a reader meanwhile, against forty deaf devices of its own in a pair of
    // namespaces of its own: nine of them pass the filter and are asked all at once.
    QString readerHost;
    QString readerDev;
    QVERIFY2(addPair("1", &readerHost, &readerDev), qPrintable(m_lab->lastError()));
    QVERIFY(startSim({"--count", "40", "--ignore-first", "1000000"}, "reader", readerDev));
    const std::unique_ptr<QProcess> reader
        = startCli(readerHost, {"list", "--seconds", "1", "--filter", "NVSIM000"});

    // Devices are asked in the order they are found: the two that answer come first, the
    // forty deaf ones on a later search.
    QVERIFY(startSim({"--id-prefix", "FINE", "--count", "2"}, "fine"));
    // The emulator's log counts from its start on the same monotonic clock.
    QElapsedTimer clock;
    clock.start();
    const qint64 searchStart = clock.msecsSinceReference();
    const std::unique_ptr<QProcess> list = startCli(m_host, {"list", "--json", "--seconds", "4"});
    const auto finesAsked = [this] {
        int n = 0;
        for (const QJsonObject &e : events("fine", "request"))
            n += e.value("method").toString() == "INFO";
        return n;
    };
    QTRY_VERIFY_WITH_TIMEOUT(finesAsked() >= 2, 10000);
    QVERIFY(startSim({"--count", "40", "--ignore-first", "1000000"}, "deaf"));
    const CliRun run = collect(*list, 45000);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    const QList<QJsonObject> devices = run.jsonLines();
    QCOMPARE(devices.size(), 42);
    int deaf = 0;
    for (const QJsonObject &o : devices) {
        const QString id = o.value("id").toString();
        if (id.startsWith("FINE")) {
            QVERIFY2(!o.contains("info_missing"), qPrintable(id));
            QVERIFY2(!o.value("build").toString().isEmpty(), qPrintable(id));
            continue;
        }
        ++deaf;
        QVERIFY2(o.value("info_missing").toString().contains("information"), qPrintable(id));
    }
    QCOMPARE(deaf, 40);

    // The devices were asked as soon as they were found, while the search went on, and never
    // more than 16 at a time: a deaf device's request runs 5.5 s, so the devices first asked
    // within 5 s of the first request were all asked at once.
    const QList<QJsonObject> started = events("fine", "started");
    QCOMPARE(started.size(), 1);
    double firstAsked = -1;
    for (const QJsonObject &e : events("fine", "request")) {
        if (e.value("method").toString() == "INFO") {
            firstAsked = e.value("t").toDouble();
            break;
        }
    }
    QVERIFY(firstAsked >= 0);
    const double simClock = started.first().value("clock").toDouble();
    QVERIFY2(simClock + firstAsked < searchStart + 4000,
        qPrintable(QString::number(simClock + firstAsked - searchStart)));
    firstAsked = -1;
    QMap<QString, double> asked;
    for (const QJsonObject &e : events("deaf", "request")) {
        if (e.value("method").toString() != "INFO")
            continue;
        const double t = e.value("t").toDouble();
        if (firstAsked < 0)
            firstAsked = t;
        if (!asked.contains(e.value("dev").toString()))
            asked.insert(e.value("dev").toString(), t);
    }
    QVERIFY(firstAsked >= 0);
    int atOnce = 0;
    for (const double t : std::as_const(asked))
        atOnce += t < firstAsked + 5000;
    QVERIFY2(atOnce >= 1 && atOnce <= 16, qPrintable(QString::number(atOnce)));

    // The reason in the table for a reader; nine deaf devices, asked all at once.
    const CliRun text = collect(*reader, 45000);
    QVERIFY2(text.finished && text.exitCode == 0, qPrintable(text.describe()));
    QCOMPARE(text.out.count("NVSIM000"), 9);
    QVERIFY2(text.out.contains("    no answer to the information request"), text.out.constData());
}

void tst_CliDevices::infoOnLockedDevice()
{
    QVERIFY(startSim(
        {"--id-prefix", "LOCK", "--user", "admin", "--password", "s3cret", "--build", "5.4.0.14.0"},
        "lock"));
    const CliRun locked = cli({"info", "LOCK0001", "--user", "admin"});
    QVERIFY2(locked.exitCode == 3, qPrintable(locked.describe()));
    QVERIFY(locked.err.contains("Authentication failed!"));
    QVERIFY(!locked.err.contains("wizard"));
    QVERIFY(locked.out.isEmpty());

    // The right password without the user name: the message points at the missing name.
    QProcessEnvironment withPassword = QProcessEnvironment::systemEnvironment();
    withPassword.insert("NEROVIA_PASSWORD", "s3cret");
    const CliRun noUser = cli({"info", "LOCK0001"}, 60000, withPassword);
    QVERIFY2(noUser.exitCode == 3, qPrintable(noUser.describe()));
    QVERIFY2(noUser.err.contains("A user name may be missing: give it with --user NAME."),
        qPrintable(noUser.describe()));
    const CliRun withUser = cli({"info", "LOCK0001", "--user", "admin"}, 60000, withPassword);
    QVERIFY2(withUser.exitCode == 0, qPrintable(withUser.describe()));

    QFile pw(m_dir->filePath("pw"));
    QVERIFY(pw.open(QIODevice::WriteOnly));
    pw.write("s3cret\n");
    pw.close();
    QVERIFY(pw.setPermissions(QFile::ReadOwner | QFile::WriteOwner));
    const CliRun open
        = cli({"info", "LOCK0001", "--user", "admin", "--password-file", pw.fileName()});
    QVERIFY2(open.exitCode == 0, qPrintable(open.describe()));
    QVERIFY2(open.out.contains("_BUILD: 5.4.0.14.0\n"), qPrintable(open.describe()));
    QVERIFY(open.out.contains("_BOARD_NAME: NVR4410B\n"));
    QVERIFY(open.err.isEmpty());

    const CliRun json
        = cli({"info", "LOCK0001", "--user", "admin", "--password-file", pw.fileName(), "--json"});
    QVERIFY2(json.exitCode == 0, qPrintable(json.describe()));
    QCOMPARE(json.result().value("properties").toObject().value("_BUILD").toString(),
        QString("5.4.0.14.0"));

    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("NEROVIA_PASSWORD", "s3cret");
    QCOMPARE(cli({"info", "LOCK0001", "--user", "admin"}, 60000, env).exitCode, 0);
    env.insert("NEROVIA_PASSWORD", "wrong");
    const CliRun wrong = cli({"info", "LOCK0001", "--user", "admin", "--json"}, 60000, env);
    QCOMPARE(wrong.exitCode, 3);
    QCOMPARE(wrong.result().value("exit_code").toInt(), 3);

    // A password on the command line is refused before anything is sent.
    const int requests = events("lock", "request").size();
    QCOMPARE(cli({"info", "LOCK0001", "--password", "s3cret"}).exitCode, 1);
    QCOMPARE(events("lock", "request").size(), requests);
}

void tst_CliDevices::passwordAskedOnTerminalWithoutEcho()
{
    const QString script = QStandardPaths::findExecutable("script");
    QVERIFY2(!script.isEmpty(), "script (util-linux) is missing");
    QVERIFY(startSim({"--id-prefix", "LOCK", "--user", "admin", "--password", "s3cret"}, "lock"));
    // script gives the program a terminal of its own; the password is typed once the
    // prompt shows, as a person would.
    const QString command = QStringList {NeroviaTest::NetnsLab::ipProgram(), "netns", "exec",
        m_host, cliPath(), "info", "LOCK0001", "--user", "admin"}
                                .join(' ');
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("NEROVIA_PASSWORD");
    p.setProcessEnvironment(env);
    p.start(script, {"-qec", command, "/dev/null"});
    QVERIFY(p.waitForStarted());
    QByteArray seen;
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     seen += p.readAllStandardOutput();
                     return seen.contains("Password for admin@LOCK0001: ");
                 },
                 20000),
        seen.constData());
    p.write("s3cret\n");
    QVERIFY(p.waitForFinished(30000));
    seen += p.readAllStandardOutput();
    QCOMPARE(p.exitCode(), 0);
    QVERIFY2(seen.contains("_BOARD_NAME: NVR4410B"), seen.constData());
    QVERIFY2(!seen.contains("s3cret"), "the password was echoed");
    // The device was asked twice: first without, then with the typed password.
    const QList<QJsonObject> requests = events("lock", "request");
    QCOMPARE(requests.size(), 2);
    QVERIFY(!requests.first().value("credentials").toBool());
    QVERIFY(requests.last().value("credentials").toBool());

    // Ctrl+C at the prompt ends the program without another request.
    QProcess again;
    again.setProcessEnvironment(env);
    again.start(script, {"-qec", command, "/dev/null"});
    QVERIFY(again.waitForStarted());
    seen.clear();
    QVERIFY2(QTest::qWaitFor(
                 [&] {
                     seen += again.readAllStandardOutput();
                     return seen.contains("Password for admin@LOCK0001: ");
                 },
                 20000),
        seen.constData());
    again.write("\x03");
    QVERIFY2(again.waitForFinished(10000), "Ctrl+C at the prompt did not end the program");
    QCOMPARE(again.exitCode(), 130);
    QCOMPARE(events("lock", "request").size(), 3);
}

void tst_CliDevices::execPrintsTheOutput()
{
    QVERIFY(startSim({"--languages", "en,fr,nl"}, "oper"));
    const CliRun run = cli({"exec", "NVSIM0001", "language", "list"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QCOMPARE(QString::fromLocal8Bit(run.out),
        QString("CODE  LANGUAGE\nen    language en\nfr    language fr\nnl    language nl\n"
                "??    (none)\n"));
    bool sent = false;
    for (const QJsonObject &e : events("oper", "request"))
        sent = sent || e.value("cmd").toString() == "language list";
    QVERIFY2(sent, "the emulator never got the command");

    const CliRun json = cli({"exec", "--json", "NVSIM0001", "config", "save"});
    QVERIFY2(json.exitCode == 0, qPrintable(json.describe()));
    QCOMPARE(json.result().value("output").toString(), QString("Configuration saved.\n"));
    QCOMPARE(events("oper", "config_saved").size(), 1);

    // A command the device does not know fails the transfer.
    const CliRun unknown = cli({"exec", "NVSIM0001", "no", "such", "command"});
    QVERIFY2(unknown.exitCode == 4, qPrintable(unknown.describe()));
    QVERIFY2(unknown.err.contains("does not know the command"), qPrintable(unknown.describe()));
    QVERIFY2(!unknown.err.contains("not responding"), qPrintable(unknown.describe()));
}

void tst_CliDevices::getAndPutRoundTrip()
{
    QVERIFY(startSim({}, "oper"));
    // Several datagrams each way.
    const QByteArray blob = randomBytes(20000);
    const QString local = m_dir->filePath("blob.bin");
    QFile f(local);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(blob);
    f.close();

    const CliRun put = cli({"put", "NVSIM0001", local, "--base64", "--json"});
    QVERIFY2(put.exitCode == 0, qPrintable(put.describe()));
    QCOMPARE(put.result().value("sha256").toString(), sha256(blob));
    const QList<QJsonObject> uploads = events("oper", "upload");
    QCOMPARE(uploads.size(), 1);
    QCOMPARE(uploads.first().value("file").toString(), QString("blob.bin"));
    QCOMPARE(uploads.first().value("bytes").toInt(), blob.size());
    QCOMPARE(uploads.first().value("sha256").toString(), sha256(blob));

    const QString back = m_dir->filePath("blob.back");
    const CliRun get = cli({"get", "NVSIM0001", "blob.bin", "--base64", "-o", back});
    QVERIFY2(get.exitCode == 0, qPrintable(get.describe()));
    QFile b(back);
    QVERIFY(b.open(QIODevice::ReadOnly));
    QVERIFY2(b.readAll() == blob, "the downloaded file differs");
    const QList<QJsonObject> downloads = events("oper", "download");
    QCOMPARE(downloads.size(), 1);
    QCOMPARE(downloads.first().value("sha256").toString(), sha256(blob));

    // A text file without Base64, to standard output.
    QByteArray text;
    for (int i = 0; i < 300; ++i)
        text += "line " + QByteArray::number(i) + " of the configuration file\r\n";
    const QString textFile = m_dir->filePath("big.ini");
    QFile t(textFile);
    QVERIFY(t.open(QIODevice::WriteOnly));
    t.write(text);
    t.close();
    QCOMPARE(cli({"put", "NVSIM0001", textFile, "--name", "copy.ini"}).exitCode, 0);
    QCOMPARE(events("oper", "upload").last().value("sha256").toString(), sha256(text));
    const CliRun textBack = cli({"get", "NVSIM0001", "copy.ini"});
    QVERIFY2(textBack.exitCode == 0, qPrintable(textBack.err));
    QVERIFY2(textBack.out == text, "the text file came back changed");

    // Binary bytes need Base64; a missing device file fails the transfer.
    QCOMPARE(cli({"put", "NVSIM0001", local}).exitCode, 1);
    const CliRun missing = cli({"get", "NVSIM0001", "missing.ini", "-o", m_dir->filePath("m")});
    QVERIFY2(missing.exitCode == 4, qPrintable(missing.describe()));
    QVERIFY2(missing.err.contains("\"missing.ini\""), qPrintable(missing.describe()));
    QVERIFY(!QFile::exists(m_dir->filePath("m")));
}

void tst_CliDevices::getIntoSpecialFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("message");
    QTest::newRow("fifo") << "fifo" << 0 << "";
    QTest::newRow("null device") << "null" << 0 << "";
    // What this computer cannot write is a local error, not a failed transfer.
    QTest::newRow("full device") << "full" << 1 << "No space left on device";
    QTest::newRow("directory") << "directory" << 1 << "is a directory";
}

// A download onto a device or FIFO writes into it; the atomic replacement is for regular
// files only, so /dev/null must stay /dev/null.
void tst_CliDevices::getIntoSpecialFiles()
{
    QFETCH(QString, kind);
    QFETCH(int, exitCode);
    QFETCH(QString, message);
    QVERIFY(startSim({}, "oper"));
    const QByteArray blob = randomBytes(5000);
    const QString local = m_dir->filePath("special.bin");
    QFile f(local);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(blob);
    f.close();
    QCOMPARE(cli({"put", "NVSIM0001", local, "--base64"}).exitCode, 0);

    const QString target = m_dir->filePath("target");
    QProcess reader;
    if (kind == "fifo") {
        QCOMPARE(QProcess::execute("mkfifo", {target}), 0);
        reader.start("cat", {target});
        QVERIFY(reader.waitForStarted());
    } else if (kind == "null") {
        QCOMPARE(QProcess::execute("mknod", {target, "c", "1", "3"}), 0);
    } else if (kind == "full") {
        QCOMPARE(QProcess::execute("mknod", {target, "c", "1", "7"}), 0);
    } else {
        QVERIFY(QDir().mkdir(target));
    }
    const QString typeBefore = fileType(target);

    const CliRun get = cli({"get", "NVSIM0001", "special.bin", "--base64", "-o", target});
    QVERIFY2(get.finished && get.exitCode == exitCode, qPrintable(get.describe()));
    QVERIFY2(get.err.contains(message.toUtf8()), qPrintable(get.describe()));
    QCOMPARE(fileType(target), typeBefore);
    if (kind == "fifo") {
        QVERIFY(reader.waitForFinished(10000));
        QVERIFY2(reader.readAllStandardOutput() == blob, "the FIFO's reader got other bytes");
    }
    const QStringList left = QDir(m_dir->path()).entryList({"target.*"}, QDir::AllEntries);
    QVERIFY2(left.isEmpty(), qPrintable(left.join(' ')));
}

// A full disk gives the system's reason, and the file that was there stays whole.
void tst_CliDevices::getOntoFullDiskKeepsTheOldFile()
{
    QVERIFY(startSim({}, "oper"));
    const QByteArray blob = randomBytes(40000);
    const QString local = m_dir->filePath("big.bin");
    QFile f(local);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(blob);
    f.close();
    QCOMPARE(cli({"put", "NVSIM0001", local, "--base64"}).exitCode, 0);

    const QString disk = m_dir->filePath("disk");
    QVERIFY(QDir().mkdir(disk));
    QCOMPARE(QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=16k", "tmpfs", disk}), 0);
    auto unmount = qScopeGuard([&] { QProcess::execute("umount", {disk}); });
    const QString target = disk + "/old.bin";
    QFile old(target);
    QVERIFY(old.open(QIODevice::WriteOnly));
    QCOMPARE(old.write("the old file"), qint64(12));
    old.close();

    const CliRun get = cli({"get", "NVSIM0001", "big.bin", "--base64", "-o", target});
    QVERIFY2(get.finished && get.exitCode == 1, qPrintable(get.describe()));
    QVERIFY2(get.err.contains("No space left on device"), qPrintable(get.describe()));
    QVERIFY(old.open(QIODevice::ReadOnly));
    QCOMPARE(old.readAll(), QByteArray("the old file"));
    QCOMPARE(QDir(disk).entryList(QDir::Files), QStringList {"old.bin"});
}

void tst_CliDevices::recoverBringsBootloaderDeviceBack()
{
    const QString image
        = writeImage({"--image-version", "6.0.1.4.0", "--image-size", "150000"}, "image.bin");
    QVERIFY(!image.isEmpty());
    QFile imageFile(image);
    QVERIFY(imageFile.open(QIODevice::ReadOnly));
    const QByteArray imageBytes = imageFile.readAll();
    QVERIFY(startSim({"--bootloader", "--id-prefix", "BOOT", "--bootp-interval", "100",
                         "--flash-time", "0", "--boot-time", "0"},
        "boot"));

    const CliRun run = cli({"recover", "BOOT0001", image, "--json"}, 120000);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    int bad = 0;
    const QList<QJsonObject> lines = run.jsonLines(&bad);
    QCOMPARE(bad, 0);
    const QJsonObject &result = lines.last();
    QVERIFY2(result.value("ok").toBool(), qPrintable(run.describe()));
    QCOMPARE(result.value("build").toString(), QString("6.0.1.4.0"));
    QCOMPARE(result.value("mode").toString(), QString("operational"));
    // The transfer's progress as JSON lines, ending with the whole image.
    int lastDone = -1;
    bool address = false;
    for (const QJsonObject &o : lines) {
        address = address || o.value("event").toString() == "address";
        if (o.value("event").toString() == "progress"
            && o.value("phase").toString() == "transfer") {
            QVERIFY(o.value("done").toInt() >= lastDone);
            lastDone = o.value("done").toInt();
            QCOMPARE(o.value("total").toInt(), imageBytes.size());
        }
    }
    QVERIFY(address);
    QCOMPARE(lastDone, imageBytes.size());

    const QList<QJsonObject> transfers = events("boot", "tftp_done");
    QCOMPARE(transfers.size(), 1);
    QCOMPARE(transfers.first().value("bytes").toInt(), imageBytes.size());
    QCOMPARE(transfers.first().value("sha256").toString(), sha256(imageBytes));
    QCOMPARE(events("boot", "flashed").size(), 1);

    // Plain lines for a reader, the device now operational.
    const CliRun list = cli({"list", "--seconds", "1", "--json"});
    const QList<QJsonObject> devices = list.jsonLines();
    QCOMPARE(devices.size(), 1);
    QCOMPARE(devices.first().value("mode").toString(), QString("operational"));
    QCOMPARE(devices.first().value("build").toString(), QString("6.0.1.4.0"));
}

// After the transfer the device is silent while it writes the image and starts it. The
// progress goes through both, by the clock, instead of standing at 0% until the device answers.
// One run of programs at their own pace, told in the order it happens.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void tst_CliDevices::startupPhasesShowTheirProgress()
{
    // The emulator writes the image as long as nerovia-cli reckons for its size (10 s for
    // less than 20 KiB). The start has 35 s of the wait, and lines are printed every 10%: a
    // device that starts in a few seconds may be back before the starting phase showed a
    // step. So the emulator is stopped while it writes and goes on only once nerovia-cli
    // showed one, as a device slower than that but well within its share; it then starts at
    // once.
    const QStringList timing {
        "--bootp-interval", "100", "--flash-time", "10000", "--boot-time", "0"};
    const QStringList boot = QStringList {"--bootloader", "--id-prefix", "BOOT"} + timing;
    const QStringList oper = QStringList {"--upgrade-delay", "0"} + timing;
    // Each case is a whole run at the device's pace: they run at once, not in turn.
    const struct
    {
        const char *name;
        const char *folder;
        QStringList simArguments;
        QStringList arguments;
        bool json;
    } table[] = {
        {"recover, lines", "recover-lines", boot, {"recover", "BOOT0001"}, false},
        {"recover, json", "recover-json", boot, {"recover", "BOOT0001", "--json"}, true},
        {"upgrade, lines", "upgrade-lines", oper, {"upgrade", "NVSIM0001"}, false},
        {"upgrade, json", "upgrade-json", oper, {"upgrade", "NVSIM0001", "--json"}, true},
    };
    std::vector<StartupCase> cases;
    auto release = qScopeGuard([&] {
        for (StartupCase &c : cases)
            if (c.held && !c.released)
                ::kill(pid_t(c.sim->processId()), SIGCONT);
    });
    for (const auto &row : table) {
        StartupCase c;
        const QString pair = QString::number(cases.size() + 1);
        c.name = QString::fromLatin1(row.name);
        c.simArguments = row.simArguments;
        c.arguments = row.arguments;
        c.json = row.json;
        c.folder = QString::fromLatin1(row.folder);
        QVERIFY(QDir(m_dir->path()).mkdir(c.folder));
        QString dev;
        QVERIFY2(addPair(pair, &c.host, &dev), qPrintable(c.name + ": " + m_lab->lastError()));
        const QString image = writeImage(
            {"--image-version", "6.0.1.4.0", "--image-size", "16384"}, c.folder + "/image.bin");
        QVERIFY2(!image.isEmpty(), qPrintable(c.name));
        c.sim = startSim(c.simArguments, c.folder + "/sim", dev);
        QVERIFY2(c.sim, qPrintable(c.name));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", m_dir->filePath(c.folder + "/xdg"));
        c.cli = startCli(c.host, c.arguments + QStringList {image}, env);
        cases.push_back(std::move(c));
    }

    const auto imageAccepted = [this](const StartupCase &c) {
        const QList<QJsonObject> checked = events(c.folder + "/sim", "image");
        return !checked.isEmpty() && checked.first().value("ok").toBool();
    };
    const auto advance = [&] {
        bool running = false;
        for (StartupCase &c : cases) {
            c.out += c.cli->readAllStandardOutput();
            const bool ended = c.cli->state() == QProcess::NotRunning;
            running = running || !ended;
            // The flash timer runs 10 s from the image's check: time enough to stop it.
            if (!c.held && !ended && imageAccepted(c)) {
                c.held = ::kill(pid_t(c.sim->processId()), SIGSTOP) == 0;
                c.heldFor.start();
            }
            if (!c.held || c.released)
                continue;
            CliRun sofar;
            sofar.out = c.out.left(c.out.lastIndexOf('\n') + 1);
            // Never for longer than the start-up wait allows: the run then fails on its own.
            if (ended || showsBetween(startupShown(sofar, c.json), "starting")
                || c.heldFor.elapsed() > 25000) {
                ::kill(pid_t(c.sim->processId()), SIGCONT);
                c.released = true;
            }
        }
        return !running;
    };
    const bool allEnded = QTest::qWaitFor(advance, 240000);

    for (StartupCase &c : cases) {
        const CliRun run = collect(*c.cli, allEnded ? 0 : 1, c.out);
        checkStartupPhases(c.name, c.folder + "/sim", c.json, run);
        if (QTest::currentTestFailed())
            return;
    }
}

void tst_CliDevices::checkStartupPhases(
    const QString &name, const QString &logName, bool json, const CliRun &run)
{
    const QByteArray prefix = name.toUtf8() + ": ";
    QVERIFY2(run.finished && run.exitCode == 0, prefix + run.describe().toUtf8());
    const int flashed = int(events(logName, "flashed").size());
    QVERIFY2(flashed == 1, prefix + "flashed " + QByteArray::number(flashed) + " times");
    int bad = 0;
    const QList<QPair<QString, int>> shown = startupShown(run, json, &bad);
    const auto describe = [&] {
        QStringList parts;
        for (const auto &p : std::as_const(shown))
            parts.append(QString("%1 %2").arg(p.first).arg(p.second));
        return parts.join(", ") + "\n" + run.describe();
    };
    QVERIFY2(
        bad == 0, prefix + QByteArray::number(bad) + " bad JSON lines: " + describe().toUtf8());
    QStringList phases;
    QMap<QString, QList<int>> percents;
    for (const auto &p : std::as_const(shown)) {
        if (phases.isEmpty() || phases.last() != p.first)
            phases.append(p.first);
        percents[p.first].append(p.second);
    }
    QVERIFY2(phases == QStringList({"flashing", "starting"}), prefix + describe().toUtf8());
    for (const QString &phase : std::as_const(phases)) {
        const QList<int> values = percents.value(phase);
        QVERIFY2(std::is_sorted(values.begin(), values.end()), prefix + describe().toUtf8());
        QVERIFY2(values.last() == 100, prefix + describe().toUtf8());
        QVERIFY2(showsBetween(shown, phase),
            prefix + phase.toUtf8()
                + " without a percentage between 0 and 100: " + describe().toUtf8());
    }
}

void tst_CliDevices::recoverOverUsbFrameSocket()
{
    const QString image
        = writeImage({"--image-version", "6.0.1.4.0", "--image-size", "120000"}, "usb.bin");
    QVERIFY(!image.isEmpty());
    QFile imageFile(image);
    QVERIFY(imageFile.open(QIODevice::ReadOnly));
    const QByteArray imageBytes = imageFile.readAll();
    // The bootloader behind the USB link; the operational device answers on d0 again.
    const QString socket = m_dir->filePath("usblink");
    QVERIFY(startSim({"--bootloader", "--id-prefix", "USBB", "--usb-socket", socket + "0",
                         "--bootp-interval", "100", "--flash-time", "0", "--boot-time", "0"},
        "usb"));

    const CliRun run
        = cli({"recover", "--usb-socket", socket, "USBB0001", image, "--json"}, 120000);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    int bad = 0;
    const QList<QJsonObject> lines = run.jsonLines(&bad);
    QCOMPARE(bad, 0);
    QVERIFY2(lines.last().value("ok").toBool(), qPrintable(run.describe()));
    QCOMPARE(lines.last().value("build").toString(), QString("6.0.1.4.0"));
    QString address;
    for (const QJsonObject &o : lines)
        if (o.value("event").toString() == "address")
            address = o.value("address").toString();
    QCOMPARE(address, QString("10.0.0.138"));
    const QList<QJsonObject> transfers = events("usb", "tftp_done");
    QCOMPARE(transfers.size(), 1);
    QCOMPARE(transfers.first().value("link").toString(), QString("usb"));
    QCOMPARE(transfers.first().value("sha256").toString(), sha256(imageBytes));
    QCOMPARE(transfers.first().value("blksize").toInt(), 1024);
    QCOMPARE(transfers.first().value("bad_frames").toInt(), 0);
}

void tst_CliDevices::recoverRefusesIncompatibleImage()
{
    const QString image = writeImage({"--image-board", "OTHERBRD"}, "other.bin");
    QVERIFY(!image.isEmpty());
    QVERIFY(startSim({"--bootloader", "--id-prefix", "BOOT", "--bootp-interval", "100"}, "boot"));
    const CliRun run = cli({"recover", "BOOT0001", image});
    QVERIFY2(run.exitCode == 4, qPrintable(run.describe()));
    QVERIFY(run.err.contains("not compatible"));
    QVERIFY(events("boot", "tftp_start").isEmpty());
    QVERIFY(events("boot", "address").isEmpty());

    // An operational device is no case for recover.
    QVERIFY(startSim({}, "oper"));
    const QString fits = writeImage({}, "fits.bin");
    const CliRun oper = cli({"recover", "NVSIM0001", fits, "--timeout", "3"});
    QVERIFY2(oper.exitCode == 2, qPrintable(oper.describe()));
    QVERIFY(oper.err.contains("operational software"));
}

// An image served with --force that the bootloader refuses leaves the device in its
// bootloader, which says why in its flags: the error passes that on. Each case waits on the
// device's pace: they run at once, each in namespaces of its own.
void tst_CliDevices::rejectedImageTellsTheBootloaderReason()
{
    const struct
    {
        const char *name;
        QStringList simArguments;
        QStringList arguments;
    } table[] = {
        {"recover", {"--bootloader", "--id-prefix", "BOOT", "--bootp-interval", "100"},
            {"recover", "BOOT0001", "--force"}},
        {"upgrade", {"--upgrade-delay", "0", "--bootp-interval", "100"},
            {"upgrade", "NVSIM0001", "--force"}},
    };
    const QString image = writeImage({"--image-board", "OTHERBRD"}, "other.bin");
    QVERIFY(!image.isEmpty());
    std::vector<std::unique_ptr<QProcess>> runs;
    for (const auto &row : table) {
        const QString name = QString::fromLatin1(row.name);
        QString host;
        QString dev;
        QVERIFY2(addPair(QString::number(runs.size() + 1), &host, &dev),
            qPrintable(name + ": " + m_lab->lastError()));
        QVERIFY2(startSim(row.simArguments, name + "-sim", dev), qPrintable(name));
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", m_dir->filePath(name + "-xdg"));
        runs.push_back(startCli(host, row.arguments + QStringList {image, "--json"}, env));
    }

    const QByteArray told = "The device is back in its bootloader (flags 0x02): Invalid system "
                            "software transferred.";
    for (size_t i = 0; i < runs.size(); ++i) {
        const CliRun run = collect(*runs[i], 120000);
        const QString name = QString::fromLatin1(table[i].name);
        const QByteArray prefix = name.toUtf8() + ": ";
        QVERIFY2(run.finished && run.exitCode == 4, prefix + run.describe().toUtf8());
        const QList<QJsonObject> refused = events(name + "-sim", "image");
        QVERIFY2(refused.size() == 1,
            prefix + "image checked " + QByteArray::number(refused.size()) + " times");
        QVERIFY2(!refused.first().value("ok").toBool(), prefix + "image accepted");
        QVERIFY2(run.err.contains(told), prefix + run.describe().toUtf8());
        // Only the reason of now: the bootloader's earlier "No system software." is gone with it.
        QVERIFY2(!run.err.contains("No system software"), prefix + run.describe().toUtf8());
        QVERIFY2(run.result().value("error").toString().contains(QString::fromUtf8(told)),
            prefix + run.describe().toUtf8());
        if (table[i].arguments.first() == "recover") {
            QJsonObject bootLoader;
            for (const QJsonObject &o : run.jsonLines())
                if (o.value("event").toString() == "bootloader")
                    bootLoader = o;
            QVERIFY2(bootLoader.value("flags").toInt() == 2,
                prefix + "bootloader flags "
                    + QByteArray::number(bootLoader.value("flags").toInt()));
            QVERIFY2(bootLoader.value("reasons").toString()
                    == QString("Invalid system software transferred."),
                prefix + "bootloader reasons " + bootLoader.value("reasons").toString().toUtf8());
        }
    }
}

void tst_CliDevices::recoverWithoutPrivilegeIsAHostFailure()
{
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    QVERIFY2(!setpriv.isEmpty(), "setpriv (util-linux) is missing");
    QVERIFY(startSim({"--bootloader", "--id-prefix", "BOOT", "--bootp-interval", "100"}, "boot"));
    // Copies other users can reach: the build folder may be closed to them.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
        | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    QVERIFY(QFile::setPermissions(dir.path(), open));
    const QString copy = installCliCopy(dir.path());
    QVERIFY(!copy.isEmpty());
    const QString image = dir.filePath("image.bin");
    QVERIFY(QFile::copy(writeImage({}, "image.bin"), image));
    QVERIFY(QFile::setPermissions(image, open));

    QStringList prefix = inHost();
    prefix << setpriv << "--reuid=65534"
           << "--regid=65534"
           << "--clear-groups"
           << "--inh-caps=-all"
           << "--";
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("HOME", dir.path());
    const CliRun run
        = runCli(prefix, {"recover", "BOOT0001", image, "--timeout", "20"}, 60000, env, {}, copy);
    QVERIFY2(run.finished && run.exitCode == 5, qPrintable(run.describe()));
    QVERIFY2(run.err.contains("cannot listen for bootloaders") && run.err.contains("check"),
        qPrintable(run.describe()));
    QVERIFY(events("boot", "address").isEmpty());

    // Without privilege the operational commands still work, and list says what it misses.
    QVERIFY(startSim({}, "oper"));
    const CliRun list = runCli(prefix, {"list", "--seconds", "1", "--json"}, 60000, env, {}, copy);
    QVERIFY2(list.exitCode == 0, qPrintable(list.describe()));
    QCOMPARE(list.jsonLines().size(), 1);
    QVERIFY2(list.err.contains("devices in their bootloader cannot be heard"),
        qPrintable(list.describe()));
}

// Each case waits its time-out: they run at once, each in namespaces of its own.
void tst_CliDevices::unknownDeviceIsNotFound()
{
    const struct
    {
        const char *name;
        QStringList arguments;
    } table[] = {
        {"info", {"info", "NOPE0001", "--timeout", "1"}},
        {"exec", {"exec", "--timeout", "1", "NOPE0001", "config", "save"}},
        {"get", {"get", "NOPE0001", "user.ini", "--timeout", "1"}},
        {"list", {"list", "--seconds", "1"}},
    };
    std::vector<std::unique_ptr<QProcess>> runs;
    for (const auto &row : table) {
        QString host;
        QString dev;
        QVERIFY2(addPair(QString::number(runs.size() + 1), &host, &dev),
            qPrintable(QString::fromLatin1(row.name) + ": " + m_lab->lastError()));
        runs.push_back(startCli(host, row.arguments));
    }
    for (size_t i = 0; i < runs.size(); ++i) {
        const CliRun run = collect(*runs[i], 60000);
        const QByteArray name = QByteArray(table[i].name) + ": ";
        QVERIFY2(run.finished && run.exitCode == 2, name + run.describe().toUtf8());
        QVERIFY2(!run.err.isEmpty(), name + run.describe().toUtf8());
    }
}

void tst_CliDevices::otherModeIsToldAtOnce_data()
{
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QStringList>("told");
    const QStringList boot {"--bootloader", "--id-prefix", "BOOT", "--bootp-interval", "100"};
    const QStringList inBootLoader {"BOOT0001 runs its bootloader, not its operational software "
                                    "(No system software.)",
        "nerovia-cli recover BOOT0001 IMAGE"};
    // The time-outs are far longer than the runs may take: the answer must not wait for them.
    QTest::newRow("info") << boot << QStringList {"info", "BOOT0001", "--timeout", "3600"}
                          << (QStringList(inBootLoader) << "; info works only");
    QTest::newRow("exec") << boot
                          << QStringList {"exec", "--timeout", "3600", "BOOT0001", "config", "save"}
                          << (QStringList(inBootLoader) << "; exec works only");
    QTest::newRow("get") << boot << QStringList {"get", "BOOT0001", "user.ini", "--timeout", "3600"}
                         << (QStringList(inBootLoader) << "; get works only");
    QTest::newRow("put") << boot << QStringList {"put", "BOOT0001", "@FILE@", "--timeout", "3600"}
                         << (QStringList(inBootLoader) << "; put works only");
    QTest::newRow("recover") << QStringList {}
                             << QStringList {"recover", "NVSIM0001", "@IMAGE@", "--timeout", "3600"}
                             << QStringList {"NVSIM0001 runs its operational software",
                                    "nerovia-cli upgrade NVSIM0001 "};
}

// A device in the other mode than the command needs does not come to it by waiting: the
// command tells what the device runs and what to use instead as soon as the device answers.
void tst_CliDevices::otherModeIsToldAtOnce()
{
    QFETCH(QStringList, simArguments);
    QFETCH(QStringList, arguments);
    QFETCH(QStringList, told);
    QVERIFY(startSim(simArguments, "sim"));
    const QString file = m_dir->filePath("file.ini");
    QFile f(file);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write("[wan]\r\n");
    f.close();
    const QString image = writeImage({}, "image.bin");
    QVERIFY(!image.isEmpty());
    arguments.replaceInStrings("@FILE@", file);
    arguments.replaceInStrings("@IMAGE@", image);

    const CliRun run = cli(arguments, 60000);
    QVERIFY2(run.finished && run.exitCode == 2, qPrintable(run.describe()));
    for (const QString &text : std::as_const(told))
        QVERIFY2(run.err.contains(text.toUtf8()), qPrintable(text + "\n" + run.describe()));
    QVERIFY(events("sim", "upload").isEmpty());
    QVERIFY(events("sim", "address").isEmpty());

    // Right after the command: exec takes the words after ID as the device's command.
    arguments.insert(1, "--json");
    const CliRun json = cli(arguments, 60000);
    QVERIFY2(json.finished && json.exitCode == 2, qPrintable(json.describe()));
    QCOMPARE(json.result().value("exit_code").toInt(), 2);
    QVERIFY(json.result().value("error").toString().contains(told.first()));
}

void tst_CliDevices::interruptClosesTheServers()
{
    const QString image = writeImage({}, "image.bin");
    QVERIFY(!image.isEmpty());
    QProcess p;
    // ip netns exec runs the program in its own place: the signal reaches it.
    p.start(NeroviaTest::NetnsLab::ipProgram(),
        {"netns", "exec", m_host, cliPath(), "recover", "NOPE0001", image, "--timeout", "60"});
    QVERIFY(p.waitForStarted());
    QVERIFY2(QTest::qWaitFor([&] { return bootpPortOpenInHost(); }, 10000),
        "recover never opened the BOOTP port");
    ::kill(pid_t(p.processId()), SIGINT);
    QVERIFY2(p.waitForFinished(10000), "Ctrl+C did not end the program");
    QCOMPARE(p.exitStatus(), QProcess::NormalExit);
    QCOMPARE(p.exitCode(), 130);
    QVERIFY(p.readAllStandardError().contains("interrupted"));
}

QTEST_GUILESS_MAIN(tst_CliDevices)

void tst_CliDevices::upgradeAsksForForceWhereTheWizardAsks_data()
{
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("told");
    QTest::newRow("the installed version") << "5.2.0.8.1"
                                           << "is the same version (--force upgrades anyway)";
    QTest::newRow("an older version") << "5.1.0.0.0"
                                      << "is an older version (--force upgrades anyway)";
}

// The wizard asks before it installs the version a device runs or an older one; the console
// does not do either without --force, and the device is not touched.
void tst_CliDevices::upgradeAsksForForceWhereTheWizardAsks()
{
    QFETCH(QString, version);
    QFETCH(QString, told);
    const QString image = writeImage({"--image-version", version}, "image.bin");
    QVERIFY(!image.isEmpty());
    QVERIFY(startSim({}, "oper"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_DATA_HOME", m_dir->filePath("xdg"));
    const CliRun run = cli({"upgrade", "NVSIM0001", image}, 60000, env);
    QVERIFY2(run.finished && run.exitCode == 1, qPrintable(run.describe()));
    QVERIFY2(run.err.contains("NVSIM0001 runs 5.2.0.8.1") && run.err.contains(told.toUtf8()),
        qPrintable(run.describe()));
    for (const QJsonObject &e : events("oper", "request"))
        QVERIFY2(!e.value("cmd").toString().contains("upgrade"), qPrintable(run.describe()));
    QVERIFY(!QFileInfo::exists(m_dir->filePath("xdg/nerovia-upgrade-wizard/backups/NVSIM0001")));
}

void tst_CliDevices::upgradeTwoDevicesInTurn()
{
    const QString image
        = writeImage({"--image-version", "6.0.1.4.0", "--image-size", "65536"}, "image.bin");
    QVERIFY(!image.isEmpty());
    const QString extra = m_dir->filePath("wan.ini");
    {
        QFile f(extra);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("[wan]\r\nmtu=1492\r\n");
    }
    QVERIFY(startSim(QStringList {"--count", "2", "--file", "wan.ini=" + extra}
            + NeroviaTest::fastEmulatorTiming(),
        "oper"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString xdg = m_dir->filePath("xdg");
    env.insert("XDG_DATA_HOME", xdg);

    const CliRun run = cli({"upgrade", "NVSIM0001", "NVSIM0002", image, "--json"}, 400000, env);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    int bad = 0;
    const QList<QJsonObject> lines = run.jsonLines(&bad);
    QCOMPARE(bad, 0);
    // Step and progress lines for each device, then its result; the first before the second.
    QStringList upgraded;
    QMap<QString, QStringList> steps;
    QMap<QString, int> progress;
    QString id;
    for (const QJsonObject &o : lines) {
        // Progress lines belong to the device of the step before them.
        if (o.contains("id"))
            id = o.value("id").toString();
        if (o.value("event").toString() == "step")
            steps[id].append(o.value("step").toString());
        if (o.value("event").toString() == "progress")
            ++progress[id];
        if (o.value("event").toString() == "upgraded") {
            upgraded.append(id);
            QCOMPARE(o.value("build").toString(), QString("6.0.1.4.0"));
        }
    }
    QCOMPARE(upgraded, QStringList({"NVSIM0001", "NVSIM0002"}));
    for (const QString &dev : upgraded) {
        QCOMPARE(steps.value(dev).join(", "),
            QString("detect, backup isp.def, list languages, list configuration, backup "
                    "configuration, upgrade mode, transfer, flashing and starting, restore "
                    "isp.def, restore languages, restore configuration, load configuration, "
                    "info, done"));
        QVERIFY2(progress.value(dev) > 0, qPrintable(dev));
    }

    // Each device took its own files back unchanged, and its backup says so.
    const QList<CConfigBackup> backups
        = CConfigBackup::list(xdg + "/nerovia-upgrade-wizard/backups");
    QCOMPARE(backups.size(), 2);
    for (const CConfigBackup &listed : backups) {
        // Listing reads the manifests; the files are read as a restore reads them.
        const CConfigBackup backup = CConfigBackup::load(listed.folder());
        QCOMPARE(backup.state, CConfigBackup::StateRestored);
        QCOMPARE(backup.buildAfter, QString("6.0.1.4.0"));
        QMap<QString, QString> downloaded;
        QMap<QString, QString> uploaded;
        for (const QJsonObject &e : events("oper", "download"))
            if (e.value("dev").toString() == backup.antId)
                downloaded.insert(e.value("file").toString(), e.value("sha256").toString());
        for (const QJsonObject &e : events("oper", "upload"))
            if (e.value("dev").toString() == backup.antId)
                uploaded.insert(e.value("file").toString(), e.value("sha256").toString());
        QVERIFY(downloaded.contains("wan.ini") && downloaded.contains("isp.def"));
        QCOMPARE(backup.files.size(), downloaded.size());
        for (const CConfigBackup::File &file : backup.files) {
            QCOMPARE(sha256(file.content), downloaded.value(file.name));
            QCOMPARE(uploaded.value(file.name), downloaded.value(file.name));
        }
    }
    int flashed = 0;
    for (const QJsonObject &e : events("oper", "flashed"))
        flashed += e.value("build").toString() == "6.0.1.4.0";
    QCOMPARE(flashed, 2);
}

#include "tst_clidevices.moc"
