/*
 * Sends requests to the socket helper through CSocketHelper and checks the answers both in the
 * returned result and in the list of sockets that ss sees in the namespace. init builds and enters
 * a new Lab before a test body runs, so a helper started from there works in the host namespace
 * and the list starts empty. Requests are short texts such as "udp 67 h0" or "icmp". A success
 * hands over a descriptor that the test must close before it expects the list to be empty again; a
 * refusal carries an errno value and -1.
 */
#include "netnslab.h"
#include "sockethelper.h"
#include "testsupport.h"

#include <QProcess>
#include <QTest>

#include <cerrno>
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

    // The steps from addVeth on are chained, so the first failure ends the work and leaves its
    // reason in lab.lastError(). enter comes last and moves this process into host, where later
    // sockets and child processes then start.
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
        lab.run(host,
            {QStringLiteral("ss"), QStringLiteral("-H"), QStringLiteral("-a"), QStringLiteral("-n"),
                QStringLiteral("-u"), QStringLiteral("-t"), QStringLiteral("-w")},
            &out);
        return out.trimmed();
    }

    // The setting is the range of group ids that may open ICMP datagram sockets. "1 0" has its
    // lower bound above its upper one and so admits no group. It belongs to the network namespace
    // and goes away with it.
    bool allowDatagramIcmp(bool allow)
    {
        return lab.run(host,
            {QStringLiteral("sysctl"), QStringLiteral("-qw"),
                allow ? QStringLiteral("net.ipv4.ping_group_range=0 2147483647")
                      : QStringLiteral("net.ipv4.ping_group_range=1 0")});
    }
};

// -1 means that getsockopt failed; none of the options compared here takes that value.
int intOption(int fd, int level, int name)
{
    int value = -1;
    socklen_t len = sizeof value;
    if (::getsockopt(fd, level, name, &value, &len) != 0)
        return -1;
    return value;
}

QByteArray boundDevice(int fd)
{
    // Zero-filled, so a socket without a device, for which the kernel writes no name, gives an
    // empty array.
    char name[IF_NAMESIZE] = {};
    socklen_t len = sizeof name;
    if (::getsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, name, &len) != 0)
        return {};
    return QByteArray(name);
}

} // namespace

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
    void rawIcmpOnlyWithoutDatagramSockets();
    void missingHelperNamesItsPath();
    void startedByHandItRefuses();

private:
    std::unique_ptr<Lab> m_lab;
};

void tst_CSocketHelper::initTestCase()
{
    NEROVIA_REQUIRE_ROOT();
}

// Qt Test calls this before each data row too, so a row cannot inherit sockets or sysctl settings
// from the one before.
void tst_CSocketHelper::init()
{
    m_lab = std::make_unique<Lab>();
    QVERIFY2(m_lab->make(), qPrintable(m_lab->lab.lastError()));
    QCOMPARE(m_lab->sockets(), QString());
}

void tst_CSocketHelper::cleanup()
{
    m_lab.reset();
}

// A row holds the messages of one exchange and the errno expected back. EPERM answers a port that
// is not offered, and EINVAL a message of the wrong form. "udp 067 h0" gets EPERM although 67 is
// offered, so a padded number is not taken for the plain one.
void tst_CSocketHelper::refusesWithoutOpening_data()
{
    QTest::addColumn<QList<QByteArray>>("messages");
    QTest::addColumn<int>("error");
    QTest::newRow("port 22") << QList<QByteArray> {"udp 22 h0"} << EPERM;
    QTest::newRow("port 68") << QList<QByteArray> {"udp 68 h0"} << EPERM;
    QTest::newRow("port 67 padded") << QList<QByteArray> {"udp 067 h0"} << EPERM;
    QTest::newRow("tcp") << QList<QByteArray> {"tcp 67 h0"} << EINVAL;
    QTest::newRow("no such interface") << QList<QByteArray> {"udp 67 nosuch0"} << ENODEV;
    // p0 exists, but only in the peer's namespace, so ENODEV shows that the name is looked up
    // where the test has entered.
    QTest::newRow("interface of the peer") << QList<QByteArray> {"udp 69 p0"} << ENODEV;
    QTest::newRow("name with a slash") << QList<QByteArray> {"udp 67 ../h0"} << EINVAL;
    // Sixteen letters. IF_NAMESIZE is 16 with the closing NUL, so fifteen is the longest name
    // possible.
    QTest::newRow("name too long") << QList<QByteArray> {"udp 67 abcdefghijklmnop"} << EINVAL;
    QTest::newRow("extra word") << QList<QByteArray> {"udp 67 h0 reuse"} << EINVAL;
    // 10 + 100 = 110 bytes. The row above also has a surplus word but gets EINVAL, so here it is
    // the length that decides.
    QTest::newRow("overlong") << QList<QByteArray> {"udp 67 h0 " + QByteArray(100, 'x')}
                              << EMSGSIZE;
    // The first message alone would be granted. The second turns the whole exchange into a
    // refusal, and no descriptor comes back for the first.
    QTest::newRow("second request") << QList<QByteArray> {"udp 67 h0", "udp 69 h0"} << EPROTO;
    QTest::newRow("second raw request") << QList<QByteArray> {"icmp", "icmp"} << EPROTO;
    QTest::newRow("unknown") << QList<QByteArray> {"open /etc/shadow"} << EINVAL;
}

void tst_CSocketHelper::refusesWithoutOpening()
{
    QFETCH(QList<QByteArray>, messages);
    QFETCH(int, error);
    // With datagram ICMP off a single "icmp" would be granted, so the row with two of them meets
    // EPROTO and not the EEXIST of rawIcmpOnlyWithoutDatagramSockets.
    QVERIFY(m_lab->allowDatagramIcmp(false));
    const CSocketHelper::Result r = CSocketHelper::exchange(messages);
    QCOMPARE(r.status, CSocketHelper::Refused);
    QCOMPARE(r.error, error);
    QCOMPARE(r.fd, -1);
    QVERIFY(!r.detail.isEmpty());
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
    QCOMPARE(intOption(r.fd, SOL_SOCKET, SO_REUSEADDR), 0);
    QCOMPARE(intOption(r.fd, IPPROTO_IP, IP_PKTINFO), 1);
    // Two different flag sets: O_NONBLOCK belongs to the open socket, FD_CLOEXEC to this process's
    // descriptor for it, hence the two fcntl commands.
    QVERIFY(::fcntl(r.fd, F_GETFL) & O_NONBLOCK);
    QVERIFY(::fcntl(r.fd, F_GETFD) & FD_CLOEXEC);
    // Exactly that socket is open in the namespace, and it hears the interface's broadcasts.
    QCOMPARE(m_lab->sockets().simplified(),
        QStringLiteral("udp UNCONN 0 0 0.0.0.0%h0:%1 0.0.0.0:*").arg(port));
    QVERIFY(m_lab->lab.run(m_lab->peer,
        {QStringLiteral("sh"), QStringLiteral("-c"),
            QStringLiteral("printf hello | socat -u - UDP-DATAGRAM:10.243.0.255:%1,broadcast")
                .arg(port)}));
    // The socket does not block, so recvfrom would fail at once if the datagram were still on its
    // way; poll waits up to ten seconds for it.
    pollfd p = {r.fd, POLLIN, 0};
    QCOMPARE(::poll(&p, 1, 10000), 1);
    char buffer[16] = {};
    sockaddr_in from = {};
    len = sizeof from;
    const ssize_t n
        = ::recvfrom(r.fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &len);
    QCOMPARE(QByteArray(buffer, int(n)), QByteArray("hello"));
    QCOMPARE(ntohl(from.sin_addr.s_addr), quint32(0x0af30002));
    ::close(r.fd);
    QCOMPARE(m_lab->sockets(), QString());
}

void tst_CSocketHelper::portHeldIsNoPrivilegeFailure()
{
    const CSocketHelper::Result first = CSocketHelper::openUdp(67, QByteArrayLiteral("h0"));
    QCOMPARE(first.status, CSocketHelper::Opened);
    // The first socket is used alone: a second one for the same port is refused by the system.
    const CSocketHelper::Result second = CSocketHelper::openUdp(67, QByteArrayLiteral("h0"));
    QCOMPARE(second.status, CSocketHelper::Failed);
    QCOMPARE(second.error, EADDRINUSE);
    QCOMPARE(second.fd, -1);
    // The helper was allowed to act and the port was simply taken, so the status is Failed and not
    // Refused, and more privilege would not help.
    QVERIFY(!CSocketHelper::isPrivilegeFailure(second));
    ::close(first.fd);
}

void tst_CSocketHelper::rawIcmpOnlyWithoutDatagramSockets()
{
    QVERIFY(m_lab->allowDatagramIcmp(false));
    const CSocketHelper::Result raw = CSocketHelper::openRawIcmp();
    QVERIFY2(raw.status == CSocketHelper::Opened, qPrintable(CSocketHelper::remedy(raw)));
    QCOMPARE(intOption(raw.fd, SOL_SOCKET, SO_TYPE), int(SOCK_RAW));
    QCOMPARE(intOption(raw.fd, SOL_SOCKET, SO_PROTOCOL), int(IPPROTO_ICMP));
    // For a raw socket ss prints the protocol number in the place of the port; ICMP is 1.
    QCOMPARE(m_lab->sockets().simplified(), QStringLiteral("raw UNCONN 0 0 0.0.0.0:1 0.0.0.0:*"));
    ::close(raw.fd);
    QCOMPARE(m_lab->sockets(), QString());

    // Once datagram ICMP sockets may be opened in the namespace, the same request is refused with
    // EEXIST.
    QVERIFY(m_lab->allowDatagramIcmp(true));
    const CSocketHelper::Result refused = CSocketHelper::openRawIcmp();
    QCOMPARE(refused.status, CSocketHelper::Refused);
    QCOMPARE(refused.error, EEXIST);
    QCOMPARE(refused.fd, -1);
    QCOMPARE(m_lab->sockets(), QString());
}

void tst_CSocketHelper::missingHelperNamesItsPath()
{
    const QByteArray path = "/nonexistent/nerovia-socket-helper";
    // Set for this one call and removed before the first check: a failing QCOMPARE returns at
    // once, and a variable left behind would send later tests to the same path.
    qputenv("NEROVIA_SOCKET_HELPER", path);
    const CSocketHelper::Result r = CSocketHelper::openUdp(67, QByteArrayLiteral("h0"));
    qunsetenv("NEROVIA_SOCKET_HELPER");
    QCOMPARE(r.status, CSocketHelper::Missing);
    QCOMPARE(r.error, ENOENT);
    QCOMPARE(r.program, QString::fromLatin1(path));
    QVERIFY(CSocketHelper::remedy(r).contains(QString::fromLatin1(path)));
    // The failure is also kept outside the result, so a caller that no longer holds r can still
    // get the same remedy.
    QCOMPARE(CSocketHelper::lastFailure().status, CSocketHelper::Missing);
    QCOMPARE(CSocketHelper::privilegeRemedy(), CSocketHelper::remedy(r));
}

void tst_CSocketHelper::startedByHandItRefuses()
{
    // Without its socket pair (standard input a pipe here) it does nothing but say so.
    QProcess helper;
    helper.start(CSocketHelper::program(), {});
    QVERIFY(helper.waitForStarted());
    // A well-formed request, so exit code 2 is due to the kind of input and not to its text.
    helper.write("udp 67 h0");
    helper.closeWriteChannel();
    QVERIFY(helper.waitForFinished(10000));
    QCOMPARE(helper.exitCode(), 2);
    QVERIFY(helper.readAllStandardError().contains("not run by hand"));
    QCOMPARE(m_lab->sockets(), QString());
}

QTEST_GUILESS_MAIN(tst_CSocketHelper)
#include "tst_sockethelper.moc"
