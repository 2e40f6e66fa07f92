#ifndef NETNSLAB_H
#define NETNSLAB_H

// NeroviaTest::NetnsLab: a throw-away network of Linux network namespaces for tests.
//
// Every namespace a lab makes is called "nvt" + the test's pid + a suffix that starts with a
// letter ("nvt4711host", "nvt4711dev"), so parallel test programs never collide, and a new
// lab first deletes the namespaces of test programs that died without cleaning up (their
// pid no longer exists). The destructor returns the calling thread to its original
// namespace, ends the processes the lab started and deletes every namespace it made (which
// also deletes their veth pairs and bridges). Needs root: start the test with
// NEROVIA_REQUIRE_ROOT().
//
// Traffic stays inside the lab: the namespaces are joined only to each other, never to the
// namespace the test started in.
//
//     NeroviaTest::NetnsLab lab;
//     const QString host = lab.addNamespace("host");       // lo is up in each namespace
//     const QString dev = lab.addNamespace("dev");
//     QVERIFY2(lab.addVeth(host, "h0", dev, "d0"), qPrintable(lab.lastError()));
//     QVERIFY(lab.addAddress(host, "h0", "10.77.0.1/24"));
//     QVERIFY(lab.addAddress(dev, "d0", "10.77.0.2/24"));
//     QVERIFY(lab.enter(host));   // this thread's new sockets and QNetworkInterface now
//                                 // see only the "host" namespace; leave() or the
//                                 // destructor goes back
//     lab.run(dev, {"ping", "-c1", "10.77.0.1"});          // ip netns exec <dev> ...
//     QProcess *peer = lab.start(dev, {"some-server", "-x"}); // ends with the lab
//
// A bridge joins more than two namespaces: addBridge(ns, "br0"), then addVeth(ns, "p1",
// other, "e1") and ip(ns, {"link", "set", "p1", "master", "br0"}).
//
// enter() changes the network namespace of the calling thread only (setns); threads it
// starts afterwards and the processes it spawns inherit it. Qt sockets created on that
// thread live there. Interface names are limited to 15 characters by the kernel.

#include <QList>
#include <QString>
#include <QStringList>

class QProcess;

namespace NeroviaTest {

class NetnsLab
{
public:
    NetnsLab();
    ~NetnsLab();

    /// Creates the namespace "nvt<pid><suffix>" with lo up; returns its name, empty on failure.
    QString addNamespace(const QString &suffix);
    /// A veth pair: ifA in nsA, ifB in nsB, both up.
    bool addVeth(const QString &nsA, const QString &ifA, const QString &nsB, const QString &ifB);
    /// The two namespaces of most tests, "host" + suffix and "dev" + suffix, joined by h0 and
    /// d0 with the given addresses: a network of their own. Their names go to host and dev.
    bool addHostAndDevice(const QString &suffix, const QString &hostCidr, const QString &devCidr,
        QString *host, QString *dev);
    /// Three namespaces on one link: "host", whose bridge br0 (10.77.0.1/24) has the cables
    /// to "dev" (d0, devCidr) and "third" (t0, 10.77.0.250/24), a neighbour of the device on
    /// the same link rather than behind another interface of the host.
    bool addHostDeviceAndThird(const QString &devCidr, QString *host, QString *dev, QString *third);
    /// A bridge in ns, up.
    bool addBridge(const QString &ns, const QString &name);
    /// A cable from bridge (in ns) to ifName in otherNs: a veth pair whose end port in ns
    /// joins the bridge, both ends up.
    bool plugIntoBridge(const QString &ns, const QString &bridge, const QString &port,
        const QString &otherNs, const QString &ifName);
    /// "ip addr add <cidr> dev <ifName>" plus extra words ("valid_lft", "300", ...).
    bool addAddress(const QString &ns, const QString &ifName, const QString &cidr,
        const QStringList &extra = {});
    /// "ip -n <ns> <args>".
    bool ip(const QString &ns, const QStringList &args, QString *output = nullptr);
    /// "ip netns exec <ns> <args>", waiting at most timeoutMs; true on exit code 0.
    bool run(const QString &ns, const QStringList &args, QString *output = nullptr,
        int timeoutMs = 20000);
    /// "ip netns exec <ns> <args>" in the background; the lab owns and ends it.
    QProcess *start(const QString &ns, const QStringList &args);
    /// The kernel's index of ifName in ns, 0 if there is none.
    int interfaceIndex(const QString &ns, const QString &ifName);

    /// Moves the calling thread into ns (the first call remembers where it came from).
    bool enter(const QString &ns);
    /// addNamespace(suffix) and enter() in one: a test program's own empty network.
    bool enterNewNamespace(const QString &suffix);
    /// Returns the calling thread to the namespace it was in before the first enter().
    bool leave();
    QString entered() const { return m_entered; }

    QStringList namespaces() const { return m_namespaces; }
    QString lastError() const { return m_lastError; }
    QString prefix() const;

    /// Deletes lab namespaces left by test programs that are gone.
    static void removeStaleNamespaces();
    static QString ipProgram();

private:
    bool exec(const QStringList &args, QString *output, int timeoutMs);

    QStringList m_namespaces;
    QList<QProcess *> m_processes;
    QString m_entered;
    QString m_lastError;
    int m_originalNs = -1;

    NetnsLab(const NetnsLab &) = delete;
    NetnsLab &operator=(const NetnsLab &) = delete;
};

} // namespace NeroviaTest

#endif // NETNSLAB_H
