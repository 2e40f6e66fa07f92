// Serves one 16 MiB image over a veth link between two network namespaces: our TFTP server
// against Debian's tftpd-hpa, both read by the same client (tftpget), then ours with
// "BSIZE" 1024; and the time from a bootloader's first BOOTP request to a free address and
// from its next request to our reply. Needs root, tftpd-hpa (/usr/sbin/in.tftpd).
//
//     bench_tftp [rounds]

#include "bootloaderclient.h"
#include "bootptestdata.h"
#include "netnslab.h"
#include "tftpserver.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QLoggingCategory>
#include <QNetworkDatagram>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUdpSocket>

#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>

namespace {

// The address is also written out in the veth set-up and in the arguments of in.tftpd below; all
// of them have to change together.
const char hostAddress[] = "10.88.0.1";
const QString imageName = QStringLiteral("image.bin");
// Must stay a multiple of 4, as the image is filled in 32-bit words. At 512 bytes a block it makes
// 32768 full blocks, which still fit TFTP's 16-bit block numbers without a wrap.
constexpr int imageSize = 16 * 1024 * 1024;

// Server and client share one CPU: the lock-step exchange then costs context switches
// only, not the wake-up latency of an idle CPU, which otherwise swamps the figures.
QString pinnedCpu()
{
    // A string because taskset takes it as an argument; main converts it to a number for its own
    // affinity mask.
    return QStringLiteral("1");
}

// The initial values are also the result of a failed run: -1 seconds and 0 bytes, which main
// notices by comparing bytes with imageSize.
struct Run
{
    double seconds = -1;
    qint64 bytes = 0;
};

Run runClient(NeroviaTest::NetnsLab &lab, const QString &ns, const QString &client, uint bsize)
{
    QStringList args = {QStringLiteral("taskset"), QStringLiteral("-c"), pinnedCpu(), client,
        QString::fromLatin1(hostAddress), imageName};
    // A bsize of 0 leaves the argument off, and the transfer then counts as one of 512-byte
    // blocks.
    if (bsize)
        args << QString::number(bsize);
    QProcess *p = lab.start(ns, args);
    QSignalSpy finished(p, &QProcess::finished);
    Run run;
    // The spy's wait runs the event loop, so objects of this thread, such as main's CTftpServer,
    // can go on handling events while the client reads. A blocking wait on the process would not
    // allow that.
    if (!finished.wait(120000) || p->exitCode() != 0) {
        std::fprintf(stderr, "client failed: %s\n", p->readAllStandardError().constData());
        return run;
    }
    // The client prints microseconds and bytes: "2500000 16777216" becomes 2.5 s and 16777216
    // bytes.
    const QList<QByteArray> out = p->readAllStandardOutput().trimmed().split(' ');
    if (out.size() == 2) {
        run.seconds = out[0].toLongLong() / 1e6;
        run.bytes = out[1].toLongLong();
    }
    return run;
}

double median(QList<double> v)
{
    std::sort(v.begin(), v.end());
    // With an even count this is the upper of the two middle values, not their mean.
    return v.isEmpty() ? -1 : v[v.size() / 2];
}

double best(const QList<double> &v)
{
    return v.isEmpty() ? -1 : *std::min_element(v.begin(), v.end());
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    cpu_set_t cpus;
    CPU_ZERO(&cpus);
    CPU_SET(pinnedCpu().toInt(), &cpus);
    // Child processes inherit this mask, so in.tftpd shares the CPU too although its command line
    // has no taskset.
    sched_setaffinity(0, sizeof(cpus), &cpus);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
    const QString client = QCoreApplication::applicationDirPath() + QStringLiteral("/tftpget");
    if (geteuid() != 0 || !QFile::exists(QStringLiteral("/usr/sbin/in.tftpd"))) {
        std::fprintf(stderr, "needs root and tftpd-hpa\n");
        return 2;
    }
    // Silences info and debug messages, whose output would otherwise add to the measured times;
    // warnings still appear.
    QLoggingCategory::setFilterRules(QStringLiteral("nerovia.*.info=false\nnerovia.*.debug=false"));
    QTemporaryDir dir;
    // tftpd-hpa drops to its own user and must be able to read the image.
    QFile::setPermissions(dir.path(),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner
            | QFileDevice::ReadOther | QFileDevice::ExeOther);
    {
        QByteArray bytes(imageSize, Qt::Uninitialized);
        // The fixed seed gives the same image in each run of the benchmark. fillRange counts
        // 32-bit words, hence the division by 4.
        QRandomGenerator gen(42);
        gen.fillRange(reinterpret_cast<quint32 *>(bytes.data()), imageSize / 4);
        // f is closed at the end of this block, which writes out its buffer before a server opens
        // the image.
        QFile f(dir.filePath(imageName));
        f.open(QIODevice::WriteOnly);
        f.write(bytes);
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadOther);
    }

    NeroviaTest::NetnsLab lab;
    const QString host = lab.addNamespace(QStringLiteral("host"));
    const QString dev = lab.addNamespace(QStringLiteral("dev"));
    lab.addVeth(host, QStringLiteral("h0"), dev, QStringLiteral("d0"));
    lab.addAddress(host, QStringLiteral("h0"), QStringLiteral("10.88.0.1/24"));
    lab.addAddress(dev, QStringLiteral("d0"), QStringLiteral("10.88.0.200/24"));
    // Moves this process into the host's namespace, so that the server sockets opened from here on
    // belong to that end of the link.
    lab.enter(host);

    QList<double> ours512, ours1024, hpa512;
    for (int round = 0; round < rounds; ++round) {
        for (uint bsize : {0u, 1024u}) {
            CTftpServer server((QHostAddress(QString::fromLatin1(hostAddress))));
            server.setFileName(dir.filePath(imageName));
            server.setRemoteName(imageName);
            server.start();
            const Run r = runClient(lab, dev, client, bsize);
            // Gives the server time for events still queued when the client exits, before it is
            // destroyed at the end of this pass.
            QTest::qWait(50);
            if (r.bytes != imageSize)
                std::fprintf(stderr, "ours: %lld bytes\n", r.bytes);
            (bsize ? ours1024 : ours512).append(r.seconds);
            // No app.exec() runs here, so pending deleteLater requests are delivered explicitly.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
        // -L keeps the daemon in the foreground, so that terminate() below reaches it, and -s
        // makes dir its root, so that the client can ask for the bare image name.
        QProcess *hpa = lab.start(host,
            {QStringLiteral("/usr/sbin/in.tftpd"), QStringLiteral("-L"), QStringLiteral("-s"),
                QStringLiteral("-a"), QStringLiteral("10.88.0.1:69"), dir.path()});
        // The daemon does not report when it is ready, so it gets a fixed time to open its port
        // before the client starts.
        QTest::qWait(300);
        const Run r = runClient(lab, dev, client, 0);
        if (r.bytes != imageSize)
            std::fprintf(stderr, "tftpd-hpa: %lld bytes: %s\n", r.bytes,
                hpa->readAllStandardError().constData());
        hpa512.append(r.seconds);
        hpa->terminate();
        // The daemon has to be gone before the next round's CTftpServer starts on the same
        // address.
        hpa->waitForFinished(5000);
    }

    // BOOTP: the device's first request to a free address (the next host is free), and its
    // next request to our reply.
    QList<double> toAddress, toReply;
    for (int round = 0; round < rounds; ++round) {
        // A socket stays in the namespace it was created in. The device's socket is therefore
        // bound between the two enter calls, and this one process can then play both ends of the
        // link.
        lab.enter(dev);
        QUdpSocket device;
        // 68 is the BOOTP client port, where replies arrive. SO_BINDTODEVICE then ties the socket
        // to d0, so that its broadcasts leave over the veth link.
        device.bind(QHostAddress::AnyIPv4, 68);
        ::setsockopt(int(device.socketDescriptor()), SOL_SOCKET, SO_BINDTODEVICE, "d0", 2);
        lab.enter(host);
        CBootLoaderClient bl;
        bl.startDownload(QStringLiteral("CP0712AB1234"), dir.filePath(imageName), 10000);
        QTest::qWait(100);
        QElapsedTimer t;
        t.start();
        device.writeDatagram(bootLoaderRequest(), QHostAddress::Broadcast, 67);
        // Both ends live in this thread, so the loop must keep processing events for bl to see the
        // request. After 5 s it gives up, and the elapsed time is recorded all the same.
        while (bl.state() != 6 && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        toAddress.append(t.nsecsElapsed() / 1e6);
        t.restart();
        // Sent only after the wait for the address, so this figure leaves the address search out.
        device.writeDatagram(bootLoaderRequest(), QHostAddress::Broadcast, 67);
        while (!device.hasPendingDatagrams() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        toReply.append(t.nsecsElapsed() / 1e6);
        bl.stopDownload();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    const double o512 = median(ours512), o1024 = median(ours1024), h512 = median(hpa512);
    std::printf("16 MiB over veth, median of %d rounds\n", rounds);
    // MB here means a million bytes: 0.5 s for the image gives 33.6 MB/s.
    std::printf("ours, 512-byte blocks:      %.3f s (%.1f MB/s)\n", o512, imageSize / o512 / 1e6);
    std::printf("tftpd-hpa, 512-byte blocks: %.3f s (%.1f MB/s)\n", h512, imageSize / h512 / 1e6);
    std::printf("ours, BSIZE 1024:           %.3f s (%.1f MB/s)\n", o1024, imageSize / o1024 / 1e6);
    // Below 1 our server is the faster one: 0.4 s against 0.5 s gives 0.80.
    std::printf("ratio ours/tftpd-hpa (512): %.2f\n", o512 / h512);
    std::printf("ratio ours 1024/tftpd-hpa 512: %.2f\n", o1024 / h512);
    std::printf("best of %d: ours 512 %.3f s, tftpd-hpa 512 %.3f s, ours 1024 %.3f s, "
                "ratio 512 %.2f, ratio 1024 %.2f\n",
        rounds, best(ours512), best(hpa512), best(ours1024), best(ours512) / best(hpa512),
        best(ours1024) / best(hpa512));
    std::printf("BOOTP first request -> free address found: %.1f ms\n", median(toAddress));
    std::printf("BOOTP next request -> reply received:      %.2f ms\n", median(toReply));
    return 0;
}
