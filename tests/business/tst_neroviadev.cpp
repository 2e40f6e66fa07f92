/*
 * Checks the device record CNeroviaDev in memory, with no device at the other end. Text goes in
 * through parseInfo(), single values through setProperty(), and the tests compare what the getters
 * derive from them: addresses, build text, protocol number, waits and whether the device is
 * locked. Further tests cover copying and merging records, the mapping of bootloader errors and
 * requests to device terms, and calls that must leave an idle device idle. A slot whose name ends
 * in _data fills the table for the slot of the same name without the suffix, which then runs once
 * per row. The tests share nothing but a constant line separator, so they do not depend on their
 * order.
 */
#include "bootloaderdevice.h"
#include "bootpdatagram.h"
#include "bootptestdata.h"
#include "neroviadev.h"

#include <QDir>
#include <QSignalSpy>
#include <QTest>

// QTest finds the slots by name through the meta-object, so a test and its _data slot must be
// renamed together: with the table gone, QFETCH has no column to read and the test fails.
class tst_NeroviaDev : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void construction();
    void copiesShareNothing();
    void updateFrom();
    void propertyStore();
    void parseInfo_data();
    void parseInfo();
    void parseInfoKeepsEarlierLines();
    void parseInfoBadInput_data();
    void parseInfoBadInput();
    void addressList_data();
    void addressList();
    void friendlyName();
    void build_data();
    void build();
    void tpVersion_data();
    void tpVersion();
    void passwordProtection();
    void factoryConfig();
    void interfaceWaits_data();
    void interfaceWaits();
    void flashTime_data();
    void flashTime();
    void bootLoaderDownloadError_data();
    void bootLoaderDownloadError();
    void interfaceRemoved();
    void credentials();
    void mdapVersionKeepsEightBits();
    void bootLoaderProperties_data();
    void bootLoaderProperties();
    void idleDeviceIgnoresAbortAndDied();
    void upgradeWithoutReadableImageIsRefused_data();
    void upgradeWithoutReadableImageIsRefused();
};

// Joins the lines of the INFO texts built in the tests. Table rows that hold a text of several
// lines in one literal spell the same separator out as \r\n.
static const QString Crlf = QStringLiteral("\r\n");

// Pins the defaults that other tests lean on: the waits are those of a static interface although
// none is set yet, and copiesShareNothing() picks values that differ from the clock defaults given
// here.
void tst_NeroviaDev::construction()
{
    const CNeroviaDev empty;
    // QCOMPARE counts a null and an empty QString as equal, so this accepts either one.
    QCOMPARE(empty.name(), QString());
    QCOMPARE(empty.antId(), QString());
    QVERIFY(!empty.isOperational());
    QVERIFY(!empty.isAccessGranted());
    QCOMPARE(empty.state(), CNeroviaDev::StateIdle);
    QCOMPARE(empty.action(), CNeroviaDev::ActionNone);
    QCOMPARE(empty.mdapVersion(), 12);
    QCOMPARE(empty.flashTime(), 75000);
    QCOMPARE(empty.bootLoaderWaitTime(), 20000);
    QCOMPARE(empty.startupWaitTime(), 110000);
    QCOMPARE(empty.transferTime(), 20000);
    // The clock of the actions; the action tests shorten it.
    QCOMPARE(empty.searchInterval(), 2000);
    QCOMPARE(empty.tickInterval(), 1000);
    QCOMPARE(empty.replyTimeout(), 0);
    QVERIFY(empty.interface().isNull());

    // The third argument decides the initial access: an operational device starts locked until its
    // information has been read, a bootloader starts unlocked.
    const CNeroviaDev operational(QStringLiteral("Router"), QStringLiteral("CP0611JT1AB"), true);
    QCOMPARE(operational.objectName(), QStringLiteral("CP0611JT1AB"));
    QVERIFY(operational.isOperational());
    QVERIFY2(!operational.isAccessGranted(), "an operational device must grant access first");

    const CNeroviaDev loader(QStringLiteral("Nerovia"), QStringLiteral("CP0611JT1AB"), false);
    QVERIFY2(loader.isAccessGranted(), "a bootloader asks for no credentials");
}

// A QObject cannot be copied by itself, so the record's copy operations must carry each member
// over on their own. A member forgotten there falls back to its default, which is what the
// comparisons look for.
void tst_NeroviaDev::copiesShareNothing()
{
    CNeroviaDev source(QStringLiteral("Router"), QStringLiteral("ID1"), true);
    source.setProperty(QStringLiteral("_BUILD"), QStringLiteral("6.1.0.5"));
    source.setUserId(QStringLiteral("admin"));
    source.setPassword(QStringLiteral("secret"));
    // These values are chosen to differ from the defaults: 11 against 12, 200 against 2000, 100
    // against 1000 and 50 against 0. With the default values, a copy that lost them would still
    // pass.
    source.setMdapVersion(11);
    source.setSearchInterval(200);
    source.setTickInterval(100);
    source.setReplyTimeout(50);
    source.parseInfo(
        QStringLiteral("IP_MAIN:10.0.0.138") + Crlf + QStringLiteral("IPMASK_MAIN:255.255.255.0"));
    // DHCP raises the bootloader wait from 20000 to 90000, so the copy's wait shows that the
    // interface's effect came along and not just its index.
    CIpInterface intf(7);
    intf.setDhcp(true);
    intf.addAddress(CIpAddress(QStringLiteral("10.0.0.1/24")));
    source.setInterface(intf);

    CNeroviaDev copy(source);
    // The object name is QObject state, which no base class copy brings over; the copy has to set
    // it again from the id.
    QCOMPARE(copy.objectName(), QStringLiteral("ID1"));
    QVERIFY(copy == source);
    QCOMPARE(copy.build(false), QStringLiteral("6.1.0.5"));
    QCOMPARE(copy.userId(), QStringLiteral("admin"));
    QCOMPARE(copy.password(), QStringLiteral("secret"));
    QCOMPARE(copy.mdapVersion(), 11);
    QVERIFY(copy.isOperational());
    // Still locked although _BUILD is set and a text was parsed: neither setProperty() nor a bare
    // parseInfo() unlocks an operational record.
    QVERIFY(copy.isPasswordProtected());
    QCOMPARE(copy.interface().index(), 7);
    QCOMPARE(copy.bootLoaderWaitTime(), 90000);
    QCOMPARE(copy.ipAddresses().count(), 1);
    QCOMPARE(copy.searchInterval(), 200);
    QCOMPARE(copy.tickInterval(), 100);
    QCOMPARE(copy.replyTimeout(), 50);

    // Changing one side leaves the other as it was.
    copy.setProperty(QStringLiteral("_BUILD"), QStringLiteral("7.0"));
    copy.parseInfo(
        QStringLiteral("IP_MAIN:192.168.1.1") + Crlf + QStringLiteral("IPMASK_MAIN:255.255.255.0"));
    QCOMPARE(source.build(false), QStringLiteral("6.1.0.5"));
    QCOMPARE(source.ipAddress(0).toString(true), QStringLiteral("10.0.0.138/24"));
    QCOMPARE(copy.ipAddress(0).toString(true), QStringLiteral("192.168.1.1/24"));

    // Assignment runs through other code than the copy constructor and starts from an existing
    // record, here one with an empty id and object name, both of which must be replaced.
    CNeroviaDev assigned;
    assigned = source;
    QCOMPARE(assigned.objectName(), QStringLiteral("ID1"));
    QCOMPARE(assigned.antId(), QStringLiteral("ID1"));
    QCOMPARE(assigned.password(), QStringLiteral("secret"));
    QCOMPARE(assigned.state(), CNeroviaDev::StateIdle);

    // Same id and same operational flag, so the name alone makes the difference.
    const CNeroviaDev other(QStringLiteral("Other"), QStringLiteral("ID1"), true);
    QVERIFY2(other != source, "equality needs the same name as well");
}

// Merging takes a whole record or nothing. An update from a locked record changes nothing, not
// even the name; one from an unlocked record replaces name, credentials, properties, addresses,
// protocol version and access, but leaves the operational flag.
void tst_NeroviaDev::updateFrom()
{
    CNeroviaDev known(QStringLiteral("Router"), QStringLiteral("ID1"), true);
    // Gives the record an address and a build, so that the first update has something to keep and
    // the second something to remove.
    QVERIFY(known.parseInfo(QStringLiteral("_BUILD:6.1") + Crlf + QStringLiteral("IP_MAIN:10.0.0.2")
        + Crlf + QStringLiteral("IPMASK_MAIN:255.0.0.0")));
    known.setPassword(QStringLiteral("pw"));

    // A locked device's search answer carries no build: it must not overwrite.
    CNeroviaDev locked(QStringLiteral("Renamed"), QStringLiteral("ID1"), true);
    QVERIFY(locked.isPasswordProtected());
    known.updateFrom(locked);
    // The name stays too: the locked record is passed over as a whole, not property by property.
    QCOMPARE(known.name(), QStringLiteral("Router"));
    QCOMPARE(known.build(false), QStringLiteral("6.1"));
    QCOMPARE(known.password(), QStringLiteral("pw"));

    // Only a complete INFO reply unlocks an operational record, so a bootloader record (never
    // locked) stands for the richer information here.
    CNeroviaDev richer(QStringLiteral("Renamed"), QStringLiteral("ID1"), false);
    QVERIFY(richer.parseInfo(QStringLiteral("_BUILD:7.2")));
    richer.setUserId(QStringLiteral("u"));
    richer.setMdapVersion(11);
    known.updateFrom(richer);
    QCOMPARE(known.name(), QStringLiteral("Renamed"));
    // The object name follows the id, which both records share, and not the new name.
    QCOMPARE(known.objectName(), QStringLiteral("ID1"));
    QCOMPARE(known.build(false), QStringLiteral("7.2"));
    QCOMPARE(known.userId(), QStringLiteral("u"));
    // The richer record has no password, and that emptiness is taken over like a value. A caller
    // that still needs the old password must keep it before the update.
    QCOMPARE(known.password(), QString());
    QCOMPARE(known.mdapVersion(), 11);
    // Properties are replaced and not merged: IP_MAIN is missing in the new record, so both the
    // key and the address derived from it go.
    QVERIFY(known.ipAddresses().isEmpty());
    QVERIFY(!known.hasProperty(QStringLiteral("IP_MAIN")));
    // Access comes from the other record and is not worked out again from the operational flag; an
    // operational record would otherwise be locked here.
    QVERIFY(known.isAccessGranted());
    QVERIFY2(known.isOperational(), "the operational flag is not taken over");
}

// Keys are stored in upper case and looked up the same way, so conf_date, Conf_Date and CONF_DATE
// name one entry.
void tst_NeroviaDev::propertyStore()
{
    CNeroviaDev dev;
    QVERIFY(dev.property(QStringLiteral("absent")).isNull());
    // A lookup through a container's operator[] would insert an empty entry, and hasProperty()
    // would then report a key that no one set.
    QVERIFY2(dev.properties().isEmpty(), "reading an absent key must not create it");
    dev.setProperty(QStringLiteral("conf_date"), QStringLiteral("x"));
    QVERIFY(dev.hasProperty(QStringLiteral("CONF_DATE")));
    QVERIFY(dev.hasProperty(QStringLiteral("Conf_Date")));
    QCOMPARE(dev.property(QStringLiteral("cOnF_dAtE")), QStringLiteral("x"));
    QCOMPARE(dev.properties().keys(), QStringList {QStringLiteral("CONF_DATE")});
    // Setting a null text overwrites the value but keeps the entry: the size stays 1, neither 0
    // for a removal nor 2 for a second spelling.
    dev.setProperty(QStringLiteral("CONF_DATE"), QString());
    QCOMPARE(dev.properties().size(), 1);
}

// A line is cut at its first colon, both sides are trimmed and the key is put in upper case. So "
// Key : value " becomes KEY with "value".
void tst_NeroviaDev::parseInfo_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");

    QTest::newRow("plain") << QStringLiteral("_BUILD:6.1.0.5") << "_BUILD"
                           << "6.1.0.5";
    QTest::newRow("blanks around key and value") << QStringLiteral(" Key : value ") << "KEY"
                                                 << "value";
    QTest::newRow("lower case key") << QStringLiteral("conf_region:World") << "CONF_REGION"
                                    << "World";
    // Only the first colon separates: the key is _MACADDR and the five colons after it stay in the
    // value.
    QTest::newRow("value with colons") << QStringLiteral("_MACADDR:00:0e:50:aa:bb:cc") << "_MACADDR"
                                       << "00:0e:50:aa:bb:cc";
    // White space around the whole text is dropped before the lines are looked at. Otherwise the
    // blank lines at the end would count as lines without a colon and fail the parse.
    QTest::newRow("surrounding white space") << QStringLiteral("\r\n \t_PRL:PRL1\r\n\r\n") << "_PRL"
                                             << "PRL1";
    QTest::newRow("empty value") << QStringLiteral("CONF_DATE:") << "CONF_DATE"
                                 << "";
    // A line that starts with its colon is accepted and stored under the empty key; it is the
    // missing colon that makes a line invalid, not a missing key.
    QTest::newRow("empty key") << QStringLiteral(":orphan") << ""
                               << "orphan";
}

void tst_NeroviaDev::parseInfo()
{
    QFETCH(QString, text);
    QFETCH(QString, key);
    QFETCH(QString, value);
    CNeroviaDev dev;
    QVERIFY(dev.parseInfo(text));
    // Checked before the value, because an absent key reads as a null text, which QCOMPARE would
    // accept as equal to the empty value in the table.
    QVERIFY2(dev.hasProperty(key), qPrintable(dev.properties().keys().join(',')));
    QCOMPARE(dev.property(key), value);
    // QCOMPARE cannot tell null from empty, so this separate check is what shows that "CONF_DATE:"
    // stored an empty text.
    QVERIFY2(!dev.property(key).isNull(), "an empty value is stored as an empty text");
}

// Parsing goes line by line and stops at the first line without a colon. What came before it stays
// stored and nothing is rolled back, while the lines after it are not read.
void tst_NeroviaDev::parseInfoKeepsEarlierLines()
{
    CNeroviaDev dev;
    QVERIFY(dev.parseInfo(
        QStringLiteral("IP_MAIN:10.0.0.138") + Crlf + QStringLiteral("IPMASK_MAIN:255.255.255.0")));
    QCOMPARE(dev.ipAddresses().count(), 1);

    const QString text = QStringLiteral("FIRST:1") + Crlf + QStringLiteral("no colon here") + Crlf
        + QStringLiteral("THIRD:3") + Crlf + QStringLiteral("IP_MAIN:192.168.1.1");
    QVERIFY(!dev.parseInfo(text));
    QCOMPARE(dev.property(QStringLiteral("FIRST")), QStringLiteral("1"));
    QVERIFY(!dev.hasProperty(QStringLiteral("THIRD")));
    // The new IP_MAIN stands after the bad line, so neither the property nor the address list
    // changes. Both still agree on the address of the first text.
    QCOMPARE(dev.property(QStringLiteral("IP_MAIN")), QStringLiteral("10.0.0.138"));
    QCOMPARE(dev.ipAddresses().count(), 1);
    QCOMPARE(dev.ipAddress(0).toString(true), QStringLiteral("10.0.0.138/24"));
}

// Each text must be rejected. In the LF row no colon occurs, so it fails however its lines are
// split; in the last row the blank line in the middle is a line without a colon.
void tst_NeroviaDev::parseInfoBadInput_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("blanks only") << QStringLiteral(" \r\n\t ");
    QTest::newRow("bare LF lines") << QStringLiteral("A\nB\nC");
    // Latin-1 turns each of the four bytes into one character, which gives unprintable text
    // without a colon.
    QTest::newRow("binary") << QString::fromLatin1("\x01\x02\xff\xfe", 4);
    QTest::newRow("empty middle line") << QStringLiteral("A:1\r\n\r\nB:2");
}

void tst_NeroviaDev::parseInfoBadInput()
{
    QFETCH(QString, text);
    CNeroviaDev dev;
    dev.setProperty(QStringLiteral("KEEP"), QStringLiteral("yes"));
    QVERIFY(!dev.parseInfo(text));
    // A failed parse may not clear what the record knew before.
    QCOMPARE(dev.property(QStringLiteral("KEEP")), QStringLiteral("yes"));
    QVERIFY(dev.ipAddresses().isEmpty());
}

void tst_NeroviaDev::addressList_data()
{
    QTest::addColumn<QString>("info");
    QTest::addColumn<QStringList>("addresses");

    // The main address stands in the list as well with the same mask and is taken once: three
    // given, two kept.
    QTest::newRow("main repeated in list")
        << QStringLiteral("IP_MAIN:10.0.0.138\r\nIPMASK_MAIN:255.255.255.0\r\n"
                          "IP_LIST:10.0.0.138;192.168.1.254\r\n"
                          "IPMASK_LIST:255.255.255.0;255.255.255.0")
        << QStringList {"10.0.0.138/24", "192.168.1.254/24"};
    // The third address has no mask at its position and is dropped rather than given a guessed
    // one.
    QTest::newRow("more addresses than masks") << QStringLiteral(
        "IP_LIST:10.1.1.1;10.2.2.2;10.3.3.3\r\n"
        "IPMASK_LIST:255.0.0.0;255.255.0.0") << QStringList {"10.1.1.1/8", "10.2.2.2/16"};
    // The same address with another mask is a different entry: /24 from the main pair and /16 from
    // the list both stay.
    QTest::newRow("main with another prefix in list")
        << QStringLiteral("IP_MAIN:10.0.0.138\r\nIPMASK_MAIN:255.255.255.0\r\n"
                          "IP_LIST:10.0.0.138\r\nIPMASK_LIST:255.255.0.0")
        << QStringList {"10.0.0.138/24", "10.0.0.138/16"};
    QTest::newRow("main not a host address, list unchecked") << QStringLiteral(
        "IP_MAIN:10.0.0.255\r\nIPMASK_MAIN:255.255.255.0\r\n"
        "IP_LIST:10.0.0.255\r\nIPMASK_LIST:255.255.255.0") << QStringList {};
    QTest::newRow("loopback main is rejected")
        << QStringLiteral("IP_MAIN:127.0.0.1\r\nIPMASK_MAIN:255.0.0.0") << QStringList {};
    QTest::newRow("no addresses at all") << QStringLiteral("_BUILD:1") << QStringList {};
    // The empty piece after the last semicolon adds no entry.
    QTest::newRow("trailing separator")
        << QStringLiteral("IP_LIST:10.1.1.1;\r\nIPMASK_LIST:255.0.0.0;")
        << QStringList {"10.1.1.1/8"};
    // Unusable addresses do not fail the parse: the line has its colon, so parseInfo() returns
    // true and the list just stays empty.
    QTest::newRow("garbage main") << QStringLiteral("IP_MAIN:not an address\r\nIPMASK_MAIN:zzz")
                                  << QStringList {};
}

void tst_NeroviaDev::addressList()
{
    QFETCH(QString, info);
    QFETCH(QStringList, addresses);
    CNeroviaDev dev;
    QVERIFY(dev.parseInfo(info));
    QStringList got;
    for (const CIpAddress &address : dev.ipAddresses())
        got << address.toString(true);
    QCOMPARE(got, addresses);
    // An index equal to the size is the first one past the end. Both this and -1 give an invalid
    // address, so callers may ask for an index without checking the count first.
    QCOMPARE(dev.ipAddress(addresses.size()).isValid(), false);
    QCOMPARE(dev.ipAddress(-1).isValid(), false);
}

// The product name property wins over the name given at construction, which serves as the fallback
// while the property is absent.
void tst_NeroviaDev::friendlyName()
{
    CNeroviaDev dev(QStringLiteral("Router"), QStringLiteral("ID"), true);
    QCOMPARE(dev.friendlyName(), QStringLiteral("Router"));
    dev.setProperty(QStringLiteral("_PROD_FRIENDLY_NAME"), QStringLiteral("Nerovia 780"));
    QCOMPARE(dev.friendlyName(), QStringLiteral("Nerovia 780"));
    dev.setProperty(QStringLiteral("_BOARD_NAME"), QStringLiteral("BANT-R"));
    QCOMPARE(dev.boardName(), QStringLiteral("BANT-R"));
}

void tst_NeroviaDev::build_data()
{
    QTest::addColumn<QString>("variant");
    QTest::addColumn<bool>("withVariant");
    QTest::addColumn<QString>("expected");
    QTest::newRow("AA") << "AA" << true << "5.4.0.14";
    QTest::newRow("dashes") << "--" << true << "5.4.0.14";
    QTest::newRow("empty") << "" << true << "5.4.0.14";
    QTest::newRow("absent") << QString() << true << "5.4.0.14";
    QTest::newRow("other") << "BE" << true << "5.4.0.14 (BE)";
    // The comparison with AA is case-sensitive, so "aa" is shown like other variants.
    QTest::newRow("lower aa is a variant") << "aa" << true << "5.4.0.14 (aa)";
    QTest::newRow("without variant") << "BE" << false << "5.4.0.14";
}

void tst_NeroviaDev::build()
{
    QFETCH(QString, variant);
    QFETCH(bool, withVariant);
    QFETCH(QString, expected);
    CNeroviaDev dev;
    dev.setProperty(QStringLiteral("_BUILD"), QStringLiteral("5.4.0.14"));
    // Keeps the rows "empty" and "absent" apart: the first stores an empty property, the second
    // leaves the key out of the record.
    if (!variant.isNull())
        dev.setProperty(QStringLiteral("_BUILDVARIANT"), variant);
    QCOMPARE(dev.build(withVariant), expected);
}

// The number is made of the digits of the first two parts: 1.2.4 gives 12, while 3 without a
// second part stays 3. Reading ends at a character that does not belong, so 1x.5 gives 1. The text
// itself is returned as it was set.
void tst_NeroviaDev::tpVersion_data()
{
    QTest::addColumn<bool>("operational");
    QTest::addColumn<QString>("version");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("number");
    // Without the property the default depends on the flag: an operational device counts as 1.0.0,
    // hence 10, and a bootloader as "?", hence 0.
    QTest::newRow("operational default") << true << QString() << "1.0.0" << 10;
    QTest::newRow("bootloader default") << false << QString() << "?" << 0;
    QTest::newRow("three parts") << true << "1.2.4"
                                 << "1.2.4" << 12;
    QTest::newRow("two parts") << true << "2.0"
                               << "2.0" << 20;
    QTest::newRow("one part") << true << "3"
                              << "3" << 3;
    QTest::newRow("empty") << true << ""
                           << "" << 0;
    QTest::newRow("leading digits") << true << "1x.5"
                                    << "1x.5" << 1;
    QTest::newRow("no digits") << true << "abc"
                               << "abc" << 0;
    QTest::newRow("leading blank") << true << " 1.3"
                                   << " 1.3" << 13;
    // 25.6 makes 256, and 256 modulo 256 is 0.
    QTest::newRow("kept in 8 bits") << true << "25.6"
                                    << "25.6" << 0;
    // Far beyond any integer type; what remains is the value modulo 256 (10^21 - 1 gives 255).
    QTest::newRow("huge") << true << "99999999999999999999.9"
                          << "99999999999999999999.9" << 255;
}

void tst_NeroviaDev::tpVersion()
{
    QFETCH(bool, operational);
    QFETCH(QString, version);
    QFETCH(QString, text);
    QFETCH(int, number);
    CNeroviaDev dev(QStringLiteral("n"), QStringLiteral("id"), operational);
    // A null version stands for a device that did not report one; storing it would test an empty
    // text instead of the default.
    if (!version.isNull())
        dev.setProperty(QStringLiteral("_TPVERSION"), version);
    QCOMPARE(dev.tpVersion(), text);
    QCOMPARE(int(dev.tpVersionNumber()), number);
}

// What unlocks an operational device is a completed INFO reply, and not the presence of the
// properties such a reply brings.
void tst_NeroviaDev::passwordProtection()
{
    CNeroviaDev dev(QStringLiteral("n"), QStringLiteral("id"), true);
    QVERIFY(dev.isPasswordProtected());
    dev.setProperty(QStringLiteral("_BUILD"), QStringLiteral("1"));
    QVERIFY2(dev.isPasswordProtected(), "a build from elsewhere does not complete the INFO");
    QVERIFY2(dev.parseInfo(QStringLiteral("_PRL:x")), "parsing alone does not complete it");
    QVERIFY(dev.isPasswordProtected());

    CNeroviaDev noBuild(QStringLiteral("n"), QStringLiteral("id"), true);
    QVERIFY(noBuild.parseInfo(QStringLiteral("_PRL:x")));
    QVERIFY2(noBuild.isPasswordProtected(), "an operational device without _BUILD is locked");

    const CNeroviaDev loader(QStringLiteral("n"), QStringLiteral("id"), false);
    QVERIFY(!loader.isPasswordProtected());
}

// A device counts as holding its factory configuration while CONF_DATE is absent or empty. An
// empty date must not be mistaken for a saved configuration.
void tst_NeroviaDev::factoryConfig()
{
    CNeroviaDev dev;
    QVERIFY(dev.isFactoryConfig());
    dev.setProperty(QStringLiteral("CONF_DATE"), QString());
    QVERIFY(dev.isFactoryConfig());
    dev.setProperty(QStringLiteral("CONF_DATE"), QStringLiteral("2004-05-01"));
    QVERIFY(!dev.isFactoryConfig());
}

void tst_NeroviaDev::interfaceWaits_data()
{
    QTest::addColumn<bool>("dhcp");
    QTest::addColumn<int>("bootLoaderWait");
    QTest::addColumn<int>("startupWait");
    QTest::newRow("static") << false << 20000 << 110000;
    QTest::newRow("dhcp") << true << 90000 << 200000;
}

// setInterface() sets both waits from the interface's DHCP flag: DHCP takes the bootloader wait
// from 20000 to 90000 and the startup wait from 110000 to 200000.
void tst_NeroviaDev::interfaceWaits()
{
    QFETCH(bool, dhcp);
    QFETCH(int, bootLoaderWait);
    QFETCH(int, startupWait);
    CIpInterface intf(3);
    intf.setDhcp(dhcp);
    CNeroviaDev dev;
    dev.setInterface(intf);
    QCOMPARE(dev.interface().index(), 3);
    QCOMPARE(dev.bootLoaderWaitTime(), bootLoaderWait);
    QCOMPARE(dev.startupWaitTime(), startupWait);

    // Back to a static interface resets the waits.
    dev.setInterface(CIpInterface(4));
    // In the DHCP row this shows that the waits are set anew and not added up over successive
    // interfaces.
    QCOMPARE(dev.bootLoaderWaitTime(), 20000);
    QCOMPARE(dev.startupWaitTime(), 110000);
}

// The time is 10000 ms plus 1000 ms for each full 20480 bytes. For 8 MiB, 8388608 / 20480 is
// 409.6, so 409 full steps give 419000.
void tst_NeroviaDev::flashTime_data()
{
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("flashTime");
    QTest::newRow("empty") << qint64(0) << qint64(10000);
    QTest::newRow("just under 20 KiB") << qint64(20479) << qint64(10000);
    QTest::newRow("20 KiB") << qint64(20480) << qint64(11000);
    QTest::newRow("200 KiB") << qint64(204800) << qint64(20000);
    QTest::newRow("8 MiB") << qint64(8388608) << qint64(419000);
    // A size beyond 32 bits: cut to 32 bits it would become 0 and yield 10000 instead of
    // 209725000.
    QTest::newRow("4 GiB") << qint64(4294967296LL) << qint64(209725000);
    // A negative size counts as nothing to write and leaves the base time.
    QTest::newRow("negative") << qint64(-1) << qint64(10000);
}

void tst_NeroviaDev::flashTime()
{
    QFETCH(qint64, bytes);
    QFETCH(qint64, flashTime);
    QCOMPARE(CNeroviaDev::flashTimeMs(bytes), flashTime);
}

// The third argument means something different by error: the file the device asked for, the TFTP
// error text with which it ended the transfer, or the block size it wanted. Rows that pass none
// expect a fixed text.
void tst_NeroviaDev::bootLoaderDownloadError_data()
{
    QTest::addColumn<int>("clientError");
    QTest::addColumn<QString>("refusedFile");
    QTest::addColumn<int>("error");
    QTest::addColumn<QString>("details");
    QTest::newRow("not found") << int(CBootLoaderClient::DeviceNotFound) << QString()
                               << int(CNeroviaDev::ErrorDiscoveryTimeout)
                               << "No response from bootloader";
    QTest::newRow("socket") << int(CBootLoaderClient::SocketFailure) << QString()
                            << int(CNeroviaDev::ErrorTransfer)
                            << "Bootloader download failed: Socket error";
    QTest::newRow("timeout") << int(CBootLoaderClient::TransferTimeout) << QString()
                             << int(CNeroviaDev::ErrorTransferTimeout)
                             << "Timeout during image file transfer";
    QTest::newRow("file") << int(CBootLoaderClient::TransferFileError) << QString()
                          << int(CNeroviaDev::ErrorImageFile)
                          << "File error during image file transfer";
    QTest::newRow("system") << int(CBootLoaderClient::SystemError) << QString()
                            << int(CNeroviaDev::ErrorGeneral)
                            << "Bootloader download failed: Download failed - system error";
    QTest::newRow("no address") << int(CBootLoaderClient::NoFreeAddress) << QString()
                                << int(CNeroviaDev::ErrorNoFreeAddress)
                                << "Unable to find free TCP/IP address.";
    QTest::newRow("wrong file")
        << int(CBootLoaderClient::WrongFileRequested) << QStringLiteral("/etc/passwd")
        << int(CNeroviaDev::ErrorTransfer)
        << "The device asked for the file \"/etc/passwd\" instead of the image";
    QTest::newRow("device ended the transfer")
        << int(CBootLoaderClient::TransferAborted) << QStringLiteral("error 3: no room")
        << int(CNeroviaDev::ErrorTransfer)
        << "The device ended the image transfer (TFTP error 3: no room)";
    // TFTP numbers its blocks with 16 bits, so blocks of 512 bytes carry at most 65535 * 512 =
    // 33553920 bytes.
    QTest::newRow("image too large for the block size")
        << int(CBootLoaderClient::ImageTooLarge) << QStringLiteral("512")
        << int(CNeroviaDev::ErrorTransfer)
        << "The image is too large for the block size of 512 bytes that the device asked for "
           "(at most 65535 blocks)";
    // 42 stands for a value that the mapping does not know; it must still give a general error and
    // a text.
    QTest::newRow("other") << 42 << QString() << int(CNeroviaDev::ErrorGeneral)
                           << "Bootloader download failed: unknown";
}

void tst_NeroviaDev::bootLoaderDownloadError()
{
    QFETCH(int, clientError);
    QFETCH(QString, refusedFile);
    QFETCH(int, error);
    QFETCH(QString, details);
    const auto clientErr = CBootLoaderClient::Error(clientError);
    QString text;
    QCOMPARE(int(CNeroviaDev::bootLoaderDownloadError(clientErr, &text, refusedFile)), error);
    QCOMPARE(text, details);
    // The text is optional: with a null pointer the function returns the same error and writes
    // nothing.
    QCOMPARE(int(CNeroviaDev::bootLoaderDownloadError(clientErr, nullptr, refusedFile)), error);
}

// The slot is called directly, as a signal would call it. The removal of interface 6 must not
// touch a device on 5; that of its own leaves the device with a null interface.
void tst_NeroviaDev::interfaceRemoved()
{
    CNeroviaDev dev;
    dev.setInterface(CIpInterface(5));
    dev.slotInterfaceRemoved(CIpInterface(6));
    QCOMPARE(dev.interface().index(), 5);
    dev.slotInterfaceRemoved(CIpInterface(5));
    QVERIFY(dev.interface().isNull());
}

// Both setters return the value they replace, so a caller can restore it later; the first call
// returns an empty text.
void tst_NeroviaDev::credentials()
{
    CNeroviaDev dev;
    QCOMPARE(dev.setUserId(QStringLiteral("a")), QString());
    QCOMPARE(dev.setUserId(QStringLiteral("b")), QStringLiteral("a"));
    QCOMPARE(dev.setPassword(QStringLiteral("p1")), QString());
    QCOMPARE(dev.setPassword(QStringLiteral("p2")), QStringLiteral("p1"));
    QCOMPARE(dev.userId(), QStringLiteral("b"));
    QCOMPARE(dev.password(), QStringLiteral("p2"));
}

void tst_NeroviaDev::mdapVersionKeepsEightBits()
{
    CNeroviaDev dev;
    // 12 is also the default, so 11 is set first. Otherwise the check after the next call could
    // not tell a stored 12 from a call that did nothing.
    dev.setMdapVersion(11);
    QCOMPARE(dev.mdapVersion(), 11);
    // 268 modulo 256 is 12: the higher bits are dropped and the value is not rejected.
    dev.setMdapVersion(256 + 12);
    QCOMPARE(dev.mdapVersion(), 12);
}

// Each of the seven low bits stands for one reason key. 0x24 is 0x20 + 0x04 and so gives two keys;
// 0x80 lies above the known bits and gives none.
void tst_NeroviaDev::bootLoaderProperties_data()
{
    QTest::addColumn<int>("flags");
    QTest::addColumn<QStringList>("reasons");
    QTest::newRow("none") << 0x00 << QStringList {};
    QTest::newRow("cli") << 0x01 << QStringList {"_BOOTL_REQUEST_CLI"};
    QTest::newRow("button") << 0x40 << QStringList {"_BOOTL_REQUEST_BUTTON"};
    QTest::newRow("no software and startup failed")
        << 0x24 << QStringList {"_BOOTL_NO_OPER_SOFTWARE", "_BOOTL_OPER_STARTUP_FAILED"};
    QTest::newRow("all") << 0x7F
                         << QStringList {"_BOOTL_REQUEST_CLI", "_BOOTL_REQUEST_BUTTON",
                                "_BOOTL_INVALID_DOWNLOAD", "_BOOTL_NO_OPER_SOFTWARE",
                                "_BOOTL_FLASHING_FAILED", "_BOOTL_INVALID_RIP",
                                "_BOOTL_OPER_STARTUP_FAILED"};
    QTest::newRow("unknown high bit") << 0x80 << QStringList {};
}

void tst_NeroviaDev::bootLoaderProperties()
{
    QFETCH(int, flags);
    QFETCH(QStringList, reasons);
    BootLoaderRequestFields bootRequest;
    bootRequest.flagsByte = quint8(flags);
    // The request is built in memory and then read like a received one, so the test runs the
    // datagram and record classes on the way to the device.
    const CBootpDatagram request(bootLoaderRequest(bootRequest));
    const CBootLoaderDevice record(request, CIpInterface(2));
    QCOMPARE(record.id(), QStringLiteral("CP0712AB1234"));

    // Created as operational on purpose: access starts out denied, and the check after the call
    // shows that the bootloader's properties grant it.
    CNeroviaDev dev(QStringLiteral("Nerovia"), record.id(), true);
    // A reason key of a clear bit keeps what it held.
    dev.setProperty(QStringLiteral("_BOOTL_INVALID_RIP"), QStringLiteral("old"));
    QVERIFY(!dev.isAccessGranted());
    dev.setBootLoaderProperties(record);
    QVERIFY(dev.isAccessGranted());
    QCOMPARE(dev.boardName(), QStringLiteral("VTL2400W"));
    // Compared with the record's own getter, so this checks that the value is handed over and not
    // how the datagram is decoded.
    QCOMPARE(dev.build(false), record.build());
    QCOMPARE(dev.property(QStringLiteral("_MACADDR")), record.macAddress().toString());
    QCOMPARE(dev.property(QStringLiteral("_VERSION_SEA")), record.seaVersionText());
    QCOMPARE(dev.property(QStringLiteral("_VERSION_BOOTLOADER")), QStringLiteral("2.2.3"));
    // The raw flags are stored in decimal: 0x7F becomes "127". The unknown bit is kept here too,
    // as "128", although it sets no reason key.
    QCOMPARE(dev.property(QStringLiteral("_BOOTL_FLAGS")), QString::number(flags));
    // _BOOTL_INVALID_RIP is left out because it was given a value beforehand; with its bit clear
    // it reads "old" and not empty, and is compared on its own below.
    const QStringList all {"_BOOTL_REQUEST_CLI", "_BOOTL_REQUEST_BUTTON", "_BOOTL_INVALID_DOWNLOAD",
        "_BOOTL_NO_OPER_SOFTWARE", "_BOOTL_FLASHING_FAILED", "_BOOTL_OPER_STARTUP_FAILED"};
    for (const QString &key : all)
        QCOMPARE(dev.property(key), reasons.contains(key) ? QStringLiteral("1") : QString());
    QCOMPARE(dev.property(QStringLiteral("_BOOTL_INVALID_RIP")),
        reasons.contains(QStringLiteral("_BOOTL_INVALID_RIP")) ? QStringLiteral("1")
                                                               : QStringLiteral("old"));
}

// With no action running there is nothing to end, so neither call may report a failure or a change
// of state. A listener would otherwise take it for the end of an action that was not begun.
void tst_NeroviaDev::idleDeviceIgnoresAbortAndDied()
{
    CNeroviaDev dev(QStringLiteral("n"), QStringLiteral("id"), true);
    QSignalSpy failed(&dev, &CNeroviaDev::actionFailed);
    QSignalSpy state(&dev, &CNeroviaDev::stateChanged);
    dev.abort();
    dev.died();
    QCOMPARE(failed.count(), 0);
    QCOMPARE(state.count(), 0);
}

void tst_NeroviaDev::upgradeWithoutReadableImageIsRefused_data()
{
    QTest::addColumn<QString>("image");
    QTest::newRow("no name") << QString();
    QTest::newRow("missing file") << QStringLiteral("/nonexistent/image.bin");
    // An existing path that cannot be read as a file: a check for mere existence would let it
    // through.
    QTest::newRow("a folder") << QDir::tempPath();
}

// A device sent into its bootloader without an image to give it would stay there: the upgrade
// is refused before anything reaches the device.
void tst_NeroviaDev::upgradeWithoutReadableImageIsRefused()
{
    QFETCH(QString, image);
    CNeroviaDev device(QStringLiteral("Router"), QStringLiteral("CP0001"), true);
    QSignalSpy states(&device, &CNeroviaDev::stateChanged);
    QSignalSpy failed(&device, &CNeroviaDev::actionFailed);
    // The refusal is told by the return value alone. No actionFailed follows, so a caller that
    // just waits for signals would wait in vain.
    QVERIFY(!device.upgrade(image));
    QCOMPARE(device.state(), CNeroviaDev::StateIdle);
    QCOMPARE(device.action(), CNeroviaDev::ActionNone);
    QCOMPARE(states.count(), 0);
    QCOMPARE(failed.count(), 0);
}

// Supplies main() with a QCoreApplication and no GUI. The moc file is included after it because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(tst_NeroviaDev)
#include "tst_neroviadev.moc"
