/*
 * These tests run the console as root inside a small network of namespaces and judge it from
 * outside. Each one starts an emulated device with startSim(), takes the device's identifier from
 * the "started" event, runs a command through cli(), and then compares the exit code and output
 * with the emulator's log and with what is left on disk. The log sim.jsonl is the shared record,
 * so a device has to be started before events() can tell anything. Every command keeps its data
 * below the test's own temporary folder, which is why backups are looked for under "data" there.
 */
#include "clirunner.h"
#include "emulatorlog.h"
#include "imagefiles.h"
#include "netnslab.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>

#include <sys/stat.h>

// nerovia-cli against what others may do to it: a third host on the link that answers in the
// device's name. The program runs in "host" (10.77.0.1/24 on the bridge br0), the emulated
// device in "dev" (10.77.0.2), the other host in "evil" (10.77.0.3), all on one bridge.

namespace {

// The digest is lower-case hex in a QString, so it compares directly with the "sha256" field of
// the emulator's events.
QString sha256(const QByteArray &bytes)
{
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
}

} // namespace

class tst_CliHostile : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init();
    void cleanup();
    void repliesFromAnotherHostAreDropped();
    void fileNamesWithPathsRoundTrip();
    void backupBeyondTheBoundsIsRefused_data();
    void backupBeyondTheBoundsIsRefused();
    void getRefusesAPlantedLink_data();
    void getRefusesAPlantedLink();
    void getNeverCopiesSetIdBits();
    void backupFollowsNoPlantedDeviceFolder();
    void fifosInTheBackupsHangNothing();
    void deviceTextReachesTheTerminalAsText();

private:
    QProcess *startSim(const QStringList &args);
    QProcess *startForger(const QString &antId);
    QList<QJsonObject> events(const QString &event) const;
    QString writeFile(const QString &name, const QByteArray &content);
    QString writeImage();
    // Returns an empty string on failure. The mode may carry the sticky bit, as in 01777.
    QString sharedFolder(int mode);
    QString startDevice();
    CliRun cli(const QStringList &args, int timeoutMs = 60000);

    std::unique_ptr<NeroviaTest::NetnsLab> m_lab;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_host;
    QString m_dev;
    QString m_evil;
    // Set by startSim() once the emulator is ready. The FIFO test needs it to end the device
    // halfway through.
    QProcess *m_sim = nullptr;
};

// Runs before each test and again before each data row, so every row begins with an empty log, no
// backups and a network of its own.
void tst_CliHostile::init()
{
    NEROVIA_REQUIRE_ROOT();
    m_dir = std::make_unique<QTemporaryDir>();
    QVERIFY(m_dir->isValid());
    m_lab = std::make_unique<NeroviaTest::NetnsLab>();
    m_host = m_lab->addNamespace("host");
    m_dev = m_lab->addNamespace("dev");
    m_evil = m_lab->addNamespace("evil");
    QVERIFY2(
        !m_host.isEmpty() && !m_dev.isEmpty() && !m_evil.isEmpty(), qPrintable(m_lab->lastError()));
    // One link for the three: a bridge that passes the group's datagrams to every port.
    QVERIFY2(m_lab->addBridge(m_host, "br0"), qPrintable(m_lab->lastError()));
    // With snooping on, a bridge may keep group datagrams from ports where it heard no join.
    // Switched off, it floods them, so the other host hears the requests meant for the device.
    QVERIFY(m_lab->ip(m_host, {"link", "set", "br0", "type", "bridge", "mcast_snooping", "0"}));
    QVERIFY2(
        m_lab->plugIntoBridge(m_host, "br0", "p1", m_dev, "d0"), qPrintable(m_lab->lastError()));
    QVERIFY2(
        m_lab->plugIntoBridge(m_host, "br0", "p2", m_evil, "e0"), qPrintable(m_lab->lastError()));
    // The address sits on the bridge itself, so "host" needs no port of its own. All three share
    // one /24 and reach each other without routes.
    QVERIFY(m_lab->addAddress(m_host, "br0", "10.77.0.1/24"));
    QVERIFY(m_lab->addAddress(m_dev, "d0", "10.77.0.2/24"));
    QVERIFY(m_lab->addAddress(m_evil, "e0", "10.77.0.3/24"));
    // Without this proof a broken link to "evil" would go unnoticed, and the test of dropped
    // replies would pass although no forged reply could ever arrive.
    QVERIFY2(m_lab->run(m_host, {"ping", "-c1", "-W5", "10.77.0.3"}),
        "the other host is not reachable on the bridge");
}

// The lab goes before the folder because the emulator started through it logs into that folder.
// Both resets do nothing when init() stopped before creating the objects.
void tst_CliHostile::cleanup()
{
    m_lab.reset();
    m_dir.reset();
}

// Returns null when the emulator ends early or is not ready within 10 seconds, after printing what
// it said. The log path is fixed, so a test has one emulator at a time.
QProcess *tst_CliHostile::startSim(const QStringList &args)
{
    const QString log = m_dir->filePath("sim.jsonl");
    QProcess *sim = m_lab->start(
        m_dev, QStringList {NEROVIA_DEVSIM_PATH, "--interface", "d0", "--log", log} + args);
    // The wait also ends when the process dies, so a bad argument is reported at once and not
    // after the full 10 seconds. That makes "ready" true for a dead process too, and the state is
    // checked again below.
    const bool ready = NeroviaTest::waitFor(
        [&] { return sim->state() == QProcess::NotRunning || !events("ready").isEmpty(); }, 10000);
    if (!ready || sim->state() == QProcess::NotRunning) {
        qWarning("emulator did not start: %s", sim->readAll().constData());
        return nullptr;
    }
    m_sim = sim;
    return sim;
}

// Another host that hears the group and answers every request for antId with its own content.
QProcess *tst_CliHostile::startForger(const QString &antId)
{
    QProcess *forger = m_lab->start(m_evil, {MDAP_RESPONDER, "e0", "forge", "0", "--id", antId});
    QByteArray output;
    // Output may arrive in pieces, so it is collected until one of the two words is complete. The
    // 5 seconds count from the latest piece, and silence for that long counts as a failure.
    while (!output.contains("READY\n") && !output.contains("ERROR")) {
        if (!forger->waitForReadyRead(5000))
            break;
        output += forger->readAll();
    }
    if (!output.contains("READY\n")) {
        qWarning("the other host did not start: %s", output.constData());
        return nullptr;
    }
    return forger;
}

// The log is looked up again on each call, so a later call sees events written since. startSim()
// relies on this when it polls for "ready".
QList<QJsonObject> tst_CliHostile::events(const QString &event) const
{
    return NeroviaTest::emulatorEvents(m_dir->filePath("sim.jsonl"), event);
}

CliRun tst_CliHostile::cli(const QStringList &args, int timeoutMs)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A password in the tester's own environment must not change the outcome, and the data folder
    // is moved so that real backups are neither read nor written.
    env.remove("NEROVIA_PASSWORD");
    env.insert("XDG_DATA_HOME", m_dir->filePath("data"));
    return runCli(
        {NeroviaTest::NetnsLab::ipProgram(), "netns", "exec", m_host}, args, timeoutMs, env);
}

void tst_CliHostile::repliesFromAnotherHostAreDropped()
{
    // The device lets its first request go unanswered, so the other host is always first.
    QVERIFY(startSim({"--ignore-first", "1"}));
    // An absent event or an empty list of identifiers gives an empty string here and not a crash,
    // which is why the identifier is checked before use.
    const QString antId = events("started").value(0).value("ids").toArray().at(0).toString();
    QVERIFY(!antId.isEmpty());
    QVERIFY(startForger(antId));

    const CliRun run = cli({"get", antId, "user.ini"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY2(!run.out.contains("forged"), qPrintable(run.describe()));
    const QList<QJsonObject> downloads = events("download");
    // The device served the file exactly once, and without -o the content goes to standard output,
    // so the hash of the output must be the hash the device logged.
    QCOMPARE(downloads.size(), 1);
    QCOMPARE(sha256(run.out), downloads.first().value("sha256").toString());
}

// Returns the full path, or an empty string when the file could not be opened or was written
// short.
QString tst_CliHostile::writeFile(const QString &name, const QByteArray &content)
{
    QFile f(m_dir->filePath(name));
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        return QString();
    return f.fileName();
}

QString tst_CliHostile::writeImage()
{
    return NeroviaTest::writeImage(
        m_dir->filePath("image.bin"), {"--image-version", "6.0.1.4.0", "--image-size", "65536"});
}

void tst_CliHostile::fileNamesWithPathsRoundTrip()
{
    // Names that are paths are stored under names of their own, nothing is written outside,
    // and the upgrade puts each file back under the device's name.
    const QStringList names {"../../evil.ini", "/tmp/nerovia-x.ini", "..\\..\\x.ini"};
    QStringList args = NeroviaTest::fastEmulatorTiming();
    // Each file holds its own name, so the three hashes differ and a file restored under another's
    // name would show.
    for (int i = 0; i < names.size(); ++i) {
        const QString path = writeFile(QStringLiteral("hostile%1").arg(i),
            QStringLiteral("[hostile]\r\nname=%1\r\n").arg(names.at(i)).toUtf8());
        QVERIFY(!path.isEmpty());
        args << "--file" << names.at(i) + QLatin1Char('=') + path;
    }
    // A file left by an earlier run would make the check after the upgrade fail although this run
    // wrote nothing there.
    QFile::remove("/tmp/nerovia-x.ini");
    QVERIFY(startSim(args));
    const QString antId = events("started").value(0).value("ids").toArray().at(0).toString();
    const QString image = writeImage();
    QVERIFY(!image.isEmpty());

    const CliRun run = cli({"upgrade", antId, image}, 240000);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY(!QFileInfo::exists("/tmp/nerovia-x.ini"));
    QVERIFY(!QFileInfo::exists(m_dir->filePath("data/evil.ini")));
    QVERIFY(!QFileInfo::exists(m_dir->filePath("evil.ini")));

    QMap<QString, QString> downloaded;
    QMap<QString, QString> uploaded;
    for (const QJsonObject &e : events("download"))
        downloaded.insert(e.value("file").toString(), e.value("sha256").toString());
    for (const QJsonObject &e : events("upload"))
        uploaded.insert(e.value("file").toString(), e.value("sha256").toString());
    // value() gives an empty string for a name that was never uploaded, which does not match a
    // logged hash, so a file missing from the restore fails here as well.
    for (const QString &name : names) {
        QVERIFY2(downloaded.contains(name), qPrintable(name));
        QCOMPARE(uploaded.value(name), downloaded.value(name));
    }
    // Every file of the backup folder is a plain name in it.
    const QString root = m_dir->filePath("data/nerovia-upgrade-wizard/backups");
    const QStringList folders
        = QDir(root + QLatin1Char('/') + antId).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(folders.size(), 1);
    const QDir folder(root + QLatin1Char('/') + antId + QLatin1Char('/') + folders.first());
    QCOMPARE(folder.entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList());
    // The one extra file is manifest.json. The exact count also shows that no two device names
    // ended up in the same stored file.
    QCOMPARE(folder.entryList(QDir::Files).size(), downloaded.size() + 1);
}

void tst_CliHostile::backupBeyondTheBoundsIsRefused_data()
{
    QTest::addColumn<int>("files");
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("why");
    // Each row crosses one bound only: 70 files of 100 bytes are just 7000 bytes but exceed 64
    // files, while 5 files of 4000000 bytes are few but come to 20000000 bytes.
    QTest::newRow("too many files") << 70 << 100 << "more than a backup holds (64)";
    QTest::newRow("too much in all") << 5 << 4000000 << "more than a backup holds";
}

void tst_CliHostile::backupBeyondTheBoundsIsRefused()
{
    QFETCH(int, files);
    QFETCH(int, bytes);
    QFETCH(QString, why);
    QStringList args;
    const QString content = writeFile("big.ini", QByteArray(bytes, 'x'));
    // All the names point to the same content file, so 70 device files cost one file on disk.
    for (int i = 0; i < files; ++i)
        args << "--file" << QStringLiteral("f%1.ini=%2").arg(i).arg(content);
    QVERIFY(startSim(args));
    const QString antId = events("started").value(0).value("ids").toArray().at(0).toString();

    const CliRun run = cli({"backup", antId}, 120000);
    QVERIFY2(run.finished && run.exitCode != 0, qPrintable(run.describe()));
    // The reason is checked along with the exit code, since a device that did not answer would
    // also end the command with an error.
    QVERIFY2(run.err.contains(why.toUtf8()), qPrintable(run.describe()));
    // Nothing was kept of it.
    QVERIFY(!QFileInfo::exists(m_dir->filePath("data/nerovia-upgrade-wizard/backups/") + antId));
}

// A folder every user may write in, inside one every user may enter.
QString tst_CliHostile::sharedFolder(int mode)
{
    const QString open = m_dir->filePath("open");
    const QString shared = open + "/shared";
    // QTemporaryDir lets only its owner in, so the top folder has to be opened before user 65534
    // can reach the shared one. The modes are set with chmod because mkpath is subject to the
    // umask, which would take away write permission for others.
    if (!QDir().mkpath(shared) || ::chmod(QFile::encodeName(m_dir->path()).constData(), 0755) != 0
        || ::chmod(QFile::encodeName(open).constData(), 0755) != 0
        || ::chmod(QFile::encodeName(shared).constData(), mode_t(mode)) != 0)
        return QString();
    return shared;
}

// Starts a device with the emulator's defaults and returns its identifier, or an empty string if
// it did not start.
QString tst_CliHostile::startDevice()
{
    if (!startSim({}))
        return QString();
    return events("started").value(0).value("ids").toArray().at(0).toString();
}

void tst_CliHostile::getRefusesAPlantedLink_data()
{
    QTest::addColumn<int>("mode");
    // In a sticky folder that all may write to, Linux can itself refuse to follow another user's
    // link, depending on a system setting. The row without the sticky bit shows that the refusal
    // does not depend on it.
    QTest::newRow("sticky") << 01777;
    QTest::newRow("not sticky") << 0777;
}

void tst_CliHostile::getRefusesAPlantedLink()
{
    // Another user links a name in a shared folder to a set-user-ID program of root's; root
    // downloads to that name.
    QFETCH(int, mode);
    const QString shared = sharedFolder(mode);
    QVERIFY(!shared.isEmpty());
    const QString victim = m_dir->filePath("open/victim");
    QVERIFY(QFile::copy("/bin/true", victim));
    QCOMPARE(::chmod(QFile::encodeName(victim).constData(), 04755), 0);
    // The content is kept from before the run, so that even a change that leaves mode and size
    // alone is noticed.
    const QByteArray before = [&] {
        QFile f(victim);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    const QString link = shared + "/user.ini";
    QProcess ln;
    // The link is made as user 65534 so that it belongs to someone other than root, who runs the
    // download.
    ln.start("setpriv",
        {"--reuid", "65534", "--regid", "65534", "--clear-groups", "ln", "-s", victim, link});
    QVERIFY(ln.waitForFinished(10000) && ln.exitCode() == 0);
    const QString antId = startDevice();
    QVERIFY(!antId.isEmpty());

    const CliRun run = cli({"get", antId, "user.ini", "-o", link});
    QVERIFY2(run.finished && run.exitCode == 1, qPrintable(run.describe()));
    QVERIFY2(run.err.contains("symbolic link"), qPrintable(run.describe()));
    // Refusing must leave everything as it was: the link still points to the same file, and that
    // file keeps its bytes and its mode 04755.
    QCOMPARE(QFileInfo(link).symLinkTarget(), victim);
    QFile f(victim);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), before);
    struct stat st = {};
    QCOMPARE(::stat(QFile::encodeName(victim).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), 04755);
    // Exactly one entry may remain, so a temporary file left behind by the refused download would
    // fail here. QDir::System makes the listing include special files and broken links.
    QCOMPARE(QDir(shared).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System),
        QStringList({"user.ini"}));
}

void tst_CliHostile::getNeverCopiesSetIdBits()
{
    const QString antId = startDevice();
    QVERIFY(!antId.isEmpty());
    // A set-user-ID file replaced by the download keeps its other bits only.
    const QString target = writeFile("tool", "#!/bin/sh\n");
    // 06755 is set-user-ID (04000) and set-group-ID (02000) on top of 0755, so 0755 is what has to
    // remain after the download.
    QCOMPARE(::chmod(QFile::encodeName(target).constData(), 06755), 0);
    CliRun run = cli({"get", antId, "user.ini", "-o", target});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    struct stat st = {};
    // lstat does not follow links, so this proves that the name itself is a regular file and not a
    // link to one.
    QCOMPARE(::lstat(QFile::encodeName(target).constData(), &st), 0);
    QVERIFY(S_ISREG(st.st_mode));
    QCOMPARE(int(st.st_mode & 07777), 0755);

    // Asked for, a link is followed: the file it points to gets the download, without set-ID
    // bits either, and the link stays.
    const QString other = writeFile("other", "old\n");
    // 0750 differs from what a newly created file usually gets, so finding it afterwards shows
    // that the old permissions were carried over and only 04000 was dropped.
    QCOMPARE(::chmod(QFile::encodeName(other).constData(), 04750), 0);
    const QString link = m_dir->filePath("link");
    QVERIFY(QFile::link(other, link));
    run = cli({"get", antId, "user.ini", "-o", link, "--follow-symlinks"});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    QCOMPARE(QFileInfo(link).symLinkTarget(), other);
    QCOMPARE(::stat(QFile::encodeName(other).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), 0750);
    QFile f(other);
    QVERIFY(f.open(QIODevice::ReadOnly));
    // This is the second download of the test, hence the last event and not the first.
    QCOMPARE(sha256(f.readAll()), events("download").last().value("sha256").toString());
}

void tst_CliHostile::backupFollowsNoPlantedDeviceFolder()
{
    // Root backs up into a shared folder where another user linked the device's folder to a
    // folder of a victim.
    const QString shared = sharedFolder(01777);
    QVERIFY(!shared.isEmpty());
    const QString victim = m_dir->filePath("open/victim");
    QVERIFY(QDir().mkpath(victim));
    QCOMPARE(::chmod(QFile::encodeName(victim).constData(), 0755), 0);
    // The device has to run before the link is made, because the link takes the name of the
    // device's identifier.
    const QString antId = startDevice();
    QVERIFY(!antId.isEmpty());
    QProcess ln;
    ln.start("setpriv",
        {"--reuid", "65534", "--regid", "65534", "--clear-groups", "ln", "-s", victim,
            shared + QLatin1Char('/') + antId});
    QVERIFY(ln.waitForFinished(10000) && ln.exitCode() == 0);

    const CliRun run = cli({"backup", antId, shared});
    QVERIFY2(run.finished && run.exitCode != 0, qPrintable(run.describe()));
    QVERIFY2(run.err.contains("symbolic link"), qPrintable(run.describe()));
    struct stat st = {};
    QCOMPARE(::stat(QFile::encodeName(victim).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), 0755);
    // No backup file may have passed through the link into the victim's folder.
    QVERIFY(QDir(victim).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    // The shared folder itself keeps its mode too.
    QCOMPARE(::stat(QFile::encodeName(shared).constData(), &st), 0);
    QCOMPARE(int(st.st_mode & 07777), 01777);
}

// Opening a FIFO for reading normally blocks until someone opens it for writing, and nobody does
// here. A command that did so would run into its 20 second limit and show up as not finished.
void tst_CliHostile::fifosInTheBackupsHangNothing()
{
    const QString antId = startDevice();
    QVERIFY(!antId.isEmpty());
    CliRun run = cli({"backup", antId});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    const QString deviceFolder = m_dir->filePath("data/nerovia-upgrade-wizard/backups/") + antId;
    const QStringList stamps = QDir(deviceFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    QCOMPARE(stamps.size(), 1);
    const QString saved = deviceFolder + QLatin1Char('/') + stamps.first();
    // One backup with a FIFO for a file, one with a FIFO for its manifest.
    const QString isp = saved + "/isp.def";
    // mkfifo fails on a name that exists, so the saved file has to go first.
    QVERIFY(QFile::remove(isp));
    QCOMPARE(::mkfifo(QFile::encodeName(isp).constData(), 0600), 0);
    const QString other = deviceFolder + "/20200101T000000Z";
    QVERIFY(QDir().mkpath(other));
    QCOMPARE(::mkfifo(QFile::encodeName(other + "/manifest.json").constData(), 0600), 0);

    // Listing has to succeed with both odd backups present, while restoring either of them has to
    // fail.
    run = cli({"backups"}, 20000);
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    run = cli({"restore", antId, saved}, 20000);
    QVERIFY2(run.finished && run.exitCode == 1, qPrintable(run.describe()));
    QVERIFY2(run.err.contains("not a regular file"), qPrintable(run.describe()));
    run = cli({"restore", antId, other}, 20000);
    QVERIFY2(run.finished && run.exitCode == 1, qPrintable(run.describe()));

    // SIGTERM ends a restore that waits for its device.
    QVERIFY(QFile::remove(other + "/manifest.json"));
    // A second backup is needed because the first now has a FIFO in it and would be refused before
    // the restore ever waited for the device.
    run = cli({"backup", antId});
    QVERIFY2(run.finished && run.exitCode == 0, qPrintable(run.describe()));
    QString fresh;
    // The new folder's name is not known beforehand, so it is found as the one that is neither of
    // the two prepared above.
    for (const QString &stamp : QDir(deviceFolder).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        if (deviceFolder + QLatin1Char('/') + stamp != saved
            && deviceFolder + QLatin1Char('/') + stamp != other)
            fresh = deviceFolder + QLatin1Char('/') + stamp;
    }
    QVERIFY(!fresh.isEmpty());
    // With the device gone nobody answers, so the restore below keeps waiting, for up to its 60
    // seconds.
    m_sim->kill();
    QVERIFY(m_sim->waitForFinished(5000));
    // Started directly and not through cli(), because the test has to act while the program is
    // still running.
    QProcess restore;
    restore.start(NeroviaTest::NetnsLab::ipProgram(),
        {"netns", "exec", m_host, cliPath(), "restore", antId, fresh, "--timeout", "60"});
    QVERIFY(restore.waitForStarted());
    // Still running after a second means that it is waiting. Had it failed at once, the signal
    // would prove nothing.
    QVERIFY(!restore.waitForFinished(1000));
    // "ip netns exec" replaces itself with the command it runs, so this process number is the
    // console's own.
    const qint64 pid = restore.processId();
    // kill() with 0 would signal the test's own process group.
    QVERIFY(pid > 0);
    ::kill(pid_t(pid), SIGTERM);
    // Ten seconds is far below the 60 of --timeout, so an end within them comes from the signal.
    QVERIFY(restore.waitForFinished(10000));
    QVERIFY(restore.exitCode() != 0);
}

void tst_CliHostile::deviceTextReachesTheTerminalAsText()
{
    // A bootloader whose board name sets the terminal's title and rings its bell, with a line
    // break in it: every message that names the board shows it as text on one line.
    const QString board = QStringLiteral("\x1b]0;X\x07\nB");
    QVERIFY(startSim({"--bootloader", "--board", board}));
    const QString antId = events("started").value(0).value("ids").toArray().at(0).toString();
    const QString image = writeImage();
    QVERIFY(!image.isEmpty());

    const CliRun run = cli({"recover", antId, image, "--verbose", "--timeout", "20"});
    QVERIFY2(run.finished && run.exitCode == 4, qPrintable(run.describe()));
    QVERIFY2(run.err.contains("not compatible"), qPrintable(run.describe()));
    QVERIFY2(run.err.contains("found"), qPrintable(run.describe()));
    // The cast matters where char is signed: bytes of 0x80 and above would be negative there and
    // fail, though they are ordinary UTF-8. Tabs and carriage returns are not allowed either.
    for (const char c : run.err + run.out)
        QVERIFY2(c == '\n' || uchar(c) >= 0x20, qPrintable(run.describe()));
    // Each message is one line of its own, the board's text in it.
    int shown = 0;
    for (const QByteArray &line : run.err.split('\n'))
        shown += line.startsWith("nerovia-cli: ") && line.contains("not compatible")
            && line.contains("?]0;X??B");
    QVERIFY2(shown == 1, qPrintable(run.describe()));
}

QTEST_GUILESS_MAIN(tst_CliHostile)
#include "tst_clihostile.moc"
