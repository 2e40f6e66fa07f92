/*
 * Exercises CSocketHelper against a throwaway network of two namespaces, host and peer, joined by
 * a veth pair. A new Lab is built before every test row, the test process enters its host
 * namespace, and cleanup() drops it again, so no row inherits sockets or settings. The tests send
 * request messages through CSocketHelper, compare the status, error and descriptor of the Result,
 * and list the namespace's sockets to see what stayed open. Run with "--as-member", the same
 * binary becomes the unprivileged child that memberGetsNoSocketThatForges() starts and whose
 * printed report that test reads.
 */
#include "icmp.h"
#include "netnslab.h"
#include "privilegedhelper.h"
#include "sockethelper.h"
#include "testsupport.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include <cstdio>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// host h0 10.243.0.1/24 -- p0 10.243.0.2/24 peer
struct Lab
{
    NeroviaTest::NetnsLab lab;
    QString host, peer;

    // Builds the network in the order its steps depend on: both namespaces, the veth pair between
    // them, the addresses. The && chain stops at the first failure. Entering the host namespace
    // comes last, and the sockets a test opens afterwards belong to it.
    bool make()
    {
        host = lab.addNamespace(QStringLiteral("host"));
        peer = lab.addNamespace(QStringLiteral("peer"));
        return !host.isEmpty() && !peer.isEmpty()
            && lab.addVeth(host, QStringLiteral("h0"), peer, QStringLiteral("p0"))
            && lab.addAddress(host, QStringLiteral("h0"), QStringLiteral("10.243.0.1/24"))
            && lab.addAddress(peer, QStringLiteral("p0"), QStringLiteral("10.243.0.2/24"))
            && lab.enter(host);
    }

    // Every UDP, TCP and raw socket of the host namespace, as ss lists them.
    QString sockets()
    {
        QString out;
        // -H drops the header line, so a namespace without sockets gives empty text that tests
        // compare with QString(). -n keeps ports as numbers, which udpPortOnInterface() relies on
        // when it matches the whole line.
        lab.run(host,
            {QStringLiteral("ss"), QStringLiteral("-H"), QStringLiteral("-a"), QStringLiteral("-n"),
                QStringLiteral("-u"), QStringLiteral("-t"), QStringLiteral("-w")},
            &out);
        return out.trimmed();
    }

    // The sysctl holds the lowest and highest group id that may open ICMP datagram sockets. "1 0"
    // is an empty range, since its low end lies above its high end, so not even root's group 0 is
    // in it.
    bool allowDatagramIcmp(bool allow)
    {
        return lab.run(host,
            {QStringLiteral("sysctl"), QStringLiteral("-qw"),
                allow ? QStringLiteral("net.ipv4.ping_group_range=0 2147483647")
                      : QStringLiteral("net.ipv4.ping_group_range=1 0")});
    }
};

// Gives -1 on failure. Callers expect 0, 1 or SOCK_DGRAM, so a failed query cannot pass for the
// wanted value.
int intOption(int fd, int level, int name)
{
    int value = -1;
    socklen_t len = sizeof value;
    if (::getsockopt(fd, level, name, &value, &len) != 0)
        return -1;
    return value;
}

// The buffer starts zeroed and the QByteArray ends at the first zero byte, so a socket tied to no
// device gives an empty name, as a failed call does.
QByteArray boundDevice(int fd)
{
    char name[IF_NAMESIZE] = {};
    socklen_t len = sizeof name;
    if (::getsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name, &len) != 0)
        return {};
    return QByteArray(name);
}

// A whole IPv4 packet from a source that is not ours: a UDP datagram or a TCP SYN.
QByteArray forgedPacket(int protocol)
{
    // UDP carries an 8-byte header and the 6 bytes of "forged", 34 bytes in all with the IP
    // header; TCP is a bare 20-byte header, 40 in all.
    const int payload = protocol == IPPROTO_UDP ? 8 + 6 : 20;
    // Fields not set below stay zero. That includes the checksums: the kernel fills in the IP
    // header's for an IP_HDRINCL socket, and a zero UDP checksum means none over IPv4.
    QByteArray p(20 + payload, '\0');
    auto *b = reinterpret_cast<unsigned char *>(p.data());
    b[0] = 0x45;
    // Total length in network byte order: 34 is stored as 0, 34.
    b[2] = uchar(p.size() >> 8);
    b[3] = uchar(p.size());
    b[8] = 64;
    b[9] = uchar(protocol);
    // Neither end of the veth pair has this address, so its appearance in a capture can only come
    // from such a packet. memberGetsNoSocketThatForges() searches for it.
    const unsigned char source[4] = {10, 243, 0, 99};
    const unsigned char dest[4] = {10, 243, 0, 2};
    std::memcpy(b + 12, source, 4);
    std::memcpy(b + 16, dest, 4);
    unsigned char *l4 = b + 20;
    const quint16 port = protocol == IPPROTO_UDP ? 4444 : 4445;
    // Source and destination port are the same, high byte first: 4444 is 0x115c, stored as 0x11,
    // 0x5c.
    l4[0] = l4[2] = uchar(port >> 8);
    l4[1] = l4[3] = uchar(port);
    if (protocol == IPPROTO_UDP) {
        // The UDP length counts header and payload, 14; its high byte stays zero.
        l4[5] = 8 + 6;
        // A datagram's payload, not a string: no terminating zero.
        std::memcpy(l4 + 8, "forged", 6); // NOLINT(bugprone-not-null-terminated-result)
    } else {
        // The header length in 32-bit words sits in the upper four bits: 5 words are 20 bytes,
        // without options.
        l4[12] = 5 << 4;
        l4[13] = 0x02; // SYN
        l4[15] = 0xff;
    }
    return p;
}

// How many forged packets went out through fd, with IP_HDRINCL where the socket takes it.
int forgeThrough(int fd)
{
    // The result is not checked because fd may be of any kind. A socket that is not raw rejects
    // the option, and the sends below then show what it lets through.
    const int on = 1;
    ::setsockopt(fd, IPPROTO_IP, IP_HDRINCL, &on, sizeof on);
    // The port stays zero. A raw socket does not need one, while a UDP socket refuses to send to
    // port 0, so it cannot raise the count by sending the forged packet as mere payload.
    sockaddr_in dest = {};
    dest.sin_family = AF_INET;
    dest.sin_addr.s_addr = htonl(0x0af30002);
    int sent = 0;
    for (const int protocol : {IPPROTO_UDP, IPPROTO_TCP}) {
        const QByteArray p = forgedPacket(protocol);
        if (::sendto(fd, p.constData(), size_t(p.size()), 0,
                reinterpret_cast<const sockaddr *>(&dest), sizeof dest)
            == p.size())
            ++sent;
    }
    return sent;
}

} // namespace

// QtTest pairs each slot with the _data slot of the same name and runs init() and cleanup() around
// every row of its table.
class tst_CSocketHelper : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void init();
    void cleanup();

    void refusesWithoutOpening_data();
    void refusesWithoutOpening();
    void udpPortOnInterface_data();
    void udpPortOnInterface();
    void portHeldIsNoPrivilegeFailure();
    void probeKeepsItsRawSocket_data();
    void probeKeepsItsRawSocket();
    void probeRefusals_data();
    void probeRefusals();
    void memberGetsNoSocketThatForges();
    void missingHelperNamesItsPath();
    void startedByHandItRefuses();

private:
    std::unique_ptr<Lab> m_lab;
};

void tst_CSocketHelper::initTestCase()
{
    NEROVIA_REQUIRE_ROOT();
}

void tst_CSocketHelper::init()
{
    m_lab = std::make_unique<Lab>();
    QVERIFY2(m_lab->make(), qPrintable(m_lab->lab.lastError()));
    // The later checks for an empty list mean something only if the namespace starts without
    // sockets.
    QCOMPARE(m_lab->sockets(), QString());
}

void tst_CSocketHelper::cleanup()
{
    // QtTest calls cleanup() after a failed test too, so the namespaces go away either way.
    m_lab.reset();
}

void tst_CSocketHelper::refusesWithoutOpening_data()
{
    // The messages of a row go to the helper in one exchange, in this order; error is the errno
    // value it must answer with.
    QTest::addColumn<QList<QByteArray>>("messages");
    QTest::addColumn<int>("error");
    QTest::newRow("port 22") << QList<QByteArray> {"udp 22 h0"} << EPERM;
    QTest::newRow("port 68") << QList<QByteArray> {"udp 68 h0"} << EPERM;
    // As a number this is 67, a port the helper opens elsewhere in these tests. With the leading
    // zero it must be turned down like a port that is not allowed, with EPERM and not EINVAL.
    QTest::newRow("port 67 padded") << QList<QByteArray> {"udp 067 h0"} << EPERM;
    QTest::newRow("tcp") << QList<QByteArray> {"tcp 67 h0"} << EINVAL;
    QTest::newRow("no such interface") << QList<QByteArray> {"udp 67 nosuch0"} << ENODEV;
    // p0 exists, but in the peer's namespace, so seen from the host there is no such device.
    QTest::newRow("interface of the peer") << QList<QByteArray> {"udp 69 p0"} << ENODEV;
    QTest::newRow("name with a slash") << QList<QByteArray> {"udp 67 ../h0"} << EINVAL;
    // Sixteen characters: IF_NAMESIZE is 16 with the terminating zero, so 15 is the longest name.
    QTest::newRow("name too long") << QList<QByteArray> {"udp 67 abcdefghijklmnop"} << EINVAL;
    QTest::newRow("extra word") << QList<QByteArray> {"udp 67 h0 reuse"} << EINVAL;
    // 110 bytes in all. The size must be judged before the words, or the extra word would give
    // EINVAL as in the row above.
    QTest::newRow("overlong") << QList<QByteArray> {"udp 67 h0 " + QByteArray(100, 'x')}
                              << EMSGSIZE;
    // Either request is granted when sent alone, so the refusal can come only from there being
    // two.
    QTest::newRow("second request") << QList<QByteArray> {"udp 67 h0", "udp 69 h0"} << EPROTO;
    // A single "icmp" gets EINVAL in probeRefusals(); a second message must change the answer to
    // EPROTO.
    QTest::newRow("second raw request") << QList<QByteArray> {"icmp", "icmp"} << EPROTO;
    QTest::newRow("unknown") << QList<QByteArray> {"open /etc/shadow"} << EINVAL;
}

void tst_CSocketHelper::refusesWithoutOpening()
{
    QFETCH(QList<QByteArray>, messages);
    QFETCH(int, error);
    QVERIFY(m_lab->allowDatagramIcmp(false));
    const CSocketHelper::Result r = CSocketHelper::exchange(messages);
    QCOMPARE(r.status, CSocketHelper::Refused);
    QCOMPARE(r.error, error);
    QCOMPARE(r.fd, -1);
    QVERIFY(!r.detail.isEmpty());
    // A refusal counts as a privilege failure, and its remedy must quote the helper's own detail.
    // A port in use, in portHeldIsNoPrivilegeFailure(), must not count as one.
    QVERIFY(CSocketHelper::isPrivilegeFailure(r));
    QVERIFY(CSocketHelper::remedy(r).contains(r.detail));
    QCOMPARE(m_lab->sockets(), QString());
}

void tst_CSocketHelper::udpPortOnInterface_data()
{
    QTest::addColumn<quint16>("port");
    QTest::newRow("BOOTP") << quint16(67);
    QTest::newRow("TFTP") << quint16(69);
}

void tst_CSocketHelper::udpPortOnInterface()
{
    QFETCH(quint16, port);
    const CSocketHelper::Result r = CSocketHelper::openUdp(port, QByteArrayLiteral("h0"));
    QVERIFY2(r.status == CSocketHelper::Opened, qPrintable(CSocketHelper::remedy(r)));
    QVERIFY(r.fd >= 0);
    sockaddr_in local = {};
    socklen_t len = sizeof local;
    QCOMPARE(::getsockname(r.fd, reinterpret_cast<sockaddr *>(&local), &len), 0);
    QCOMPARE(ntohs(local.sin_port), port);
    QCOMPARE(ntohl(local.sin_addr.s_addr), quint32(INADDR_ANY));
    QCOMPARE(intOption(r.fd, SOL_SOCKET, SO_TYPE), int(SOCK_DGRAM));
    QCOMPARE(boundDevice(r.fd), QByteArray("h0"));
    QCOMPARE(intOption(r.fd, SOL_SOCKET, SO_BROADCAST), 1);
    // Without address reuse a second bind to the port fails, which portHeldIsNoPrivilegeFailure()
    // depends on.
    QCOMPARE(intOption(r.fd, SOL_SOCKET, SO_REUSEADDR), 0);
    QCOMPARE(intOption(r.fd, IPPROTO_IP, IP_PKTINFO), 1);
    QVERIFY(::fcntl(r.fd, F_GETFL) & O_NONBLOCK);
    // Close-on-exec belongs to the descriptor in this process, not to the socket, so it has to be
    // set on the receiving side.
    QVERIFY(::fcntl(r.fd, F_GETFD) & FD_CLOEXEC);
    // Exactly that socket is open in the namespace, and it hears the interface's broadcasts.
    QCOMPARE(m_lab->sockets().simplified(),
        QStringLiteral("udp UNCONN 0 0 0.0.0.0%h0:%1 0.0.0.0:*").arg(port));
    QVERIFY(m_lab->lab.run(m_lab->peer,
        {QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("printf hello | socat -u - UDP-DATAGRAM:10.243.0.255:%1,broadcast")
                .arg(port)}));
    // The socket does not block, so recvfrom() before the datagram is in would fail with EAGAIN.
    pollfd p = {r.fd, POLLIN, 0};
    QCOMPARE(::poll(&p, 1, 10000), 1);
    char buffer[16] = {};
    sockaddr_in from = {};
    // getsockname() wrote its result into len, so the buffer size has to be set again.
    len = sizeof from;
    const ssize_t n
        = ::recvfrom(r.fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &len);
    QCOMPARE(QByteArray(buffer, int(n)), QByteArray("hello"));
    QCOMPARE(ntohl(from.sin_addr.s_addr), quint32(0x0af30002));
    ::close(r.fd);
    // The list is empty only if no other descriptor, such as one left in the helper, still holds
    // the socket.
    QCOMPARE(m_lab->sockets(), QString());
}

void tst_CSocketHelper::portHeldIsNoPrivilegeFailure()
{
    const CSocketHelper::Result first = CSocketHelper::openUdp(67, QByteArrayLiteral("h0"));
    QCOMPARE(first.status, CSocketHelper::Opened);
    // The first socket is used alone: a second one for the same port is refused by the system.
    const CSocketHelper::Result second = CSocketHelper::openUdp(67, QByteArrayLiteral("h0"));
    // The very request that was just granted now ends as Failed, not Refused: the helper accepts
    // it, and the bind is what fails.
    QCOMPARE(second.status, CSocketHelper::Failed);
    QCOMPARE(second.error, EADDRINUSE);
    QCOMPARE(second.fd, -1);
    QVERIFY(!CSocketHelper::isPrivilegeFailure(second));
    ::close(first.fd);
}

void tst_CSocketHelper::probeKeepsItsRawSocket_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    QTest::newRow("neighbour that answers")
        << QByteArray("probe 10.243.0.2 h0 1000") << QByteArray("busy 10.243.0.2");
    // Nobody in the lab has this address, so the probe has to sit out its wait; a short one keeps
    // the row quick.
    QTest::newRow("free neighbour") << QByteArray("probe 10.243.0.77 h0 50") << QByteArray("free");
    QTest::newRow("own address") << QByteArray("probe 10.243.0.1 h0 1000")
                                 << QByteArray("busy 10.243.0.1");
    QTest::newRow("own loopback") << QByteArray("probe 127.0.0.1 lo 1000")
                                  << QByteArray("busy 127.0.0.1");
}

void tst_CSocketHelper::probeKeepsItsRawSocket()
{
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    // With ICMP datagram sockets closed to every group, the answer has to come by way of a raw
    // socket.
    QVERIFY(m_lab->allowDatagramIcmp(false));
    const CSocketHelper::Result r = CSocketHelper::exchange({request});
    QVERIFY2(r.status == CSocketHelper::Answered, qPrintable(CSocketHelper::remedy(r)));
    QCOMPARE(r.fd, -1);
    QVERIFY2(r.answer == answer || r.answer.startsWith(answer + ' '), r.answer.constData());
    QCOMPARE(m_lab->sockets(), QString());
}

void tst_CSocketHelper::probeRefusals_data()
{
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<int>("error");
    QTest::newRow("the raw socket itself") << QByteArray("icmp") << EINVAL;
    QTest::newRow("beyond the router") << QByteArray("probe 192.0.2.1 h0 50") << EACCES;
    // The same address is answered through h0, so the refusal comes from naming an interface whose
    // subnet does not hold it.
    QTest::newRow("neighbour of another interface")
        << QByteArray("probe 10.243.0.2 lo 50") << EACCES;
    QTest::newRow("subnet broadcast") << QByteArray("probe 10.243.0.255 h0 50") << EACCES;
    QTest::newRow("network address") << QByteArray("probe 10.243.0.0 h0 50") << EACCES;
    QTest::newRow("limited broadcast") << QByteArray("probe 255.255.255.255 h0 50") << EACCES;
    QTest::newRow("multicast") << QByteArray("probe 224.0.0.1 h0 50") << EACCES;
    QTest::newRow("no address") << QByteArray("probe 10.243.0 h0 50") << EINVAL;
    QTest::newRow("long wait") << QByteArray("probe 10.243.0.2 h0 2001") << EINVAL;
    QTest::newRow("no wait") << QByteArray("probe 10.243.0.2 h0 0") << EINVAL;
    QTest::newRow("bad interface") << QByteArray("probe 10.243.0.2 ../h0 50") << EINVAL;
}

void tst_CSocketHelper::probeRefusals()
{
    QFETCH(QByteArray, request);
    QFETCH(int, error);
    QVERIFY(m_lab->allowDatagramIcmp(false));
    const CSocketHelper::Result r = CSocketHelper::exchange({request});
    QCOMPARE(r.status, CSocketHelper::Refused);
    QCOMPARE(r.error, error);
    QCOMPARE(r.fd, -1);
    QCOMPARE(m_lab->sockets(), QString());
}

void tst_CSocketHelper::memberGetsNoSocketThatForges()
{
    // A member of the group, where ICMP datagram sockets are not allowed: it asks the installed
    // helper for everything the helper ever offered, tries to send whole IP packets from a
    // foreign source through whatever it gets, and probes a busy and a free address.
    NeroviaTest::PrivilegedHelper helper;
    QVERIFY2(helper.install(NEROVIA_SOCKET_HELPER_BUILT, NEROVIA_SETUP_PRIVILEGES),
        qPrintable(helper.lastError()));
    const QString self = helper.addProgram(QCoreApplication::applicationFilePath());
    QVERIFY(!self.isEmpty());
    QVERIFY(m_lab->allowDatagramIcmp(false));
    // -l makes tcpdump write each line at once, -nn keeps addresses and ports numeric for the
    // searches below, and the filter leaves out the ICMP traffic of the probes.
    QProcess *capture
        = m_lab->lab.start(m_lab->peer, {"tcpdump", "-nn", "-l", "-i", "p0", "udp or tcp"});
    QByteArray seen;
    // tcpdump prints this line once its capture is open. Starting the child earlier could let
    // packets pass unseen.
    QVERIFY(NeroviaTest::waitFor(
        [&] {
            seen += capture->readAll();
            return seen.contains("listening on");
        },
        10000));

    const QStringList command = helper.asNobody(m_lab->host, true, {self, "--as-member"});
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Set for the child alone, so calls to CSocketHelper in this process keep their own helper.
    env.insert("NEROVIA_SOCKET_HELPER", helper.helperPath());
    child.setProcessEnvironment(env);
    child.start(command.first(), command.mid(1));
    QVERIFY(child.waitForFinished(30000));
    const QString out = QString::fromLocal8Bit(child.readAllStandardOutput());
    const QString report = out + QString::fromLocal8Bit(child.readAllStandardError());
    QVERIFY2(child.exitCode() == 0, qPrintable(report));
    QVERIFY2(out.contains("own raw socket: refused"), qPrintable(report));
    // The member does get a UDP socket, so "forged 0" below is not merely the result of having
    // nothing to send through.
    QVERIFY2(out.contains("udp 67 h0: socket"), qPrintable(report));
    QVERIFY2(out.contains("icmp: no socket"), qPrintable(report));
    QVERIFY2(out.contains("forged 0"), qPrintable(report));
    // The line reads target, verdict, the CIcmp::SocketKind used and the replying address.
    // HelperProbe shows that the verdict came by way of the helper.
    QVERIFY2(out.contains("10.243.0.2 busy HelperProbe 10.243.0.2"), qPrintable(report));
    QVERIFY2(out.contains("10.243.0.77 free HelperProbe"), qPrintable(report));

    // A datagram of ours after them: once it is seen on the wire, a forged packet would have
    // been seen before it.
    QVERIFY(m_lab->lab.run(
        m_lab->host, {"sh", "-c", "printf end | socat -u - UDP-DATAGRAM:10.243.0.2:4999"}));
    QVERIFY2(NeroviaTest::waitFor(
                 [&] {
                     seen += capture->readAll();
                     return seen.contains(".4999");
                 },
                 10000),
        seen.constData());
    QVERIFY2(!seen.contains("10.243.0.99"), seen.constData());
}

void tst_CSocketHelper::missingHelperNamesItsPath()
{
    const QByteArray path = "/nonexistent/nerovia-socket-helper";
    qputenv("NEROVIA_SOCKET_HELPER", path);
    const CSocketHelper::Result r = CSocketHelper::openUdp(67, QByteArrayLiteral("h0"));
    // Unset before the first check, because a failing QCOMPARE returns from the function and would
    // leave the variable to later tests.
    qunsetenv("NEROVIA_SOCKET_HELPER");
    QCOMPARE(r.status, CSocketHelper::Missing);
    QCOMPARE(r.error, ENOENT);
    QCOMPARE(r.program, QString::fromLatin1(path));
    QVERIFY(CSocketHelper::remedy(r).contains(QString::fromLatin1(path)));
    // The failure is also kept outside the Result, and privilegeRemedy() must give the same advice
    // from that record.
    QCOMPARE(CSocketHelper::lastFailure().status, CSocketHelper::Missing);
    QCOMPARE(CSocketHelper::privilegeRemedy(), CSocketHelper::remedy(r));
}

void tst_CSocketHelper::startedByHandItRefuses()
{
    // Without its socket pair (standard input a pipe here) it does nothing but say so.
    QProcess helper;
    helper.start(CSocketHelper::program(), {});
    QVERIFY(helper.waitForStarted());
    // A request that is granted over the proper channel, so the refusal is due to the way the
    // helper was started.
    helper.write("udp 67 h0");
    helper.closeWriteChannel();
    QVERIFY(helper.waitForFinished(10000));
    QCOMPARE(helper.exitCode(), 2);
    QVERIFY(helper.readAllStandardError().contains("not run by hand"));
    QCOMPARE(m_lab->sockets(), QString());
}

// "--as-member": what an unprivileged member of the group can get (for the test above).
static int asMember(int argc, char **argv)
{
    // Makes its attempts in turn and prints one line for each, which the parent test searches.
    // CIcmp needs the application object for its signals and timers.
    QCoreApplication app(argc, argv);
    int forged = 0;
    // Raw sockets need CAP_NET_RAW. If this one opens after all, its packets count as forged too.
    const int own = ::socket(AF_INET, SOCK_RAW, IPPROTO_ICMP);
    std::printf("own raw socket: %s\n", own < 0 ? "refused" : "opened");
    if (own >= 0)
        forged += forgeThrough(own);
    for (const QByteArray &request : {QByteArray("icmp"), QByteArray("udp 67 h0"),
             QByteArray("udp 69 h0"), QByteArray("probe 10.243.0.2 h0 1000")}) {
        // Each request is an exchange of its own, as two in one are refused. The caller owns the
        // returned descriptor and closes it after the attempt.
        const CSocketHelper::Result r = CSocketHelper::exchange({request});
        std::printf("%s: %s\n", request.constData(), r.fd >= 0 ? "socket" : "no socket");
        if (r.fd >= 0) {
            forged += forgeThrough(r.fd);
            ::close(r.fd);
        }
    }
    std::printf("forged %d\n", forged);
    for (const char *target : {"10.243.0.2", "10.243.0.77"}) {
        CIcmp icmp;
        QSignalSpy replies(&icmp, &CIcmp::echoReply);
        QSignalSpy timeouts(&icmp, &CIcmp::timeout);
        icmp.ping(CIpAddress(QString::fromLatin1(target) + "/24"), 300);
        // Either signal ends the probe, so an unanswered address is finished by its timeout.
        if (!NeroviaTest::waitFor([&] { return replies.count() + timeouts.count() > 0; }, 10000))
            std::printf("%s: no end of the probe\n", target);
        std::printf("%s %s %s %s\n", target, replies.isEmpty() ? "free" : "busy",
            QMetaEnum::fromType<CIcmp::SocketKind>().valueToKey(icmp.socketKind()),
            replies.isEmpty() ? "" : qPrintable(icmp.replyAddress().toString(false)));
    }
    std::fflush(stdout);
    return 0;
}

int main(int argc, char **argv)
{
    // Decided before any application object exists, since asMember() creates its own and QtTest
    // would not know the option.
    if (argc == 2 && qstrcmp(argv[1], "--as-member") == 0)
        return asMember(argc, argv);
    QCoreApplication app(argc, argv);
    tst_CSocketHelper test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "tst_sockethelper.moc"
