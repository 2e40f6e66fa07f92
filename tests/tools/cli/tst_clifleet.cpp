#include "clirunner.h"
#include "configbackup.h"
#include "emulatorlog.h"
#include "imagefiles.h"
#include "netnslab.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <csignal>
#include <memory>

// nerovia-cli upgrading a bench of emulated devices at once (--parallel N), as a technician
// does: the program in "host" (10.77.0.1/24 on h0), the emulators in "dev" on the bridge br0
// (10.77.0.2/24) that h0 is plugged into, and a foreign host "far" (10.77.0.250/24) on the same
// bridge. What the devices received, the addresses they were given and their configuration
// files are read from the emulators' event logs; the backups from the data folder.

namespace {

QByteArray sha256(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QStringList ids(int count, const QString &prefix = QStringLiteral("NVSIM"))
{
    QStringList out;
    for (int i = 1; i <= count; ++i)
        out.append(prefix + QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0')));
    return out;
}

} // namespace

class tst_CliFleet : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();
    void severalAtOnce_data();
    void severalAtOnce();
    void allTakesWhatTheImageFitsAndSkipsTheRest();
    void oneDeviceKilledMidTransfer();
    void foreignReadRequestChangesNothing();
    void interruptLeavesEveryBackupPending();
    void rowsOnATerminalLinesOtherwise_data();
    void rowsOnATerminalLinesOtherwise();

private:
    QProcess *startSim(const QStringList &args, const QString &logName);
    QList<QJsonObject> events(const QString &logName, const QString &event = QString()) const
    {
        return NeroviaTest::emulatorEvents(m_dir->filePath(logName + ".jsonl"), event);
    }
    int countOf(const QString &logName, const QString &event) const
    {
        return int(events(logName, event).size());
    }
    QString writeImage(int bytes);
    std::unique_ptr<QProcess> startCli(const QStringList &args);
    static CliRun collect(QProcess &cli, int timeoutMs);
    // Each device's files came back as they were saved, and its backup on disk holds them.
    void checkConfigurationsBack(const QString &logName, const QStringList &devices);
    QString backupRoot() const { return m_xdg + "/nerovia-upgrade-wizard/backups"; }

    std::unique_ptr<NeroviaTest::NetnsLab> m_lab;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_host;
    QString m_dev;
    QString m_far;
    QString m_xdg;
    QString m_extraFile;
};

void tst_CliFleet::initTestCase()
{
    NEROVIA_REQUIRE_ROOT();
}

void tst_CliFleet::init()
{
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_xdg = m_dir->filePath("xdg");
    m_lab = std::make_unique<NeroviaTest::NetnsLab>();
    m_host = m_lab->addNamespace("host");
    m_dev = m_lab->addNamespace("dev");
    m_far = m_lab->addNamespace("far");
    QVERIFY2(
        !m_host.isEmpty() && !m_dev.isEmpty() && !m_far.isEmpty(), qPrintable(m_lab->lastError()));
    QVERIFY2(m_lab->addBridge(m_dev, "br0"), qPrintable(m_lab->lastError()));
    QVERIFY2(
        m_lab->plugIntoBridge(m_dev, "br0", "p0", m_host, "h0"), qPrintable(m_lab->lastError()));
    QVERIFY2(
        m_lab->plugIntoBridge(m_dev, "br0", "p1", m_far, "e0"), qPrintable(m_lab->lastError()));
    QVERIFY(m_lab->addAddress(m_host, "h0", "10.77.0.1/24"));
    QVERIFY(m_lab->addAddress(m_dev, "br0", "10.77.0.2/24"));
    QVERIFY(m_lab->addAddress(m_far, "e0", "10.77.0.250/24"));
    m_extraFile = m_dir->filePath("wan.ini");
    QFile extra(m_extraFile);
    QVERIFY(extra.open(QIODevice::WriteOnly));
    extra.write("[wan]\r\nmtu=1492\r\n");
}

void tst_CliFleet::cleanup()
{
    m_lab.reset();
    m_dir.reset();
}

QProcess *tst_CliFleet::startSim(const QStringList &args, const QString &logName)
{
    QProcess *sim = m_lab->start(m_dev,
        QStringList {NEROVIA_DEVSIM_PATH, "--interface", "br0", "--log",
            m_dir->filePath(logName + ".jsonl"), "--file", "wan.ini=" + m_extraFile}
            + NeroviaTest::fastEmulatorTiming() + args);
    const bool ready = NeroviaTest::waitFor(
        [&] { return sim->state() == QProcess::NotRunning || countOf(logName, "ready") > 0; },
        10000);
    if (!ready || sim->state() == QProcess::NotRunning) {
        qWarning("emulator did not start: %s", sim->readAll().constData());
        return nullptr;
    }
    return sim;
}

QString tst_CliFleet::writeImage(int bytes)
{
    return NeroviaTest::writeImage(m_dir->filePath("image.bin"),
        {"--image-version", "6.0.1.4.0", "--image-size", QString::number(bytes)});
}

std::unique_ptr<QProcess> tst_CliFleet::startCli(const QStringList &args)
{
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("NEROVIA_PASSWORD");
    env.insert("XDG_DATA_HOME", m_xdg);
    p->setProcessEnvironment(env);
    // ip netns exec runs the program in its own place: a signal reaches it.
    p->start(NeroviaTest::NetnsLab::ipProgram(),
        QStringList {"netns", "exec", m_host, cliPath()} + args);
    p->closeWriteChannel();
    return p;
}

CliRun tst_CliFleet::collect(QProcess &cli, int timeoutMs)
{
    CliRun run;
    run.finished = cli.state() == QProcess::NotRunning || cli.waitForFinished(timeoutMs);
    if (!run.finished) {
        cli.kill();
        cli.waitForFinished(5000);
    }
    run.exitCode = cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
    run.out = cli.readAllStandardOutput();
    run.err = cli.readAllStandardError();
    return run;
}

void tst_CliFleet::checkConfigurationsBack(const QString &logName, const QStringList &devices)
{
    for (const QString &id : devices) {
        QMap<QString, QString> saved;
        QMap<QString, QString> back;
        for (const QJsonObject &e : events(logName, "download")) {
            if (e.value("dev").toString() == id)
                saved.insert(e.value("file").toString(), e.value("sha256").toString());
        }
        for (const QJsonObject &e : events(logName, "upload")) {
            if (e.value("dev").toString() == id)
                back.insert(e.value("file").toString(), e.value("sha256").toString());
        }
        QVERIFY2(saved.contains("wan.ini") && saved.contains("isp.def"), qPrintable(id));
        QCOMPARE(back, saved);
    }
}

void tst_CliFleet::severalAtOnce_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("two") << 2;
    QTest::newRow("eight") << 8;
}

// Every device gets the whole image, its own address and its own configuration back; they are
// in their bootloaders at the same time (each writes its image for a second, and the last one
// enters its bootloader before the first one has written it).
void tst_CliFleet::severalAtOnce()
{
    QFETCH(int, count);
    const QString image = writeImage(256 * 1024);
    QVERIFY(!image.isEmpty());
    QFile imageFile(image);
    QVERIFY(imageFile.open(QIODevice::ReadOnly));
    const QByteArray imageSha = sha256(imageFile.readAll());
    QVERIFY(startSim({"--count", QString::number(count), "--flash-time", "1000"}, "sim"));
    const QStringList devices = ids(count);

    std::unique_ptr<QProcess> cli = startCli(QStringList {"upgrade"} + devices
        + QStringList {image, "--parallel", QString::number(count), "--json"});
    const CliRun run = collect(*cli, 240000);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));

    // Every event names its device; the summary comes last.
    int bad = 0;
    const QList<QJsonObject> lines = run.jsonLines(&bad);
    QCOMPARE(bad, 0);
    QVERIFY(!lines.isEmpty());
    QSet<QString> upgraded;
    for (int i = 0; i + 1 < lines.size(); ++i) {
        const QJsonObject &o = lines.at(i);
        QVERIFY2(devices.contains(o.value("id").toString()), qPrintable(run.describe()));
        if (o.value("event").toString() == "upgraded") {
            QCOMPARE(o.value("build").toString(), QString("6.0.1.4.0"));
            upgraded.insert(o.value("id").toString());
        }
    }
    QCOMPARE(upgraded.size(), count);
    const QJsonObject &summary = lines.last();
    QCOMPARE(summary.value("event").toString(), QString("summary"));
    QCOMPARE(summary.value("exit_code").toInt(-1), 0);
    const QJsonArray rows = summary.value("devices").toArray();
    QCOMPARE(rows.size(), count);
    QSet<QString> addresses;
    for (const QJsonValue row : rows) {
        const QJsonObject o = row.toObject();
        QCOMPARE(o.value("after").toString(), QString("6.0.1.4.0"));
        QCOMPARE(o.value("backup_state").toString(), QString("restored"));
        addresses.insert(o.value("address").toString());
    }
    QCOMPARE(addresses.size(), count);

    // At the emulator: each image whole, each address its own, all in their bootloaders at once.
    QMap<QString, QString> given;
    for (const QJsonObject &e : events("sim", "bootp_reply"))
        given.insert(e.value("dev").toString(), e.value("yiaddr").toString());
    QCOMPARE(given.size(), count);
    QCOMPARE(QSet<QString>(given.cbegin(), given.cend()).size(), count);
    QCOMPARE(QSet<QString>(given.cbegin(), given.cend()), addresses);
    const QList<QJsonObject> done = events("sim", "tftp_done");
    QCOMPARE(done.size(), count);
    for (const QJsonObject &e : done)
        QCOMPARE(e.value("sha256").toString().toLatin1(), imageSha);
    qint64 lastEntered = 0;
    for (const QJsonObject &e : events("sim", "bootloader_started"))
        lastEntered = qMax<qint64>(lastEntered, e.value("t").toInteger());
    qint64 firstFlashed = -1;
    for (const QJsonObject &e : events("sim", "flashed")) {
        QCOMPARE(e.value("build").toString(), QString("6.0.1.4.0"));
        const qint64 t = e.value("t").toInteger();
        firstFlashed = firstFlashed < 0 ? t : qMin(firstFlashed, t);
    }
    QCOMPARE(countOf("sim", "flashed"), count);
    QVERIFY2(lastEntered < firstFlashed,
        qPrintable(QStringLiteral("the last device entered its bootloader at %1 ms, the first "
                                  "had written its image at %2 ms")
                       .arg(lastEntered)
                       .arg(firstFlashed)));

    checkConfigurationsBack("sim", devices);
    const QList<CConfigBackup> backups = CConfigBackup::list(backupRoot());
    QCOMPARE(backups.size(), count);
    for (const CConfigBackup &backup : backups)
        QCOMPARE(backup.state, CConfigBackup::StateRestored);
}

// --all upgrades every operational device that answers the search and whose board the image
// fits; a device of another board and one that runs the image's version already are listed
// as skipped with their reason, left as they are, and do not make the run a failure.
void tst_CliFleet::allTakesWhatTheImageFitsAndSkipsTheRest()
{
    const QString image = writeImage(64 * 1024);
    QVERIFY(!image.isEmpty());
    QVERIFY(startSim({"--count", "2", "--mac", "02:4e:56:00:00:01"}, "bench"));
    QVERIFY(startSim(
        {"--id-prefix", "NVOTH", "--mac", "02:4e:56:00:01:01", "--board", "OTHERBRD"}, "other"));
    QVERIFY(startSim(
        {"--id-prefix", "NVSAM", "--mac", "02:4e:56:00:02:01", "--build", "6.0.1.4.0"}, "same"));
    const QStringList bench = ids(2);

    std::unique_ptr<QProcess> cli
        = startCli({"upgrade", "--all", image, "--parallel", "4", "--timeout", "4", "--json"});
    const CliRun run = collect(*cli, 240000);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));

    QMap<QString, QString> skipped;
    int bad = 0;
    for (const QJsonObject &o : run.jsonLines(&bad)) {
        if (o.value("event").toString() == "skipped")
            skipped.insert(o.value("id").toString(), o.value("reason").toString());
    }
    QCOMPARE(bad, 0);
    QCOMPARE(skipped.keys(), QStringList({"NVOTH0001", "NVSAM0001"}));
    QVERIFY2(skipped.value("NVOTH0001").contains("OTHERBRD"), qPrintable(run.describe()));
    QVERIFY2(skipped.value("NVSAM0001").contains("the same version"), qPrintable(run.describe()));

    const QJsonObject summary = run.result();
    QCOMPARE(summary.value("event").toString(), QString("summary"));
    QMap<QString, QJsonObject> rows;
    for (const QJsonValue row : summary.value("devices").toArray())
        rows.insert(row.toObject().value("id").toString(), row.toObject());
    QCOMPARE(rows.keys(), QStringList({"NVOTH0001", "NVSAM0001", "NVSIM0001", "NVSIM0002"}));
    for (const QString &id : bench) {
        QCOMPARE(rows.value(id).value("result").toString(), QString("upgraded"));
        QCOMPARE(rows.value(id).value("skipped").toBool(true), false);
        QCOMPARE(rows.value(id).value("backup_state").toString(), QString("restored"));
    }
    QCOMPARE(rows.value("NVOTH0001").value("result").toString(),
        QString("skipped: image for another board"));
    QCOMPARE(rows.value("NVSAM0001").value("result").toString(),
        QString("skipped: runs 6.0.1.4.0 already"));
    for (const QString &id : {QString("NVOTH0001"), QString("NVSAM0001")})
        QVERIFY2(rows.value(id).value("skipped").toBool(), qPrintable(id));

    // The skipped devices were left as they were: never sent into their bootloaders.
    QCOMPARE(countOf("bench", "flashed"), 2);
    checkConfigurationsBack("bench", bench);
    for (const QString &log : {QString("other"), QString("same")}) {
        QCOMPARE(countOf(log, "bootloader_started"), 0);
        QCOMPARE(countOf(log, "flashed"), 0);
        QCOMPARE(countOf(log, "upload"), 0);
    }
    QCOMPARE(CConfigBackup::list(backupRoot()).size(), 2);
}

// One device of four dies while its image is sent (its emulator is stopped mid-transfer, then
// killed): its entry fails in the transfer and keeps its backup pending; the three others are
// upgraded; the run ends with exit code 4.
void tst_CliFleet::oneDeviceKilledMidTransfer()
{
    // 8 MiB in 512-byte blocks: the transfer lasts long enough to be caught in its middle.
    const QString image = writeImage(8 * 1024 * 1024);
    QVERIFY(!image.isEmpty());
    QVERIFY(startSim({"--count", "3", "--mac", "02:4e:56:00:00:01"}, "bench"));
    QProcess *victim = startSim({"--id-prefix", "NVKIL", "--mac", "02:4e:56:00:01:01",
                                    "--tftp-port", "9100", "--tftp-bsize", "512"},
        "victim");
    QVERIFY(victim);
    const QStringList bench = ids(3);
    std::unique_ptr<QProcess> cli = startCli(QStringList {"upgrade"} + bench
        + QStringList {"NVKIL0001", image, "--parallel", "4", "--json"});
    QVERIFY2(NeroviaTest::waitFor([&] { return countOf("victim", "tftp_start") > 0; }, 120000),
        "the victim's transfer never started");
    ::kill(pid_t(victim->processId()), SIGSTOP);
    QVERIFY2(countOf("victim", "tftp_done") == 0, "the transfer was over before it was stopped");
    ::kill(pid_t(victim->processId()), SIGKILL);

    const CliRun run = collect(*cli, 240000);
    QVERIFY2(run.finished && run.exitCode == 4, qPrintable(run.describe()));
    const QJsonObject summary = run.result();
    QCOMPARE(summary.value("event").toString(), QString("summary"));
    QMap<QString, QJsonObject> rows;
    for (const QJsonValue row : summary.value("devices").toArray())
        rows.insert(row.toObject().value("id").toString(), row.toObject());
    QCOMPARE(rows.size(), 4);
    for (const QString &id : bench) {
        QCOMPARE(rows.value(id).value("result").toString(), QString("upgraded"));
        QCOMPARE(rows.value(id).value("backup_state").toString(), QString("restored"));
    }
    const QJsonObject killed = rows.value("NVKIL0001");
    QCOMPARE(killed.value("result").toString(), QString("failed in step \"transfer\""));
    QCOMPARE(killed.value("exit_code").toInt(), 4);
    QCOMPARE(killed.value("backup_state").toString(), QString("pending"));
    const CConfigBackup backup = CConfigBackup::load(killed.value("backup").toString());
    QCOMPARE(backup.state, CConfigBackup::StatePending);
    QVERIFY(std::any_of(backup.files.cbegin(), backup.files.cend(),
        [](const CConfigBackup::File &file) { return file.name == "wan.ini"; }));

    QFile imageFile(image);
    QVERIFY(imageFile.open(QIODevice::ReadOnly));
    const QByteArray imageSha = sha256(imageFile.readAll());
    QCOMPARE(countOf("bench", "tftp_done"), 3);
    for (const QJsonObject &e : events("bench", "tftp_done"))
        QCOMPARE(e.value("sha256").toString().toLatin1(), imageSha);
    QCOMPARE(countOf("bench", "flashed"), 3);
    checkConfigurationsBack("bench", bench);
}

// A host that is none of the devices asks our TFTP server for the image while the devices'
// transfers run (tftp-hpa, with the devices held still meanwhile so that the request falls
// inside them): it gets an error and nothing of the image; every device is upgraded, its
// image whole.
void tst_CliFleet::foreignReadRequestChangesNothing()
{
    const QString tftp = QStandardPaths::findExecutable("tftp");
    if (tftp.isEmpty()) {
        if (NeroviaTest::privilegedTestsRequired())
            QFAIL("tftp is missing (package tftp-hpa)");
        QSKIP("tftp is missing (package tftp-hpa)");
    }
    const QString image = writeImage(8 * 1024 * 1024);
    QVERIFY(!image.isEmpty());
    QProcess *sim = startSim({"--count", "3", "--tftp-bsize", "512"}, "sim");
    QVERIFY(sim);
    const QStringList devices = ids(3);
    std::unique_ptr<QProcess> cli = startCli(
        QStringList {"upgrade"} + devices + QStringList {image, "--parallel", "3", "--json"});
    // Once a transfer has started and before any has ended.
    QVERIFY2(NeroviaTest::waitFor([&] { return countOf("sim", "tftp_start") > 0; }, 120000),
        "no transfer started");
    ::kill(pid_t(sim->processId()), SIGSTOP);
    const bool midTransfer = countOf("sim", "tftp_done") == 0;
    const QString stolen = m_dir->filePath("stolen.bin");
    QProcess *foreign = m_lab->start(
        m_far, {tftp, "-v", "-m", "octet", "10.77.0.1", "-c", "get", "image.bin", stolen});
    const bool answered
        = NeroviaTest::waitFor([&] { return foreign->state() == QProcess::NotRunning; }, 10000);
    ::kill(pid_t(sim->processId()), SIGCONT);
    const QString output = QString::fromLocal8Bit(foreign->readAll());
    QVERIFY(midTransfer);
    QVERIFY2(answered, qPrintable(output));
    QVERIFY2(output.contains("Error code 2"), qPrintable(output));
    QCOMPARE(QFileInfo(stolen).size(), 0);

    const CliRun run = collect(*cli, 240000);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    QFile imageFile(image);
    QVERIFY(imageFile.open(QIODevice::ReadOnly));
    const QByteArray imageSha = sha256(imageFile.readAll());
    QCOMPARE(countOf("sim", "tftp_done"), 3);
    for (const QJsonObject &e : events("sim", "tftp_done"))
        QCOMPARE(e.value("sha256").toString().toLatin1(), imageSha);
    QCOMPARE(countOf("sim", "flashed"), 3);
    checkConfigurationsBack("sim", devices);
}

// Ctrl+C while four devices write their images: the program ends at once with 130, every
// backup stays on disk pending, whole, and no socket of the program is left in the namespace.
void tst_CliFleet::interruptLeavesEveryBackupPending()
{
    const QString image = writeImage(64 * 1024);
    QVERIFY(!image.isEmpty());
    // They stay in their bootloaders, writing, until the program is interrupted.
    QVERIFY(startSim({"--count", "4", "--flash-time", "60000"}, "sim"));
    const QStringList devices = ids(4);
    std::unique_ptr<QProcess> cli = startCli(
        QStringList {"upgrade"} + devices + QStringList {image, "--parallel", "4", "--json"});
    QVERIFY2(NeroviaTest::waitFor(
                 [&] {
                     int flashing = 0;
                     for (const QJsonObject &e : events("sim", "state"))
                         flashing += e.value("to").toString() == "flashing" ? 1 : 0;
                     return flashing == 4;
                 },
                 120000),
        "the devices did not all write their images");
    ::kill(pid_t(cli->processId()), SIGINT);
    const CliRun run = collect(*cli, 10000);
    QVERIFY2(run.finished && run.exitCode == 130, qPrintable(run.describe()));
    const QJsonObject summary = run.result();
    QCOMPARE(summary.value("event").toString(), QString("summary"));
    QCOMPARE(summary.value("devices").toArray().size(), 4);
    for (const QJsonValue row : summary.value("devices").toArray()) {
        QVERIFY2(row.toObject().value("result").toString().startsWith("interrupted"),
            qPrintable(run.describe()));
        QCOMPARE(row.toObject().value("backup_state").toString(), QString("pending"));
    }

    const QList<CConfigBackup> backups = CConfigBackup::list(backupRoot());
    QCOMPARE(backups.size(), 4);
    for (const CConfigBackup &listed : backups) {
        const CConfigBackup backup = CConfigBackup::load(listed.folder());
        QCOMPARE(backup.state, CConfigBackup::StatePending);
        QMap<QString, QString> saved;
        for (const QJsonObject &e : events("sim", "download")) {
            if (e.value("dev").toString() == backup.antId)
                saved.insert(e.value("file").toString(), e.value("sha256").toString());
        }
        QCOMPARE(backup.files.size(), saved.size());
        for (const CConfigBackup::File &file : backup.files)
            QCOMPARE(QString::fromLatin1(sha256(file.content)), saved.value(file.name));
    }
    QString sockets;
    QVERIFY(m_lab->run(m_host, {"ss", "-H", "-a", "-n", "-u", "-w"}, &sockets));
    QCOMPARE(sockets.trimmed(), QString());
}

void tst_CliFleet::rowsOnATerminalLinesOtherwise_data()
{
    QTest::addColumn<bool>("terminal");
    QTest::newRow("terminal") << true;
    QTest::newRow("pipe") << false;
}

// On a terminal each device has a row of its own, redrawn in place; through a pipe each step is
// a plain line naming its device. Both end with the summary table: device, build before and
// after, result, backup folder.
void tst_CliFleet::rowsOnATerminalLinesOtherwise()
{
    QFETCH(bool, terminal);
    const QString image = writeImage(64 * 1024);
    QVERIFY(!image.isEmpty());
    QVERIFY(startSim({"--count", "3", "--flash-time", "500"}, "sim"));
    const QStringList devices = ids(3);
    const QStringList args = QStringList {"upgrade"} + devices
        + QStringList {image, "--parallel", "3", "--timeout", "20"};
    std::unique_ptr<QProcess> cli;
    if (terminal) {
        const QString script = QStandardPaths::findExecutable("script");
        QVERIFY2(!script.isEmpty(), "script (util-linux) is missing");
        // script gives the program a terminal of its own; its output comes through script.
        cli = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("XDG_DATA_HOME", m_xdg);
        cli->setProcessEnvironment(env);
        const QString command
            = QStringList {NeroviaTest::NetnsLab::ipProgram(), "netns", "exec", m_host, cliPath()}
                  .join(' ')
            + ' ' + args.join(' ');
        cli->start(script, {"-qec", command, "/dev/null"});
        cli->closeWriteChannel();
    } else {
        cli = startCli(args);
    }
    const CliRun run = collect(*cli, 240000);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    const QString out = QString::fromUtf8(run.out).remove('\r');
    const QStringList lines = out.split('\n');
    const QRegularExpression head("^device +before +after +result +backup$");
    const qsizetype table = lines.indexOf(head);
    QVERIFY2(table >= 0, qPrintable(run.describe()));
    for (int i = 0; i < devices.size(); ++i) {
        const QRegularExpression row("^" + devices.at(i)
            + " +5\\.2\\.0\\.8\\.1 +6\\.0\\.1\\.4\\.0 +upgraded +"
            + QRegularExpression::escape(backupRoot() + "/" + devices.at(i) + "/")
            + "\\d{8}T\\d{6}Z$");
        QVERIFY2(lines.value(table + 1 + i).contains(row), qPrintable(run.describe()));
    }
    if (terminal) {
        // The three rows are lifted and drawn again, and stand at the end with their results.
        QVERIFY2(out.contains("\x1b[3A\x1b[J"), qPrintable(run.describe()));
        const QString last = out.mid(out.lastIndexOf("\x1b[J") + 3);
        for (const QString &id : devices)
            QVERIFY2(last.contains(QRegularExpression(
                         "^" + id + " +upgraded$", QRegularExpression::MultilineOption)),
                qPrintable(run.describe()));
        QVERIFY2(!out.contains(devices.first() + ": transfer"), qPrintable(run.describe()));
    } else {
        QVERIFY2(!out.contains('\x1b'), qPrintable(run.describe()));
        for (const QString &id : devices) {
            QVERIFY2(lines.contains(id + ": transfer"), qPrintable(run.describe()));
            QVERIFY2(lines.contains(id + ": flashing and starting"), qPrintable(run.describe()));
            QVERIFY2(lines.contains(id + ": upgraded"), qPrintable(run.describe()));
        }
    }
}

QTEST_GUILESS_MAIN(tst_CliFleet)

#include "tst_clifleet.moc"
