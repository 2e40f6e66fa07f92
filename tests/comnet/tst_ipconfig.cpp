/*
 * Checks how CIpConfig merges what several backends know into one CIpHostConfig, and what the
 * Linux backend reads from a real system. The first tests hand the reader fake backends that
 * record their calls in a shared log, so both the merged result and the order of questions can be
 * compared. The later ones build interfaces in a network namespace, enter it and read them through
 * CIpConfigAccessLinux, partly with its files redirected to a temporary directory. Two small tests
 * for COsVersion and CDynamicLibrary sit between them. Only the namespace tests need root, so they
 * ask for it themselves.
 */
#include "dynamiclibrary.h"
#include "ipconfig.h"
#include "ipconfigaccess.h"
#include "ipconfigaccesslinux.h"
#include "netnslab.h"
#include "osversion.h"
#include "testsupport.h"

#include <QFile>
#include <QMap>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// A backend that supplies what a test tells it and writes every call into a shared log.
class FakeBackend : public CIpConfigAccess
{
public:
    // What one backend knows about one interface. An empty field means that it has nothing to say
    // on that point, so the fake leaves the interface untouched there.
    struct Link
    {
        QString description;
        QString adapterName;
        QStringList addresses;
        int dhcp = -1; // -1 unknown
        QStringList gateways;
        QStringList dnsServers;
        // Handed out by readDescription(), the last step for an interface, and so able to replace
        // a description set by readNames().
        QString lateDescription;
    };

    // The log is borrowed and must outlive the backend. Several backends write into the same one,
    // which is how the order of calls between them becomes visible.
    FakeBackend(const QString &name, QStringList *log, bool available = true)
        : m_name(name)
        , m_log(log)
        , m_available(available)
    { }

    // These three are filled in by the test before the backend is moved into a reader.
    QString hostName;
    // Interface indexes in the order they are to be appended; the order need not be ascending.
    QList<int> listed;
    QMap<int, Link> links;

    QString name() const override { return m_name; }
    bool isAvailable() const override { return m_available; }

    bool readHostName(CIpHostConfig &config) override
    {
        // Logged before the outcome is known, here and in the other steps, so a question that
        // brings no answer is on record too.
        m_log->append(m_name + QStringLiteral(".host"));
        if (hostName.isEmpty())
            return false;
        config.setHostName(hostName);
        return true;
    }
    bool listInterfaces(CIpHostConfig &config) override
    {
        m_log->append(m_name + QStringLiteral(".list"));
        // Gives way when an earlier backend has already listed interfaces, which is what makes the
        // first listing final.
        if (config.interfaceCount() > 0 || listed.isEmpty())
            return false;
        for (int index : std::as_const(listed))
            config.append(CIpInterface(index));
        return true;
    }
    // The result says whether the link is known at all, even if it has no names. With set false
    // nothing is written to the interface.
    bool readNames(CIpInterface &iface, bool set) override
    {
        log(QStringLiteral("names"), iface, set);
        // Tested before the lookup, because operator[] on a non-const QMap would insert an empty
        // Link for an unknown index.
        if (!links.contains(iface.index()))
            return false;
        const Link &l = links[iface.index()];
        if (set && !l.description.isEmpty())
            iface.setDescription(l.description);
        if (set && !l.adapterName.isEmpty())
            iface.setAdapterName(l.adapterName);
        return true;
    }
    bool readAddresses(CIpInterface &iface, bool set) override
    {
        log(QStringLiteral("addresses"), iface, set);
        // value() gives an empty Link for an unknown index, so such an interface simply has no
        // addresses.
        const QStringList a = links.value(iface.index()).addresses;
        if (set) {
            // Each address goes to the front of the interface's list, so the last one in the Link
            // ends up first.
            for (const QString &t : a)
                iface.addAddress(CIpAddress(t), true);
        }
        // The answer is the same for a query as for a set, so a caller can learn that data exists
        // without having it stored.
        return !a.isEmpty();
    }
    bool readDhcp(CIpInterface &iface, bool set) override
    {
        log(QStringLiteral("dhcp"), iface, set);
        const int dhcp = links.value(iface.index()).dhcp;
        // An unknown state must not be stored, or the interface would report DHCP as known and
        // switched off.
        if (set && dhcp >= 0)
            iface.setDhcp(dhcp == 1);
        return dhcp >= 0;
    }
    bool readGateways(CIpInterface &iface, bool set) override
    {
        log(QStringLiteral("gateways"), iface, set);
        const QStringList a = links.value(iface.index()).gateways;
        if (set) {
            for (const QString &t : a)
                iface.addGateway(CIpAddress(t), false);
        }
        return !a.isEmpty();
    }
    bool readDnsServers(CIpInterface &iface, bool set) override
    {
        log(QStringLiteral("dns"), iface, set);
        const QStringList a = links.value(iface.index()).dnsServers;
        if (set) {
            for (const QString &t : a)
                iface.addDnsServer(CIpAddress(t), false);
        }
        return !a.isEmpty();
    }
    // Has no set argument, so its log entry has only the index, as in "A.description(7)".
    void readDescription(CIpInterface &iface) override
    {
        m_log->append(QStringLiteral("%1.description(%2)").arg(m_name).arg(iface.index()));
        const QString late = links.value(iface.index()).lateDescription;
        if (!late.isEmpty())
            iface.setDescription(late);
    }

private:
    // Gives entries such as "B.addresses(4,query)", the form the tests compare with.
    void log(const QString &what, const CIpInterface &iface, bool set)
    {
        m_log->append(QStringLiteral("%1.%2(%3,%4)")
                          .arg(m_name, what)
                          .arg(iface.index())
                          .arg(set ? QStringLiteral("set") : QStringLiteral("query")));
    }

    QString m_name;
    QStringList *m_log;
    bool m_available;
};

// Gets the hardware address from the ip tool, as a second source to hold the backend's result
// against. Returns an empty string if the output has no Ethernet address, as for a loopback
// interface.
QString linkMac(NeroviaTest::NetnsLab &lab, const QString &ns, const QString &ifName)
{
    QString out;
    lab.ip(ns,
        {QStringLiteral("-o"), QStringLiteral("link"), QStringLiteral("show"),
            QStringLiteral("dev"), ifName},
        &out);
    const int at = out.indexOf(QStringLiteral("link/ether "));
    if (at < 0)
        return QString();
    // "link/ether " is 11 characters long and the address 17, six pairs and five colons. So
    // 02:00:00:00:00:0a becomes 02-00-00-00-00-0A, the form macAddress().toString() uses.
    return out.mid(at + 11, 17).toUpper().replace(QLatin1Char(':'), QLatin1Char('-'));
}

// True only if every byte was taken. The file is closed when f goes out of scope, so its content
// can be read as soon as the function returns.
bool writeFile(const QString &path, const QByteArray &text)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
}

} // namespace

class tst_CIpConfig : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void firstListingDecidesInterfaces();
    void setArgumentsFollowWhatIsKnown();
    void laterNamesReplaceEarlierOnes();
    void unavailableBackendsAreNotAsked();
    void noInterfacesGivesEmptySnapshot();
    void backendsAreMadeOnce();
    void systemBackends();
    void osVersion();
    void dynamicLibrary();

    void linuxBackendInNamespace();
    void linuxNameServersAndDescription();
};

void tst_CIpConfig::firstListingDecidesInterfaces()
{
    QStringList log;
    auto a = std::make_unique<FakeBackend>(QStringLiteral("A"), &log);
    auto b = std::make_unique<FakeBackend>(QStringLiteral("B"), &log);
    auto c = std::make_unique<FakeBackend>(QStringLiteral("C"), &log);
    // B lists 7 before 3, so the result also shows that the order is kept and not sorted. C's
    // longer list must have no effect.
    b->listed = {7, 3};
    c->listed = {1, 2, 3};
    b->hostName = QStringLiteral("from-b");
    c->hostName = QStringLiteral("from-c");
    CIpConfig::Backends backends;
    // The pointers are empty after the moves, so the backends had to be set up before this.
    backends.push_back(std::move(a));
    backends.push_back(std::move(b));
    backends.push_back(std::move(c));
    CIpConfig reader(std::move(backends));

    const CIpHostConfig config = reader.readHostConfig();
    QCOMPARE(config.interfaceCount(), 2);
    QCOMPARE(config.interfaceAt(0).index(), 7);
    QCOMPARE(config.interfaceAt(1).index(), 3);
    // Every backend may set the host name; the last one that has one wins.
    QCOMPARE(config.hostName(), QStringLiteral("from-c"));
    QCOMPARE(
        log.mid(0, 6), (QStringList {"A.host", "B.host", "C.host", "A.list", "B.list", "C.list"}));
    // Per interface, each step over all backends before the next step.
    const QStringList first = log.mid(6, 18);
    // No backend has any data for interface 7, so each step stays open and is asked with set. Six
    // steps over three backends make 18 entries, numbers 6 to 23 of the log.
    QCOMPARE(first,
        (QStringList {"A.names(7,set)", "B.names(7,set)", "C.names(7,set)", "A.addresses(7,set)",
            "B.addresses(7,set)", "C.addresses(7,set)", "A.dhcp(7,set)", "B.dhcp(7,set)",
            "C.dhcp(7,set)", "A.gateways(7,set)", "B.gateways(7,set)", "C.gateways(7,set)",
            "A.dns(7,set)", "B.dns(7,set)", "C.dns(7,set)", "A.description(7)", "B.description(7)",
            "C.description(7)"}));
    // Entry 24 opens the next interface, so 7 was finished before 3 was begun.
    QCOMPARE(log.mid(24, 1), QStringList {"A.names(3,set)"});
}

void tst_CIpConfig::setArgumentsFollowWhatIsKnown()
{
    QStringList log;
    auto a = std::make_unique<FakeBackend>(QStringLiteral("A"), &log);
    auto b = std::make_unique<FakeBackend>(QStringLiteral("B"), &log);
    a->listed = {4};
    FakeBackend::Link la;
    // A answers for addresses and DHCP but has no gateways or name servers, while B has something
    // for each of the four. B's data may count only where A had none.
    la.addresses = {QStringLiteral("10.0.0.1/24"), QStringLiteral("10.0.0.2/24")};
    la.dhcp = 1;
    a->links.insert(4, la);
    FakeBackend::Link lb;
    // Conflicts with A on purpose, as does the DHCP value after it; neither may show in the
    // result.
    lb.addresses = {QStringLiteral("10.9.9.9/8")};
    lb.dhcp = 0;
    lb.gateways = {QStringLiteral("10.0.0.254")};
    lb.dnsServers = {QStringLiteral("10.0.0.53"), QStringLiteral("10.0.0.54")};
    b->links.insert(4, lb);
    CIpConfig::Backends backends;
    backends.push_back(std::move(a));
    backends.push_back(std::move(b));
    CIpConfig reader(std::move(backends));

    const CIpHostConfig config = reader.readHostConfig();
    const CIpInterface &i = config.interfaceAt(0);
    // A listed A then B, each put at the front: the interface's first address is B.
    QCOMPARE(i.addresses().toString(QStringLiteral(","), true),
        QStringLiteral("10.0.0.2/24,10.0.0.1/24"));
    QVERIFY(i.dhcpKnown());
    // A said 1 and B said 0. A came first, so its value stands.
    QVERIFY(i.dhcpEnabled());
    QCOMPARE(i.gateways().toString(), QStringLiteral("10.0.0.254"));
    QCOMPARE(i.dnsServers().toString(), QStringLiteral("10.0.0.53; 10.0.0.54"));
    // Once A had delivered, B was still asked but told not to store, hence query.
    QVERIFY(log.contains(QStringLiteral("B.addresses(4,query)")));
    QVERIFY(log.contains(QStringLiteral("B.dhcp(4,query)")));
    QVERIFY(log.contains(QStringLiteral("A.gateways(4,set)")));
    // A's gateway step brought nothing, so the question went on to B with set.
    QVERIFY(log.contains(QStringLiteral("B.gateways(4,set)")));
    QVERIFY(log.contains(QStringLiteral("B.dns(4,set)")));
    // Names are the exception: A knew the link, yet B may still set them, which lets a later
    // backend give a better description.
    QVERIFY(log.contains(QStringLiteral("B.names(4,set)")));
}

void tst_CIpConfig::laterNamesReplaceEarlierOnes()
{
    QStringList log;
    auto a = std::make_unique<FakeBackend>(QStringLiteral("A"), &log);
    auto b = std::make_unique<FakeBackend>(QStringLiteral("B"), &log);
    a->listed = {1, 2};
    FakeBackend::Link a1;
    a1.description = QStringLiteral("first card");
    a1.adapterName = QStringLiteral("{a}");
    a->links.insert(1, a1);
    // Has no adapter name, so the one from A must survive although the description is replaced.
    FakeBackend::Link b1;
    b1.description = QStringLiteral("second card");
    b->links.insert(1, b1);
    FakeBackend::Link a2;
    a2.description = QStringLiteral("plain");
    a->links.insert(2, a2);
    FakeBackend::Link b2;
    // Known only in the last step, and still expected to replace "plain", which A set at the
    // start.
    b2.lateDescription = QStringLiteral("registry name");
    b->links.insert(2, b2);
    CIpConfig::Backends backends;
    backends.push_back(std::move(a));
    backends.push_back(std::move(b));
    CIpConfig reader(std::move(backends));

    const CIpHostConfig config = reader.readHostConfig();
    QCOMPARE(config.interfaceAt(0).description(), QStringLiteral("second card"));
    QCOMPARE(config.interfaceAt(0).adapterName(), QStringLiteral("{a}"));
    QCOMPARE(config.interfaceAt(1).description(), QStringLiteral("registry name"));
    // Neither Link gives a DHCP state, and the interface must say that it is unknown instead of
    // off.
    QVERIFY(!config.interfaceAt(1).dhcpKnown());
}

void tst_CIpConfig::unavailableBackendsAreNotAsked()
{
    QStringList log;
    auto a = std::make_unique<FakeBackend>(QStringLiteral("A"), &log, false);
    auto b = std::make_unique<FakeBackend>(QStringLiteral("B"), &log);
    // Would come first and decide the list if A were asked.
    a->listed = {1};
    b->listed = {2};
    CIpConfig::Backends backends;
    backends.push_back(std::move(a));
    backends.push_back(std::move(b));
    CIpConfig reader(std::move(backends));
    const CIpHostConfig config = reader.readHostConfig();
    QCOMPARE(config.interfaceCount(), 1);
    QCOMPARE(config.interfaceAt(0).index(), 2);
    // Not even the host name question may reach an unavailable backend, so no log entry starts
    // with A.
    for (const QString &entry : std::as_const(log))
        QVERIFY2(!entry.startsWith(QLatin1Char('A')), qPrintable(entry));
    QCOMPARE(reader.backendNames(), QStringList {QStringLiteral("B")});
}

void tst_CIpConfig::noInterfacesGivesEmptySnapshot()
{
    QStringList log;
    CIpConfig::Backends backends;
    backends.push_back(std::make_unique<FakeBackend>(QStringLiteral("A"), &log));
    // The base class itself serves as a backend here: it has an empty name and supplies neither a
    // host name nor interfaces.
    backends.push_back(std::make_unique<CIpConfigAccess>());
    CIpConfig reader(std::move(backends));
    const CIpHostConfig config = reader.readHostConfig();
    QCOMPARE(config.interfaceCount(), 0);
    QVERIFY(config.hostName().isEmpty());
    // The base class is counted as available, so its empty name stands in the list beside A.
    QCOMPARE(reader.backendNames(), (QStringList {QStringLiteral("A"), QString()}));
}

void tst_CIpConfig::backendsAreMadeOnce()
{
    int made = 0;
    QStringList log;
    // The lambda holds references to made and log, so it must be taken out again before this
    // function ends.
    CIpConfig::setBackendFactory([&made, &log] {
        ++made;
        CIpConfig::Backends backends;
        auto b = std::make_unique<FakeBackend>(QStringLiteral("F"), &log);
        b->listed = {9};
        backends.push_back(std::move(b));
        return backends;
    });
    {
        CIpConfig reader;
        // Making a reader is not enough to call the factory; the first read does that.
        QCOMPARE(made, 0);
        QCOMPARE(reader.readHostConfig().interfaceAt(0).index(), 9);
        // A second read must use the backends that are already there, so the count stays at 1.
        reader.readHostConfig();
        QCOMPARE(made, 1);
    }
    // An empty factory brings back the built-in choice, which systemBackends() expects when it
    // runs next.
    CIpConfig::setBackendFactory({});
}

void tst_CIpConfig::systemBackends()
{
    CIpConfig reader;
    QCOMPARE(reader.backendNames(), QStringList {QStringLiteral("CIpConfigAccessLinux")});
    // Whatever the machine has, a snapshot names this host and has its loopback interface.
    const CIpHostConfig config = reader.readHostConfig();
    QCOMPARE(config.hostName(), QSysInfo::machineHostName());
    // Looked up by address, as the index of the loopback interface is not assumed.
    const CIpInterface *lo = config.findByAddress(QHostAddress(QStringLiteral("127.0.0.1")));
    QVERIFY(lo);
    QCOMPARE(lo->type(), int(CIpInterface::TypeLoopback));
    QCOMPARE(lo->addressCount(), 1);
    QCOMPARE(lo->address(0).toString(true), QStringLiteral("127.0.0.1/8"));
    // Loopback is stored without a prefix length; the /8 printed above comes from the address
    // class.
    QCOMPARE(lo->address(0).storedPrefixLength(), quint8(0));
}

void tst_CIpConfig::osVersion()
{
    // On Linux each Windows question must be answered with no, and the name starts with the
    // system's own name.
    const COsVersion v;
    QVERIFY(!v.isWin9x());
    QVERIFY(!v.isWin95());
    QVERIFY(!v.isWin98());
    QVERIFY(!v.isWinMe());
    QVERIFY(!v.isNT());
    QVERIFY(!v.isNT3());
    QVERIFY(!v.isNT4());
    QVERIFY(!v.isWin2000());
    QVERIFY(!v.isWinXP());
    QVERIFY2(v.name().startsWith(QStringLiteral("Linux ")), qPrintable(v.name()));
    QVERIFY(v.majorVersion() >= 3);
}

void tst_CIpConfig::dynamicLibrary()
{
    CDynamicLibrary missing(QStringLiteral("libnerovia-no-such-library.so.9"));
    QVERIFY(!missing.load());
    QVERIFY(!missing.load());
    // Failed attempts count as well: two calls of load() give 2, although nothing was loaded.
    QCOMPARE(missing.useCount(), 2);
    // A call that finds no entry point returns a zero of the asked type instead of jumping
    // anywhere.
    QCOMPARE(missing.call<int>("anything"), 0);

    CDynamicLibrary libc(QStringLiteral("libc.so.6"));
    QCOMPARE(libc.call<int>("abs", -5), 0); // not loaded yet: no entry point
    QVERIFY(libc.load());
    QVERIFY(libc.resolve("abs"));
    QCOMPARE(libc.resolve("abs"), libc.resolve("abs"));
    // 5 can only come from the real function, as the fallback is 0.
    QCOMPARE(libc.call<int>("abs", -5), 5);
    QVERIFY(!libc.resolve("nerovia_missing_entry"));
    // The same fallback applies when the library is loaded but has no such function.
    QCOMPARE(libc.call<int>("nerovia_missing_entry", 1), 0);
}

void tst_CIpConfig::linuxBackendInNamespace()
{
    NEROVIA_REQUIRE_ROOT();
    NeroviaTest::NetnsLab lab;
    const QString host = lab.addNamespace(QStringLiteral("host"));
    const QString peer = lab.addNamespace(QStringLiteral("peer"));
    QVERIFY2(!host.isEmpty() && !peer.isEmpty(), qPrintable(lab.lastError()));
    // Four interfaces, one for each case: a permanent address with the default route, an address
    // with a lifetime, two addresses, and none.
    const QString s = QStringLiteral("vstatic"), l = QStringLiteral("vlease"),
                  t = QStringLiteral("vtwo"), n = QStringLiteral("vnone");
    for (const QString &name : {s, l, t, n})
        QVERIFY2(
            lab.addVeth(host, name, peer, name + QStringLiteral("p")), qPrintable(lab.lastError()));
    QVERIFY(lab.addAddress(host, s, QStringLiteral("10.210.0.1/24")));
    // The lifetime of 300 seconds makes the kernel treat the address as temporary, which is the
    // sign the backend takes for a lease.
    QVERIFY(lab.addAddress(host, l, QStringLiteral("10.210.1.1/24"),
        {QStringLiteral("valid_lft"), QStringLiteral("300"), QStringLiteral("preferred_lft"),
            QStringLiteral("300")}));
    QVERIFY(lab.addAddress(host, t, QStringLiteral("10.210.2.1/24")));
    QVERIFY(lab.addAddress(host, t, QStringLiteral("172.20.3.1/16")));
    QVERIFY2(
        lab.ip(host,
            {QStringLiteral("route"), QStringLiteral("add"), QStringLiteral("default"),
                QStringLiteral("via"), QStringLiteral("10.210.0.254"), QStringLiteral("dev"), s}),
        qPrintable(lab.lastError()));
    // The reader sees the interfaces of the namespace the process is in, so this must come before
    // the read.
    QVERIFY2(lab.enter(host), qPrintable(lab.lastError()));

    CIpConfig reader;
    const CIpHostConfig config = reader.readHostConfig();
    // The four made above plus the namespace's own loopback.
    QCOMPARE(config.interfaceCount(), 5);
    // A network namespace does not separate the host name, so it is still the machine's.
    QCOMPARE(config.hostName(), QSysInfo::machineHostName());

    const CIpInterface *lo = config.findByIndex(lab.interfaceIndex(host, QStringLiteral("lo")));
    QVERIFY(lo);
    QCOMPARE(lo->type(), int(CIpInterface::TypeLoopback));
    QCOMPARE(lo->addresses().toString(QStringLiteral(","), true), QStringLiteral("127.0.0.1/8"));
    QCOMPARE(lo->address(0).storedPrefixLength(), quint8(0));

    const CIpInterface *st = config.findByIndex(lab.interfaceIndex(host, s));
    QVERIFY(st);
    QCOMPARE(st->adapterName(), s);
    QCOMPARE(st->description(), s);
    QCOMPARE(st->type(), int(CIpInterface::TypeEthernet));
    QVERIFY(st->macAddress().isValid());
    // Both sides must be in upper case with dashes, which linkMac() takes care of.
    QCOMPARE(st->macAddress().toString(), linkMac(lab, host, s));
    QCOMPARE(st->addresses().toString(QStringLiteral(","), true), QStringLiteral("10.210.0.1/24"));
    // A permanent address settles the question: DHCP is known, and off.
    QVERIFY(st->dhcpKnown());
    QVERIFY(!st->dhcpEnabled());
    QCOMPARE(st->gateways().toString(), QStringLiteral("10.210.0.254"));

    const CIpInterface *le = config.findByIndex(lab.interfaceIndex(host, l));
    QVERIFY(le);
    QCOMPARE(le->address(0).toString(true), QStringLiteral("10.210.1.1/24"));
    QVERIFY(le->dhcpKnown());
    QVERIFY2(le->dhcpEnabled(), "an address with a lifetime was leased");
    // The default route goes out through vstatic, so no other interface may claim that gateway.
    QCOMPARE(le->gatewayCount(), 0);

    const CIpInterface *two = config.findByIndex(lab.interfaceIndex(host, t));
    QVERIFY(two);
    // The addresses come out in the order they were added.
    QCOMPARE(two->addresses().toString(QStringLiteral(","), true),
        QStringLiteral("10.210.2.1/24,172.20.3.1/16"));
    QCOMPARE(
        config.findByAddress(QHostAddress(QStringLiteral("172.20.3.1")))->index(), two->index());

    const CIpInterface *none = config.findByIndex(lab.interfaceIndex(host, n));
    QVERIFY(none);
    QCOMPARE(none->addressCount(), 0);
    // Without an address there is no lifetime to judge by, so DHCP stays unknown.
    QVERIFY(!none->dhcpKnown());
    QCOMPARE(none->adapterName(), n);

    // The order of the snapshot is stable from read to read.
    const CIpHostConfig again = reader.readHostConfig();
    QCOMPARE(again.interfaceCount(), config.interfaceCount());
    // Compares position by position, so the same interfaces in another order would fail.
    for (int i = 0; i < config.interfaceCount(); ++i)
        QVERIFY(again.interfaceAt(i) == config.interfaceAt(i));
    QVERIFY(lab.leave());
}

void tst_CIpConfig::linuxNameServersAndDescription()
{
    NEROVIA_REQUIRE_ROOT();
    NeroviaTest::NetnsLab lab;
    const QString host = lab.addNamespace(QStringLiteral("host"));
    const QString peer = lab.addNamespace(QStringLiteral("peer"));
    QVERIFY2(lab.addVeth(host, QStringLiteral("vusb"), peer, QStringLiteral("p1")),
        qPrintable(lab.lastError()));
    QVERIFY(lab.addVeth(host, QStringLiteral("vplain"), peer, QStringLiteral("p2")));
    QVERIFY(lab.addAddress(host, QStringLiteral("vusb"), QStringLiteral("10.211.0.1/24")));
    QVERIFY(lab.addAddress(host, QStringLiteral("vplain"), QStringLiteral("10.211.1.1/24")));
    // Needed up front, because the per-link files below are named after these indexes.
    const int usb = lab.interfaceIndex(host, QStringLiteral("vusb"));
    const int plain = lab.interfaceIndex(host, QStringLiteral("vplain"));

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Points the backend at files in the temporary directory, so the machine's own settings cannot
    // affect the name servers or descriptions.
    CIpConfigAccessLinux::Paths paths;
    paths.resolvConf = dir.filePath(QStringLiteral("resolv.conf"));
    paths.resolvedLinks = dir.filePath(QStringLiteral("netif"));
    paths.udevData = dir.filePath(QStringLiteral("udev"));
    paths.sysClassNet = dir.filePath(QStringLiteral("net"));
    QVERIFY(QDir().mkpath(paths.resolvedLinks));
    QVERIFY(QDir().mkpath(paths.udevData));
    // Only vusb gets an entry here; vplain is left out so that its per-link data cannot be
    // confirmed.
    QVERIFY(QDir().mkpath(paths.sysClassNet + QStringLiteral("/vusb")));
    // Two of the five nameserver lines with a value or without one are usable: the IPv6 address,
    // the empty line and the word are to be skipped.
    QVERIFY(writeFile(paths.resolvConf,
        "# comment\nsearch example\nnameserver 10.9.8.7\n"
        "nameserver ::1\nnameserver 10.9.8.6\nnameserver\n"
        "nameserver bogus\n"));
    // The entry confirms that the name vusb belongs to this index, which the backend wants before
    // it uses files named by the index.
    QVERIFY(writeFile(
        paths.sysClassNet + QStringLiteral("/vusb/ifindex"), QByteArray::number(usb) + '\n'));
    QVERIFY(writeFile(paths.resolvedLinks + QStringLiteral("/%1").arg(usb),
        "# This is private data.\nLLMNR=yes\nSERVERS=10.1.1.1 fe80::1 "
        "10.1.1.2:53#dns.example\nDOMAINS=lan\n"));
    // Per-link data of a link whose name sysfs does not confirm is someone else's.
    QVERIFY(
        writeFile(paths.resolvedLinks + QStringLiteral("/%1").arg(plain), "SERVERS=10.66.66.66\n"));
    // Vendor and model are to be joined with a blank between them; the line that starts with I:
    // plays no part.
    QVERIFY(writeFile(paths.udevData + QStringLiteral("/n%1").arg(usb),
        "I:1234\nE:ID_VENDOR_FROM_DATABASE=Acme Networks\n"
        "E:ID_MODEL_FROM_DATABASE=Fast USB Ethernet Adapter\n"));
    // Has a model name, but for the unconfirmed link, so it must not turn up as a description.
    QVERIFY(writeFile(paths.udevData + QStringLiteral("/n%1").arg(plain),
        "E:ID_MODEL_FROM_DATABASE=Not This One\n"));
    QVERIFY2(lab.enter(host), qPrintable(lab.lastError()));

    CIpConfig::Backends backends;
    backends.push_back(std::make_unique<CIpConfigAccessLinux>(paths));
    CIpConfig reader(std::move(backends));
    const CIpHostConfig config = reader.readHostConfig();
    const CIpInterface *u = config.findByIndex(usb);
    const CIpInterface *p = config.findByIndex(plain);
    // Checked before the pointers are used, as a lookup that finds nothing gives null.
    QVERIFY(u && p);
    // The link's own servers replace those of resolv.conf and are not added to them.
    QCOMPARE(u->dnsServers().toString(), QStringLiteral("10.1.1.1; 10.1.1.2"));
    // vplain has no confirmed data of its own, so it gets the general servers from resolv.conf in
    // their order there.
    QCOMPARE(p->dnsServers().toString(), QStringLiteral("10.9.8.7; 10.9.8.6"));
    QCOMPARE(u->description(), QStringLiteral("Acme Networks Fast USB Ethernet Adapter"));
    // With no usable device data the interface name serves as the description.
    QCOMPARE(p->description(), QStringLiteral("vplain"));
    QCOMPARE(u->adapterName(), QStringLiteral("vusb"));
    const CIpInterface *lo = config.findByAddress(QHostAddress(QStringLiteral("127.0.0.1")));
    QVERIFY(lo);
    // The general servers go to vplain but not to loopback, which asks nobody through itself.
    QCOMPARE(lo->dnsServerCount(), 0);
    // Takes the process out of the namespace while the lab that owns it still exists.
    QVERIFY(lab.leave());
}

QTEST_GUILESS_MAIN(tst_CIpConfig)
#include "tst_ipconfig.moc"
