/*
 * These tests pin down how an IPv4 address with an optional prefix is parsed, printed, masked,
 * stepped to the next host and checked, and how a list of such addresses behaves. Most are tables
 * of input and expected result, run row by row through one short test. A stored prefix of 0 means
 * that none was given; printing then derives one from the first octet. Being valid means only that
 * something was supplied: it is check() that judges whether an address is usable.
 */
#include "ipaddress.h"
#include "ipaddresslist.h"

#include <QTest>

class tst_CIpAddress : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void defaults();
    void parse_data();
    void parse();
    void mask_data();
    void mask();
    void nextHost_data();
    void nextHost();
    void cycleAvoidsNetworkAndBroadcast();
    void check_data();
    void check();
    void equality();
    void qhostAddressOperations();
    void list();
    void listSharing();
};

void tst_CIpAddress::defaults()
{
    const CIpAddress a;
    QVERIFY(!a.isValid());
    QCOMPARE(a.ip4Addr(), 0u);
    QCOMPARE(a.storedPrefixLength(), quint8(0));
    QCOMPARE(a.toString(true), QString());
    QCOMPARE(a.toString(false), QString());

    // Braces are needed: with parentheses this line would declare a function.
    const CIpAddress fromEmpty {QString()};
    QVERIFY(!fromEmpty.isValid());
    QCOMPARE(fromEmpty.toString(false), QString());

    // 0x0A000001 is 10.0.0.1. No prefix is given, and a first octet of 10 yields /8.
    const CIpAddress fromNumber(0x0A000001u);
    QVERIFY(fromNumber.isValid());
    QCOMPARE(fromNumber.toString(true), QStringLiteral("10.0.0.1/8"));

    const CIpAddress withPrefix(0xC0A80101u, 24);
    QCOMPARE(withPrefix.toString(true), QStringLiteral("192.168.1.1/24"));

    const CIpAddress fromHost(QHostAddress(QStringLiteral("172.16.3.4")));
    QVERIFY(fromHost.isValid());
    // Nothing is stored, yet the next check prints /16: the prefix is derived when printing and
    // not written back.
    QCOMPARE(fromHost.storedPrefixLength(), quint8(0));
    QCOMPARE(fromHost.toString(true), QStringLiteral("172.16.3.4/16"));

    // An IPv4 address wrapped in IPv6 form is unwrapped to plain IPv4.
    const CIpAddress mapped(QHostAddress(QStringLiteral("::ffff:10.1.2.3")));
    QCOMPARE(mapped.toString(false), QStringLiteral("10.1.2.3"));

    QVERIFY(!CIpAddress::nullAddress().isValid());
    QCOMPARE(CIpAddress::nullAddress().toString(true), QString());
}

// The column "stored" is the prefix kept in the object, while "withPrefix" shows the derived one
// where that is 0. Text that is not empty always gives a valid object here, even when it cannot be
// read.
void tst_CIpAddress::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<int>("stored");
    QTest::addColumn<QString>("withPrefix");
    QTest::addColumn<QString>("withoutPrefix");

    QTest::newRow("with prefix") << "192.168.1.10/24" << true << 24 << "192.168.1.10/24"
                                 << "192.168.1.10";
    QTest::newRow("class A") << "10.0.0.138" << true << 0 << "10.0.0.138/8"
                             << "10.0.0.138";
    QTest::newRow("class B") << "172.16.3.4" << true << 0 << "172.16.3.4/16"
                             << "172.16.3.4";
    QTest::newRow("class C") << "192.0.2.1" << true << 0 << "192.0.2.1/24"
                             << "192.0.2.1";
    // Multicast has no natural network, so the derived prefix is /32.
    QTest::newRow("multicast") << "224.0.0.103" << true << 0 << "224.0.0.103/32"
                               << "224.0.0.103";
    QTest::newRow("loopback") << "127.0.0.1" << true << 0 << "127.0.0.1/8"
                              << "127.0.0.1";
    QTest::newRow("zero") << "0.0.0.0" << true << 0 << "0.0.0.0/32"
                          << "0.0.0.0";
    QTest::newRow("no address") << "hello" << true << 0 << "0.0.0.0/32"
                                << "0.0.0.0";
    QTest::newRow("ipv6 text") << "::1" << true << 0 << "0.0.0.0/32"
                               << "0.0.0.0";
    QTest::newRow("empty") << "" << false << 0 << ""
                           << "";
    QTest::newRow("slash only") << "/" << true << 0 << "0.0.0.0/32"
                                << "0.0.0.0";
    // No digits are found, so the prefix counts as not given and /8 is derived.
    QTest::newRow("prefix garbage") << "10.1.1.1/xyz" << true << 0 << "10.1.1.1/8"
                                    << "10.1.1.1";
    // Digits are read up to the first other character, so "16abc" gives 16.
    QTest::newRow("prefix atoi") << "10.1.1.1/16abc" << true << 16 << "10.1.1.1/16"
                                 << "10.1.1.1";
    // The prefix is kept in 8 bits: 280 - 256 = 24.
    QTest::newRow("prefix wraps") << "10.1.1.1/280" << true << 24 << "10.1.1.1/24"
                                  << "10.1.1.1";
    // 40 fits into 8 bits and is kept as it is, neither cut down nor refused; check() reports it.
    QTest::newRow("prefix large") << "10.1.1.1/40" << true << 40 << "10.1.1.1/40"
                                  << "10.1.1.1";
    QTest::newRow("two slashes") << "10.1.1.1/8/9" << true << 8 << "10.1.1.1/8"
                                 << "10.1.1.1";
    QTest::newRow("octet too big") << "10.1.1.300" << true << 0 << "0.0.0.0/32"
                                   << "0.0.0.0";
    // Input of any length must end like other unreadable text.
    QTest::newRow("long garbage") << QString(5000, QLatin1Char('9')) << true << 0 << "0.0.0.0/32"
                                  << "0.0.0.0";
}

void tst_CIpAddress::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(int, stored);
    QFETCH(QString, withPrefix);
    QFETCH(QString, withoutPrefix);

    const CIpAddress a(text);
    QCOMPARE(a.isValid(), valid);
    QCOMPARE(int(a.storedPrefixLength()), stored);
    QCOMPARE(a.toString(true), withPrefix);
    QCOMPARE(a.toString(false), withoutPrefix);
}

void tst_CIpAddress::mask_data()
{
    QTest::addColumn<QString>("mask");
    QTest::addColumn<int>("prefix");

    QTest::newRow("empty") << "" << 0;
    QTest::newRow("/24") << "255.255.255.0" << 24;
    QTest::newRow("/32") << "255.255.255.255" << 32;
    QTest::newRow("/1") << "128.0.0.0" << 1;
    // 8 + 8 + 4 leading one bits: 240 is 11110000.
    QTest::newRow("/20") << "255.255.240.0" << 20;
    QTest::newRow("zero") << "0.0.0.0" << 0;
    // The ones must be contiguous from the top. A mask with a gap gives 0, not the 8 bits before
    // the gap.
    QTest::newRow("hole") << "255.0.255.0" << 0;
    QTest::newRow("hole low") << "255.255.0.255" << 0;
    QTest::newRow("unparsable") << "mask" << 0;
}

void tst_CIpAddress::mask()
{
    QFETCH(QString, mask);
    QFETCH(int, prefix);
    QCOMPARE(int(CIpAddress::prefixLengthFromMask(mask)), prefix);

    // Starts from /7, which no row expects, so the rows with 0 prove that a bad mask clears the
    // old prefix.
    CIpAddress a(QStringLiteral("10.1.2.3/7"));
    QCOMPARE(int(a.setMask(mask)), prefix);
    QCOMPARE(int(a.storedPrefixLength()), prefix);

    const CIpAddress b(QStringLiteral("192.168.1.1"), mask);
    // A mask that cannot be used costs the prefix only; the address stays valid.
    QVERIFY(b.isValid());
    QCOMPARE(int(b.storedPrefixLength()), prefix);
}

void tst_CIpAddress::nextHost_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("next");

    QTest::newRow("middle") << "192.168.1.253/24"
                            << "192.168.1.254/24";
    QTest::newRow("wraps") << "192.168.1.254/24"
                           << "192.168.1.1/24";
    // The /29 spans .0 to .7. After .6 comes the broadcast address .7, so stepping returns to .1,
    // past the network address .0.
    QTest::newRow("small subnet") << "10.0.0.6/29"
                                  << "10.0.0.1/29";
    QTest::newRow("natural prefix") << "10.0.0.1"
                                    << "10.0.0.2/8";
    QTest::newRow("/30") << "10.0.0.1/30"
                         << "10.0.0.2/30";
    // A /30 has just two hosts, .1 and .2, which alternate.
    QTest::newRow("/30 wraps") << "10.0.0.2/30"
                               << "10.0.0.1/30";
}

void tst_CIpAddress::nextHost()
{
    QFETCH(QString, from);
    QFETCH(QString, next);
    QCOMPARE(CIpAddress(from).nextHost().toString(true), next);
}

// A /26 has 64 addresses, 62 of them hosts. Starting at .10, 62 steps must meet 62 different
// addresses and end at .10 again, so each host comes up exactly once. The two constants are the
// network address .0 and the broadcast address .63.
void tst_CIpAddress::cycleAvoidsNetworkAndBroadcast()
{
    CIpAddress a(QStringLiteral("192.168.7.10/26"));
    QSet<quint32> seen;
    for (int i = 0; i < 62; ++i) {
        a = a.nextHost();
        QVERIFY2(a.check(true) == 0, qPrintable(a.toString(true)));
        QVERIFY2(
            a.ip4Addr() != 0xC0A80700u && a.ip4Addr() != 0xC0A8073Fu, qPrintable(a.toString(true)));
        seen.insert(a.ip4Addr());
    }
    QCOMPARE(seen.count(), 62);
    QCOMPARE(a.toString(true), QStringLiteral("192.168.7.10/26"));
    QCOMPARE(a.network().toString(false), QStringLiteral("192.168.7.0"));
    QCOMPARE(a.broadcastAddress().toString(false), QStringLiteral("192.168.7.63"));
}

void tst_CIpAddress::check_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("strict");
    QTest::addColumn<int>("loose");

    QTest::newRow("host") << "192.168.1.10/24" << 0 << 0;
    QTest::newRow("host natural") << "10.0.0.138" << 0 << 0;
    QTest::newRow("loopback") << "127.0.0.1" << 1 << 0;
    QTest::newRow("network") << "10.0.0.0" << 1 << 0;
    // Under the derived /8 this is not the broadcast address, but the strict check refuses a last
    // octet of 255 regardless.
    QTest::newRow("last octet 255") << "10.0.0.255" << 1 << 0;
    QTest::newRow("multicast") << "224.0.0.1" << 1 << 0;
    QTest::newRow("zero") << "0.0.0.0" << 1 << 1;
    QTest::newRow("all ones") << "255.255.255.255" << 1 << 1;
    QTest::newRow("prefix 2") << "10.0.0.1/2" << 2 << 0;
    QTest::newRow("prefix 31") << "10.0.0.1/31" << 2 << 0;
    QTest::newRow("prefix 32") << "10.0.0.1/32" << 2 << 0;
    QTest::newRow("prefix 4") << "10.0.0.1/4" << 0 << 0;
    QTest::newRow("prefix 30") << "10.0.0.1/30" << 0 << 0;
    QTest::newRow("prefix 33") << "10.0.0.1/33" << 2 << 2;
    // The prefix is judged first: both parts are bad here, and the result is 2.
    QTest::newRow("bad prefix beats bad address") << "0.0.0.0/40" << 2 << 2;
}

void tst_CIpAddress::check()
{
    QFETCH(QString, address);
    QFETCH(int, strict);
    QFETCH(int, loose);
    const CIpAddress a(address);
    QCOMPARE(a.check(true), strict);
    QCOMPARE(a.check(false), loose);
}

void tst_CIpAddress::equality()
{
    const CIpAddress withPrefix(QStringLiteral("10.0.0.1/8"));
    const CIpAddress without(QStringLiteral("10.0.0.1"));
    QVERIFY(!(withPrefix == without));
    QVERIFY(withPrefix != without);
    QVERIFY(withPrefix.equals(without, true));
    QVERIFY(!withPrefix.equals(without, false));
    // Passing true is lenient about the prefix only; different addresses stay different.
    QVERIFY(!withPrefix.equals(CIpAddress(QStringLiteral("10.0.0.2/8")), true));
    // Valid flags take no part.
    QVERIFY(CIpAddress() == CIpAddress(QStringLiteral("0.0.0.0")));

    // NOLINTNEXTLINE(performance-unnecessary-copy-initialization): the copy is what is tested.
    CIpAddress copy = withPrefix;
    QVERIFY(copy == withPrefix);
    QCOMPARE(copy.toString(true), QStringLiteral("10.0.0.1/8"));
}

void tst_CIpAddress::qhostAddressOperations()
{
    const CIpAddress a(QStringLiteral("10.0.0.1/24"));
    // QHostAddress's comparison ignores the prefix.
    QVERIFY(static_cast<const QHostAddress &>(a) == QHostAddress(QStringLiteral("10.0.0.1")));
    // Holds without the cast too: compared with a plain QHostAddress, the stored /24 plays no
    // part.
    QVERIFY(a == QHostAddress(QStringLiteral("10.0.0.1")));
    QCOMPARE(a.toString(), QStringLiteral("10.0.0.1"));
    QCOMPARE(a.ip4Addr(), 0x0A000001u);
    QCOMPARE(a.netmask(), 0xFFFFFF00u);
}

void tst_CIpAddress::list()
{
    // Commas, semicolons and spaces all separate entries, and the one at the end adds no empty
    // entry.
    const CIpAddressList l(QStringLiteral("10.0.0.1, 10.0.0.2;"));
    QCOMPARE(l.count(), 2);
    QCOMPARE(l.at(0).toString(false), QStringLiteral("10.0.0.1"));
    QCOMPARE(l.at(1).toString(false), QStringLiteral("10.0.0.2"));
    QCOMPARE(l.toString(), QStringLiteral("10.0.0.1; 10.0.0.2"));
    QCOMPARE(l.toString(QStringLiteral(","), true), QStringLiteral("10.0.0.1/8,10.0.0.2/8"));
    QVERIFY(!l.at(2).isValid());
    QVERIFY(!l.at(-1).isValid());
    // An index outside the list yields the shared null address itself, as comparing the pointers
    // shows, so callers may read the result without checking the range first.
    QCOMPARE(&l.at(7), &CIpAddress::nullAddress());

    QCOMPARE(CIpAddressList().toString(), QString());
    QCOMPARE(CIpAddressList(QStringLiteral(" ;,, ")).count(), 0);

    CIpAddressList m;
    m.append(CIpAddress(QStringLiteral("10.0.0.2/16")));
    m.prepend(CIpAddress(QStringLiteral("10.0.0.1/16")));
    QCOMPARE(m.toString(QStringLiteral(" "), true), QStringLiteral("10.0.0.1/16 10.0.0.2/16"));
    QCOMPARE(m.at(0).storedPrefixLength(), quint8(16));
    m.clear();
    QCOMPARE(m.count(), 0);
}

// A copied list must act as independent in both directions: growing the copy leaves the source at
// 2 entries, and clearing the source leaves the copy at 3.
void tst_CIpAddress::listSharing()
{
    CIpAddressList a(QStringLiteral("10.0.0.1 10.0.0.2"));
    CIpAddressList b = a;
    b.append(CIpAddress(QStringLiteral("10.0.0.3")));
    QCOMPARE(a.count(), 2);
    QCOMPARE(b.count(), 3);
    a.clear();
    QCOMPARE(b.count(), 3);
}

QTEST_GUILESS_MAIN(tst_CIpAddress)
#include "tst_ipaddress.moc"
