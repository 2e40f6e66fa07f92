/*
 * Exercises the value types for one network interface, its hardware address and the host's
 * interface list, without reading the real machine. Each test builds its objects by hand and
 * checks what the getters, comparisons and lookups return. Two tests are table-driven: a data slot
 * supplies the rows and the slot of the matching name runs once for each row. No state passes
 * between the tests, so they can run singly or in another order.
 */
#include "iphostconfig.h"
#include "ipinterface.h"
#include "macaddress.h"

#include <QTest>

class tst_CIpInterface : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void macAddress();
    // Qt Test pairs this slot with macAddressFromString() by the _data suffix, so the two must be
    // renamed together.
    void macAddressFromString_data();
    void macAddressFromString();
    void defaults();
    void setters();
    void copiesAreIndependent();
    void equality_data();
    void equality();
    void hostConfigIteration();
    void findByIndex();
    void findByAddress();
    void hostConfigSharing();
};

void tst_CIpInterface::macAddress()
{
    const CMacAddress none;
    QVERIFY(!none.isValid());
    QCOMPARE(none.toString(), QStringLiteral("00-00-00-00-00-00"));

    // One byte more than an address holds: only the first six are read, so 0x99 must not show up
    // in the printed text.
    const uchar bytes[] = {0x00, 0x1a, 0x2b, 0xc3, 0xd4, 0xef, 0x99};
    const CMacAddress mac(bytes);
    QVERIFY(mac.isValid());
    QCOMPARE(mac.toString(), QStringLiteral("00-1A-2B-C3-D4-EF"));

    CMacAddress other;
    QVERIFY(other != mac);
    other.setBytes(bytes);
    QVERIFY(other == mac);

    // Six zero bytes given explicitly make a valid address, while a default-constructed one prints
    // the same but is invalid.
    const uchar zero[6] = {};
    const CMacAddress validZero(zero);
    QVERIFY(validZero.isValid());
    QVERIFY(validZero == none); // validity is not compared
}

void tst_CIpInterface::defaults()
{
    const CIpInterface i;
    QCOMPARE(i.index(), 0);
    QVERIFY(i.description().isEmpty());
    QVERIFY(i.adapterName().isEmpty());
    QVERIFY(!i.macAddress().isValid());
    QCOMPARE(i.type(), 0);
    // DHCP has three states: unknown, off and on. An untouched interface reports false for both
    // getters, so dhcpEnabled() alone can't tell off from unknown.
    QVERIFY(!i.dhcpKnown());
    QVERIFY(!i.dhcpEnabled());
    QCOMPARE(i.addressCount(), 0);
    QCOMPARE(i.gatewayCount(), 0);
    QCOMPARE(i.dnsServerCount(), 0);
    QVERIFY(i.isNull());
    QVERIFY(CIpInterface::nullInterface().isNull());
    // A non-zero index is enough to make an interface non-null, even with every other field empty.
    QVERIFY(!CIpInterface(3).isNull());
    QCOMPARE(CIpInterface(3).index(), 3);
}

void tst_CIpInterface::setters()
{
    CIpInterface i(7);
    i.setDescription(QStringLiteral("USB Ethernet"));
    i.setAdapterName(QStringLiteral("eth1"));
    const uchar bytes[] = {1, 2, 3, 4, 5, 6};
    i.setMacAddress(CMacAddress(bytes));
    i.setType(CIpInterface::TypeEthernet);
    // Setting false still records that the state is known, which the two DHCP checks below tell
    // apart.
    i.setDhcp(false);
    // The second argument true puts the address in front, false puts it at the end. Adding .1 at
    // the end, .2 in front and .3 at the end gives .2, .1, .3.
    i.addAddress(CIpAddress(QStringLiteral("10.0.0.1/24")), false);
    i.addAddress(CIpAddress(QStringLiteral("10.0.0.2/24")), true);
    i.addAddress(CIpAddress(QStringLiteral("10.0.0.3/24")), false);
    i.addGateway(CIpAddress(QStringLiteral("10.0.0.254")), false);
    i.addDnsServer(CIpAddress(QStringLiteral("10.0.0.53")), false);
    i.addDnsServer(CIpAddress(QStringLiteral("10.0.0.54")), true);

    QCOMPARE(i.description(), QStringLiteral("USB Ethernet"));
    QCOMPARE(i.adapterName(), QStringLiteral("eth1"));
    QCOMPARE(i.macAddress().toString(), QStringLiteral("01-02-03-04-05-06"));
    // Compared with the plain number so that a changed enum value for Ethernet is noticed.
    QCOMPARE(i.type(), 3);
    QVERIFY(i.dhcpKnown());
    QVERIFY(!i.dhcpEnabled());
    QCOMPARE(i.addresses().toString(), QStringLiteral("10.0.0.2; 10.0.0.1; 10.0.0.3"));
    QCOMPARE(i.address(0).toString(true), QStringLiteral("10.0.0.2/24"));
    QCOMPARE(i.address(2).toString(true), QStringLiteral("10.0.0.3/24"));
    // An index past the end gives an address that prints as empty text; callers need no range
    // check first.
    QCOMPARE(i.address(5).toString(true), QString());
    QCOMPARE(i.gatewayCount(), 1);
    QCOMPARE(i.dnsServers().toString(), QStringLiteral("10.0.0.54; 10.0.0.53"));
    QVERIFY(!i.isNull());
}

void tst_CIpInterface::copiesAreIndependent()
{
    CIpInterface a(2);
    a.addAddress(CIpAddress(QStringLiteral("10.0.0.1/24")));
    // From here on only b is changed; a must keep its single address and empty description.
    CIpInterface b = a;
    b.addAddress(CIpAddress(QStringLiteral("10.0.0.9/24")), true);
    b.setDescription(QStringLiteral("changed"));
    QCOMPARE(a.addressCount(), 1);
    QCOMPARE(a.address().toString(false), QStringLiteral("10.0.0.1"));
    QVERIFY(a.description().isEmpty());
    a = b;
    QCOMPARE(a.addressCount(), 2);
    // Self-assignment must not drop the two addresses just taken over from b.
    a = a;
    QCOMPARE(a.addressCount(), 2);
}

void tst_CIpInterface::equality_data()
{
    QTest::addColumn<int>("change");
    QTest::addColumn<bool>("equal");

    QTest::newRow("nothing") << 0 << true;
    QTest::newRow("index") << 1 << false;
    QTest::newRow("adapter name") << 2 << false;
    QTest::newRow("address") << 3 << false;
    QTest::newRow("prefix only") << 4 << true;
    QTest::newRow("gateway") << 5 << false;
    QTest::newRow("dns") << 6 << false;
    QTest::newRow("dhcp") << 7 << false;
    QTest::newRow("description") << 8 << true;
    QTest::newRow("mac") << 9 << true;
    QTest::newRow("type") << 10 << true;
    // Setting DHCP to off differs from the baseline only in being known, and that is not compared;
    // row 7, which turns it on, is.
    QTest::newRow("dhcp known only") << 11 << true;
}

// Builds the baseline for 0 and otherwise varies exactly one property. The numbers must match the
// rows of equality_data(): a number without a branch here yields the baseline and so compares
// equal.
static CIpInterface sample(int change)
{
    CIpInterface i(change == 1 ? 5 : 4);
    i.setAdapterName(change == 2 ? QStringLiteral("eth9") : QStringLiteral("eth0"));
    i.addAddress(CIpAddress(change == 3 ? QStringLiteral("10.0.0.2/24")
            : change == 4               ? QStringLiteral("10.0.0.1/16")
                                        : QStringLiteral("10.0.0.1/24")));
    i.addGateway(
        CIpAddress(change == 5 ? QStringLiteral("10.0.0.253") : QStringLiteral("10.0.0.254")));
    if (change == 6)
        i.addDnsServer(CIpAddress(QStringLiteral("10.0.0.53")));
    if (change == 7)
        i.setDhcp(true);
    if (change == 11)
        i.setDhcp(false);
    if (change == 8)
        i.setDescription(QStringLiteral("other"));
    if (change == 9) {
        const uchar bytes[] = {9, 9, 9, 9, 9, 9};
        i.setMacAddress(CMacAddress(bytes));
    }
    if (change == 10)
        i.setType(CIpInterface::TypePpp);
    return i;
}

void tst_CIpInterface::equality()
{
    QFETCH(int, change);
    QFETCH(bool, equal);
    QCOMPARE(sample(0) == sample(change), equal);
    QCOMPARE(sample(0) != sample(change), !equal);
}

void tst_CIpInterface::hostConfigIteration()
{
    CIpHostConfig config;
    QVERIFY(config.hostName().isEmpty());
    QCOMPARE(config.interfaceCount(), 0);
    // On an empty list both first() and next() return a null pointer, which is what ends the loop
    // below.
    QVERIFY(!config.first());
    QVERIFY(!config.next());

    config.setHostName(QStringLiteral("pc"));
    config.append(CIpInterface(1));
    config.append(CIpInterface(3));
    config.append(CIpInterface(2));
    QCOMPARE(config.hostName(), QStringLiteral("pc"));
    QCOMPARE(config.interfaceCount(), 3);

    QList<int> order;
    for (const CIpInterface *i = config.first(); i; i = config.next())
        order.append(i->index());
    // Iteration follows the order of appending, not the index: 1, 3, 2.
    QCOMPARE(order, (QList<int> {1, 3, 2}));
    QVERIFY(!config.next());

    // Each copy iterates on its own.
    CIpHostConfig copy = config;
    // The calls are interleaved on purpose. With a shared position, config.next() would follow
    // copy.next() and return 2 instead of 3.
    QCOMPARE(config.first()->index(), 1);
    QCOMPARE(copy.first()->index(), 1);
    QCOMPARE(copy.next()->index(), 3);
    QCOMPARE(config.next()->index(), 3);
}

void tst_CIpInterface::findByIndex()
{
    CIpHostConfig config;
    QVERIFY(!config.findByIndex(1));
    CIpInterface a(1);
    a.setAdapterName(QStringLiteral("first"));
    CIpInterface b(1);
    b.setAdapterName(QStringLiteral("second"));
    config.append(a);
    config.append(b);
    // Indexes are not forced to be unique; the interface appended first wins.
    QCOMPARE(config.findByIndex(1)->adapterName(), QStringLiteral("first"));
    QVERIFY(!config.findByIndex(2));
}

void tst_CIpInterface::findByAddress()
{
    CIpHostConfig empty;
    QVERIFY(!empty.findByAddress(QHostAddress(QStringLiteral("0.0.0.0"))));
    QVERIFY(!empty.findByAddress(QHostAddress(QStringLiteral("10.0.0.1"))));

    CIpHostConfig config;
    CIpInterface lo(1);
    lo.addAddress(CIpAddress(QStringLiteral("127.0.0.1")));
    CIpInterface eth(2);
    eth.addAddress(CIpAddress(QStringLiteral("10.0.0.1/24")));
    eth.addAddress(CIpAddress(QStringLiteral("10.0.1.1/24")));
    CIpInterface other(3);
    // Same host address as the second one of eth, with another prefix, so the lookup has two
    // candidates.
    other.addAddress(CIpAddress(QStringLiteral("10.0.1.1/16")));
    config.append(lo);
    config.append(eth);
    config.append(other);

    QCOMPARE(config.findByAddress(QHostAddress(QStringLiteral("0.0.0.0")))->index(), 1);
    QCOMPARE(config.findByAddress(QHostAddress(QStringLiteral("10.0.0.1")))->index(), 2);
    // The prefix /8 matches neither /24 nor /16, yet interface 2 is found: only the address
    // counts, and the earlier interface wins.
    QCOMPARE(config.findByAddress(CIpAddress(QStringLiteral("10.0.1.1/8")))->index(), 2);
    QCOMPARE(config.findByAddress(QHostAddress(QStringLiteral("127.0.0.1")))->index(), 1);
    QVERIFY(!config.findByAddress(QHostAddress(QStringLiteral("10.0.0.2"))));

    // An invalid element never matches, even with the same value.
    CIpHostConfig withInvalid;
    CIpInterface none(4);
    none.addAddress(CIpAddress());
    withInvalid.append(none);
    CIpInterface zero(5);
    zero.addAddress(CIpAddress(QStringLiteral("10.9.9.9")));
    withInvalid.append(zero);
    QCOMPARE(withInvalid.findByAddress(QHostAddress(QStringLiteral("10.9.9.9")))->index(), 5);
}

void tst_CIpInterface::hostConfigSharing()
{
    CIpHostConfig a;
    a.append(CIpInterface(1));
    CIpHostConfig b = a;
    b.append(CIpInterface(2));
    // Writing through the pointer must change b alone, although b began as a copy of a.
    b.modifiableInterface(0)->setDescription(QStringLiteral("changed"));
    // Position 2 is one past the end of two interfaces and gives a null pointer, whereas
    // interfaceAt() answers a bad position with a null interface.
    QVERIFY(!b.modifiableInterface(2));
    QCOMPARE(b.interfaceAt(0).description(), QStringLiteral("changed"));
    QCOMPARE(a.interfaceCount(), 1);
    QVERIFY(a.interfaceAt(0).description().isEmpty());
    QCOMPARE(b.interfaceCount(), 2);
    QVERIFY(std::as_const(a).interfaceAt(5).isNull());
}

void tst_CIpInterface::macAddressFromString_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("printed");
    QTest::newRow("bootloader form") << "00-1B-2C-00-00-A1" << true << "00-1B-2C-00-00-A1";
    QTest::newRow("colons, lower case") << "00:1b:2c:00:00:a1" << true << "00-1B-2C-00-00-A1";
    QTest::newRow("blanks around") << " 02:00:DE:AD:BE:EF\n" << true << "02-00-DE-AD-BE-EF";
    // One separator must be used throughout; colons and dashes are each accepted alone.
    QTest::newRow("mixed separators") << "00:1B-2C:00:00:A1" << false << "";
    QTest::newRow("too short") << "00:1B:2C:00:00" << false << "";
    QTest::newRow("not hexadecimal") << "00:1B:2C:00:00:G1" << false << "";
    // Number parsers such as QString::toInt accept a leading sign, so a pair like +1 has to be
    // refused explicitly.
    QTest::newRow("signed pair") << "00:1B:2C:00:00:+1" << false << "";
    QTest::newRow("empty") << "" << false << "";
}

void tst_CIpInterface::macAddressFromString()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, printed);
    const CMacAddress mac = CMacAddress::fromString(text);
    QCOMPARE(mac.isValid(), valid);
    // Rows that must fail leave the printed column empty, so the text is compared only for valid
    // ones.
    if (valid)
        QCOMPARE(mac.toString(), printed);
}

QTEST_GUILESS_MAIN(tst_CIpInterface)
#include "tst_ipinterface.moc"
