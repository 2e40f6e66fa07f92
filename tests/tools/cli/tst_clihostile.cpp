#include "clirunner.h"
#include "netnslab.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

// nerovia-cli against what others may do to it: a third host on the link that answers in the
// device's name. The program runs in "host" (10.77.0.1/24 on the bridge br0), the emulated
// device in "dev" (10.77.0.2), the other host in "evil" (10.77.0.3), all on one bridge.

namespace {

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

private:
    QProcess *startSim(const QStringList &args);
    QProcess *startForger(const QString &antId);
    QList<QJsonObject> events(const QString &event) const;
    CliRun cli(const QStringList &args, int timeoutMs = 60000);

    std::unique_ptr<NeroviaTest::NetnsLab> m_lab;
    std::unique_ptr<QTemporaryDir> m_dir;
    QString m_host;
    QString m_dev;
    QString m_evil;
};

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
    QVERIFY(m_lab->ip(m_host, {"link", "set", "br0", "type", "bridge", "mcast_snooping", "0"}));
    QVERIFY2(m_lab->addVeth(m_host, "p1", m_dev, "d0"), qPrintable(m_lab->lastError()));
    QVERIFY2(m_lab->addVeth(m_host, "p2", m_evil, "e0"), qPrintable(m_lab->lastError()));
    QVERIFY(m_lab->ip(m_host, {"link", "set", "p1", "master", "br0"}));
    QVERIFY(m_lab->ip(m_host, {"link", "set", "p2", "master", "br0"}));
    QVERIFY(m_lab->addAddress(m_host, "br0", "10.77.0.1/24"));
    QVERIFY(m_lab->addAddress(m_dev, "d0", "10.77.0.2/24"));
    QVERIFY(m_lab->addAddress(m_evil, "e0", "10.77.0.3/24"));
    QVERIFY2(m_lab->run(m_host, {"ping", "-c1", "-W5", "10.77.0.3"}),
        "the other host is not reachable on the bridge");
}

void tst_CliHostile::cleanup()
{
    m_lab.reset();
    m_dir.reset();
}

QProcess *tst_CliHostile::startSim(const QStringList &args)
{
    const QString log = m_dir->filePath("sim.jsonl");
    QProcess *sim = m_lab->start(
        m_dev, QStringList {NEROVIA_DEVSIM_PATH, "--interface", "d0", "--log", log} + args);
    const bool ready = NeroviaTest::waitFor(
        [&] { return sim->state() == QProcess::NotRunning || !events("ready").isEmpty(); }, 10000);
    if (!ready || sim->state() == QProcess::NotRunning) {
        qWarning("emulator did not start: %s", sim->readAll().constData());
        return nullptr;
    }
    return sim;
}

// Another host that hears the group and answers every request for antId with its own content.
QProcess *tst_CliHostile::startForger(const QString &antId)
{
    QProcess *forger = m_lab->start(m_evil, {MDAP_RESPONDER, "e0", "forge", "0", "--id", antId});
    QByteArray output;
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

QList<QJsonObject> tst_CliHostile::events(const QString &event) const
{
    QList<QJsonObject> out;
    QFile f(m_dir->filePath("sim.jsonl"));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray &line : f.readAll().split('\n')) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (!o.isEmpty() && (event.isEmpty() || o.value("event").toString() == event))
            out.append(o);
    }
    return out;
}

CliRun tst_CliHostile::cli(const QStringList &args, int timeoutMs)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove("NEROVIA_PASSWORD");
    env.insert("XDG_DATA_HOME", m_dir->filePath("data"));
    return runCli(
        {NeroviaTest::NetnsLab::ipProgram(), "netns", "exec", m_host}, args, timeoutMs, env);
}

void tst_CliHostile::repliesFromAnotherHostAreDropped()
{
    // The device lets its first request go unanswered, so the other host is always first.
    QVERIFY(startSim({"--ignore-first", "1"}));
    const QString antId = events("started").value(0).value("ids").toArray().at(0).toString();
    QVERIFY(!antId.isEmpty());
    QVERIFY(startForger(antId));

    const CliRun run = cli({"get", antId, "user.ini"});
    QVERIFY2(run.exitCode == 0, qPrintable(run.describe()));
    QVERIFY2(!run.out.contains("forged"), qPrintable(run.describe()));
    const QList<QJsonObject> downloads = events("download");
    QCOMPARE(downloads.size(), 1);
    QCOMPARE(sha256(run.out), downloads.first().value("sha256").toString());
}

QTEST_GUILESS_MAIN(tst_CliHostile)
#include "tst_clihostile.moc"
