// nerovia-cli recover over a USB link whose device floods the host with requests and reads
// none of the answers: the search's time-out and Ctrl+C still take effect in time.

#include "clirunner.h"
#include "netnslab.h"
#include "testsupport.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>

#include <csignal>
#include <memory>

class tst_CliUsbLink : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void deviceThatStopsReadingHoldsNothing_data();
    void deviceThatStopsReadingHoldsNothing();

private:
    std::unique_ptr<NeroviaTest::NetnsLab> m_lab;
    QString m_host;
    QTemporaryDir m_dir;
};

void tst_CliUsbLink::initTestCase()
{
    NEROVIA_REQUIRE_ROOT();
    QVERIFY(m_dir.isValid());
    // A network of its own: recover opens the BOOTP port of every interface it sees.
    m_lab = std::make_unique<NeroviaTest::NetnsLab>();
    m_host = m_lab->addNamespace(QStringLiteral("host"));
    QVERIFY2(!m_host.isEmpty(), qPrintable(m_lab->lastError()));
}

void tst_CliUsbLink::cleanupTestCase()
{
    m_lab.reset();
}

void tst_CliUsbLink::deviceThatStopsReadingHoldsNothing_data()
{
    QTest::addColumn<bool>("interrupt");
    QTest::newRow("the search's time-out") << false;
    QTest::newRow("Ctrl+C") << true;
}

void tst_CliUsbLink::deviceThatStopsReadingHoldsNothing()
{
    QFETCH(bool, interrupt);
    const QString socket = m_dir.filePath(interrupt ? QStringLiteral("a") : QStringLiteral("b"));
    QProcess peer;
    peer.start(QStringLiteral(USB_FLOOD_PEER_PATH), {socket});
    QVERIFY(peer.waitForReadyRead(10000));
    QProcess recover;
    const auto cleanup = qScopeGuard([&] {
        for (QProcess *p : {&recover, &peer}) {
            p->kill();
            p->waitForFinished(5000);
        }
    });
    const QString image = m_dir.filePath(QStringLiteral("NVR4410B_5.3.0.1.0.bin"));
    QProcess writer;
    writer.start(QStringLiteral(NEROVIA_DEVSIM_PATH),
        {QStringLiteral("--write-image"), image, QStringLiteral("--image-size"),
            QStringLiteral("10000")});
    QVERIFY(writer.waitForFinished(30000));
    recover.setProcessChannelMode(QProcess::MergedChannels);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The link tells when it drops frames that the device does not take.
    environment.insert(
        QStringLiteral("QT_LOGGING_RULES"), QStringLiteral("nerovia.business.usb.debug=true"));
    recover.setProcessEnvironment(environment);
    QElapsedTimer clock;
    clock.start();
    recover.start(QStringLiteral("ip"),
        {QStringLiteral("netns"), QStringLiteral("exec"), m_host, cliPath(),
            QStringLiteral("recover"), QStringLiteral("--usb-socket"), socket,
            QStringLiteral("NVSIM0001"), image, QStringLiteral("--timeout"),
            interrupt ? QStringLiteral("60") : QStringLiteral("3")});
    QVERIFY(recover.waitForStarted(10000));
    QByteArray out;
    if (interrupt) {
        // Ctrl+C while the device takes nothing: once the frames waiting for it are full, or
        // after two seconds of the flood where the link does not say so.
        const bool full = NeroviaTest::waitFor(
            [&] {
                out += recover.readAll();
                return out.contains("does not take frames");
            },
            2000);
        qInfo() << "frames waiting are full:" << full;
        clock.restart();
        ::kill(pid_t(recover.processId()), SIGINT);
    }
    // A host that waited for the device would hold on for many seconds more.
    QVERIFY2(recover.waitForFinished(interrupt ? 4000 : 8000),
        qPrintable(QStringLiteral("still running after %1 ms").arg(clock.elapsed())));
    out += recover.readAll();
    QVERIFY2(recover.exitCode() == (interrupt ? 130 : 2), out.right(3000).constData());
    if (!interrupt)
        QVERIFY2(out.contains("no bootloader of NVSIM0001 heard within 3 s"),
            out.right(3000).constData());
}

QTEST_GUILESS_MAIN(tst_CliUsbLink)
#include "tst_cliusblink.moc"
