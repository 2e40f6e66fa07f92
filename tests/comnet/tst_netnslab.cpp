/*
 * Tries the namespace fixture against the real kernel: it makes namespaces, joins two with a veth
 * pair, moves the test process into one, and looks at what is left afterwards. The labs are local
 * objects, so the end of a scope is what removes their namespaces, and checks for leftovers stand
 * behind that scope. Callers pass a short label and get back the full name, which the later calls
 * take. The tests need root, which initTestCase settles first.
 */
#include "netnslab.h"
#include "testsupport.h"

#include <QDir>
#include <QNetworkInterface>
#include <QProcess>
#include <QTest>
#include <QUdpSocket>

// The namespace fixture that the network tests build on: what it makes, and that it
// leaves nothing behind.
class tst_NetnsLab : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void namespacesAreMadeAndRemoved();
    void vethJoinsTwoNamespaces();
    void enterMovesOwnSockets();
    void staleNamespacesAreRemoved();
};

// Looks at the entry that ip keeps under /run/netns, so the answer does not rest on the lab's own
// account of itself.
static bool namespaceExists(const QString &name)
{
    return QDir(QStringLiteral("/run/netns")).exists(name);
}

void tst_NetnsLab::initTestCase()
{
    NEROVIA_REQUIRE_ROOT();
}

void tst_NetnsLab::namespacesAreMadeAndRemoved()
{
    // Declared outside the block because the name must outlive the lab, whose destructor runs
    // before the last check.
    QString name;
    {
        NeroviaTest::NetnsLab lab;
        name = lab.addNamespace(QStringLiteral("one"));
        QVERIFY2(!name.isEmpty(), qPrintable(lab.lastError()));
        QCOMPARE(name, lab.prefix() + QStringLiteral("one"));
        QVERIFY(namespaceExists(name));
        // A label that the lab does not accept yields an empty name.
        QVERIFY(lab.addNamespace(QStringLiteral("Bad-Name")).isEmpty());
        QString out;
        // Loopback starts down in a new namespace, so UP in the listing shows that the lab raised
        // it.
        QVERIFY2(lab.ip(name, {QStringLiteral("-o"), QStringLiteral("link")}, &out),
            qPrintable(lab.lastError()));
        QVERIFY2(out.contains(QStringLiteral("lo")) && out.contains(QStringLiteral("UP")),
            qPrintable(out));
    }
    QVERIFY2(!namespaceExists(name), qPrintable(name));
}

void tst_NetnsLab::vethJoinsTwoNamespaces()
{
    NeroviaTest::NetnsLab lab;
    const QString a = lab.addNamespace(QStringLiteral("a"));
    const QString b = lab.addNamespace(QStringLiteral("b"));
    QVERIFY2(!a.isEmpty() && !b.isEmpty(), qPrintable(lab.lastError()));
    QVERIFY2(
        lab.addVeth(a, QStringLiteral("va"), b, QStringLiteral("vb")), qPrintable(lab.lastError()));
    QVERIFY(lab.addAddress(a, QStringLiteral("va"), QStringLiteral("10.201.0.1/24")));
    QVERIFY(lab.addAddress(b, QStringLiteral("vb"), QStringLiteral("10.201.0.2/24")));
    // Loopback has index 1 in a new namespace, so a veth end must lie above it. The far end lives
    // in the other namespace and is answered with 0.
    QVERIFY(lab.interfaceIndex(a, QStringLiteral("va")) > 1);
    QCOMPARE(lab.interfaceIndex(a, QStringLiteral("vb")), 0);
    QString out;
    QVERIFY2(lab.run(a,
                 {QStringLiteral("ping"), QStringLiteral("-c1"), QStringLiteral("-W2"),
                     QStringLiteral("10.201.0.2")},
                 &out),
        qPrintable(lab.lastError()));
}

void tst_NetnsLab::enterMovesOwnSockets()
{
    // Taken before enter, as the number that must come back once the lab has been left.
    const int before = QNetworkInterface::allInterfaces().count();
    {
        NeroviaTest::NetnsLab lab;
        const QString host = lab.addNamespace(QStringLiteral("host"));
        const QString peer = lab.addNamespace(QStringLiteral("peer"));
        QVERIFY(lab.addVeth(host, QStringLiteral("h0"), peer, QStringLiteral("p0")));
        QVERIFY(lab.addAddress(host, QStringLiteral("h0"), QStringLiteral("10.202.0.1/24")));
        QVERIFY(lab.addAddress(peer, QStringLiteral("p0"), QStringLiteral("10.202.0.2/24")));
        QVERIFY2(lab.enter(host), qPrintable(lab.lastError()));
        QCOMPARE(lab.entered(), host);

        const QList<QNetworkInterface> inside = QNetworkInterface::allInterfaces();
        QStringList names;
        for (const QNetworkInterface &i : inside)
            names.append(i.name());
        names.sort();
        QCOMPARE(names, (QStringList {QStringLiteral("h0"), QStringLiteral("lo")}));

        // A socket keeps the namespace it was created in, so this one must be made after enter.
        // Port 0 lets the system choose, and the peer is told the result.
        QUdpSocket receiver;
        QVERIFY(receiver.bind(QHostAddress(QStringLiteral("10.202.0.1")), 0));
        QVERIFY2(lab.run(peer,
                     {QStringLiteral("bash"), QStringLiteral("-c"),
                         QStringLiteral("echo hello > /dev/udp/10.202.0.1/%1")
                             .arg(receiver.localPort())}),
            qPrintable(lab.lastError()));
        QVERIFY(receiver.waitForReadyRead(5000));
        QVERIFY(lab.leave());
    }
    QCOMPARE(QNetworkInterface::allInterfaces().count(), before);
}

void tst_NetnsLab::staleNamespacesAreRemoved()
{
    // A pid that cannot exist (above pid_max's ceiling).
    const QString stale = QStringLiteral("nvt9999999stale");
    QVERIFY(QProcess::execute(NeroviaTest::NetnsLab::ipProgram(),
                {QStringLiteral("netns"), QStringLiteral("add"), stale})
        == 0);
    QVERIFY(namespaceExists(stale));
    // Constructing the lab is the whole action under test. Linux caps pid_max at 4194304, below
    // the 9999999 in the name.
    NeroviaTest::NetnsLab lab;
    QVERIFY2(!namespaceExists(stale), "a namespace of a dead test program survived");
}

QTEST_GUILESS_MAIN(tst_NetnsLab)
#include "tst_netnslab.moc"
