// nerovia-cli recover while a third host on the link claims the device's identifier from
// another hardware address and with another board: once the device has been found, during its
// download, and while it flashes the image. The device found is the one served and waited for.

#include "clirunner.h"
#include "emulatorlog.h"
#include "netnslab.h"
#include "testsupport.h"

#include <QCryptographicHash>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// Set explicitly so that it differs from the impostor's address. The recover command names only
// the identifier, which both claim, so address and board are what tell the two apart.
const QString DeviceMac = QStringLiteral("00:1B:2C:00:00:A1");

} // namespace

// One lab serves both rows, so each row has to end its own processes and keep its own logs.
class tst_CliImpostor : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void recoverServesTheDeviceFound_data();
    void recoverServesTheDeviceFound();

private:
    std::unique_ptr<NeroviaTest::NetnsLab> m_lab;
    QString m_host;
    QString m_dev;
    QString m_third;
    QTemporaryDir m_dir;
};

// If this fails, the test rows do not run, so they can rely on the three namespaces being there.
void tst_CliImpostor::initTestCase()
{
    NEROVIA_REQUIRE_ROOT();
    QVERIFY(m_dir.isValid());
    m_lab = std::make_unique<NeroviaTest::NetnsLab>();
    QVERIFY2(
        m_lab->addHostDeviceAndThird(QStringLiteral("10.77.0.200/24"), &m_host, &m_dev, &m_third),
        qPrintable(m_lab->lastError()));
}

void tst_CliImpostor::cleanupTestCase()
{
    m_lab.reset();
}

void tst_CliImpostor::recoverServesTheDeviceFound_data()
{
    // The console event after which the impostor starts asking.
    QTest::addColumn<QString>("after");
    QTest::newRow("during the download") << "found";
    QTest::newRow("while the device flashes") << "transferred";
}

void tst_CliImpostor::recoverServesTheDeviceFound()
{
    QFETCH(QString, after);
    // The last word of the row's name goes into the log names, "during the download" giving
    // device-download.jsonl. With shared logs the second row would also count the first row's
    // events.
    const QString tag = QString::fromLatin1(QTest::currentDataTag()).section(QLatin1Char(' '), -1);
    const QString image = m_dir.filePath(QStringLiteral("NVR4410B_6.0.1.4.0.bin"));
    QProcess writer;
    writer.start(QStringLiteral(NEROVIA_DEVSIM_PATH),
        {QStringLiteral("--write-image"), image, QStringLiteral("--image-version"),
            QStringLiteral("6.0.1.4.0"), QStringLiteral("--image-size"), QStringLiteral("60000")});
    QVERIFY(writer.waitForFinished(30000));
    QCOMPARE(writer.exitCode(), 0);
    // The hash is taken from the image as it lies on disk, the same file that recover is given to
    // serve.
    QFile imageFile(image);
    QVERIFY(imageFile.open(QIODevice::ReadOnly));
    const QByteArray sha
        = QCryptographicHash::hash(imageFile.readAll(), QCryptographicHash::Sha256).toHex();

    const QString devLog = m_dir.filePath(QStringLiteral("device-%1.jsonl").arg(tag));
    const QString thirdLog = m_dir.filePath(QStringLiteral("impostor-%1.jsonl").arg(tag));
    // The device asks once a second, the impostor ten times as often: whatever asks next after
    // the device was found is the impostor.
    QProcess *device = m_lab->start(m_dev,
        {QStringLiteral(NEROVIA_DEVSIM_PATH), QStringLiteral("--interface"), QStringLiteral("d0"),
            QStringLiteral("--log"), devLog, QStringLiteral("--bootloader"),
            QStringLiteral("--mac"), DeviceMac, QStringLiteral("--bootp-interval"),
            QStringLiteral("1000"), QStringLiteral("--flash-time"), QStringLiteral("3000"),
            QStringLiteral("--boot-time"), QStringLiteral("0")});
    QVERIFY(device);
    // The guard below captures this variable by reference, so an impostor started later is ended
    // too, and one never started is skipped.
    QProcess *impostor = nullptr;
    // Declared before the guard, so it still exists when the guard kills it, also when a failed
    // check leaves the function early.
    QProcess recover;
    // Whatever fails, the next row meets neither emulator nor console.
    const auto cleanup = qScopeGuard([&] {
        for (QProcess *p : {device, impostor, &recover}) {
            if (p) {
                p->kill();
                p->waitForFinished(5000);
            }
        }
    });
    QVERIFY(NeroviaTest::waitFor(
        [&] { return !NeroviaTest::emulatorEvents(devLog, QStringLiteral("ready")).isEmpty(); },
        10000));

    recover.start(QStringLiteral("ip"),
        {QStringLiteral("netns"), QStringLiteral("exec"), m_host, cliPath(),
            QStringLiteral("recover"), QStringLiteral("NVSIM0001"), image, QStringLiteral("--json"),
            QStringLiteral("--timeout"), QStringLiteral("20")});
    QByteArray out;
    // With --json each event is a line of its own. A line only half received does not parse and
    // matches nothing, but the output is kept, so the next poll sees it whole.
    auto seen = [&](const QString &event) {
        for (const QByteArray &line : out.split('\n')) {
            if (QJsonDocument::fromJson(line).object().value(QStringLiteral("event")).toString()
                == event)
                return true;
        }
        return false;
    };
    QVERIFY2(NeroviaTest::waitFor(
                 [&] {
                     // The condition does the work of each poll: it collects output, starts the
                     // impostor once when the awaited event has appeared, and holds only when
                     // recover has ended.
                     out += recover.readAllStandardOutput();
                     if (!impostor && seen(after)) {
                         impostor = m_lab->start(m_third,
                             {QStringLiteral(NEROVIA_DEVSIM_PATH), QStringLiteral("--interface"),
                                 QStringLiteral("t0"), QStringLiteral("--log"), thirdLog,
                                 QStringLiteral("--bootloader"), QStringLiteral("--mac"),
                                 QStringLiteral("02:00:00:00:00:99"), QStringLiteral("--board"),
                                 QStringLiteral("OTHER1"), QStringLiteral("--bootloader-flags"),
                                 QStringLiteral("64"), QStringLiteral("--bootp-interval"),
                                 QStringLiteral("100")});
                     }
                     return recover.state() == QProcess::NotRunning;
                 },
                 90000),
        out.constData());
    // Whatever was printed between the last read and the end of the process is still in the pipe,
    // and the result line is likely to be part of it.
    out += recover.readAllStandardOutput();
    const QByteArray err = recover.readAllStandardError();
    // This and the next check keep the test from passing for nothing: the awaited event must have
    // come, and the impostor must really have sent requests.
    QVERIFY2(impostor, out.constData());
    QVERIFY2(!NeroviaTest::emulatorEvents(thirdLog, QStringLiteral("bootp_request")).isEmpty(),
        "the impostor must have asked while recover ran");
    QVERIFY2(recover.exitCode() == 0, (out + err).constData());
    // The result is the last line. Trimming comes first because the output's final line break
    // would otherwise make the last piece empty.
    const QJsonObject result = QJsonDocument::fromJson(out.trimmed().split('\n').last()).object();
    QVERIFY2(result.value(QStringLiteral("ok")).toBool(), out.constData());
    QCOMPARE(result.value(QStringLiteral("build")).toString(), QStringLiteral("6.0.1.4.0"));
    const QList<QJsonObject> done
        = NeroviaTest::emulatorEvents(devLog, QStringLiteral("tftp_done"));
    // One finished transfer with the image's own hash means that the device got the whole image,
    // and got it once.
    QCOMPARE(done.size(), 1);
    QCOMPARE(done.first().value(QStringLiteral("sha256")).toString().toLatin1(), sha);
    // The impostor's own log shows that none of its requests was answered, which the success of
    // the real device alone would not prove.
    QVERIFY(NeroviaTest::emulatorEvents(thirdLog, QStringLiteral("bootp_reply")).isEmpty());
}

QTEST_GUILESS_MAIN(tst_CliImpostor)
#include "tst_cliimpostor.moc"
