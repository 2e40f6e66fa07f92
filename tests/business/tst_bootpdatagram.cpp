/*
 * Checks, largely byte by byte, how a 300-byte BOOTP datagram is read, judged, changed and written
 * back, and how the server builds and addresses a reply. Requests come from bootLoaderRequest,
 * which fills a packet from a BootLoaderRequestFields record, so a test sets the few fields it
 * cares about. Two judgements are kept apart: isValid looks at size and header,
 * isBootLoaderRequest at the contents of option 43. Literal offsets follow the wire layout: sname
 * at 44, file at 108 and the 64-byte vendor area at 236.
 */
#include "bootpdatagram.h"
#include "bootpserver.h"
#include "bootptestdata.h"

#include <QDataStream>
#include <QTest>

class tst_BootpDatagram : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void newDatagramIsAnEmptyReply();
    void parsesBootLoaderRequest();
    // Qt Test pairs a slot ending in _data with the slot of the same name and runs the latter once
    // per row, so the two have to be renamed together.
    void recognition_data();
    void recognition();
    void writeRoundTrip();
    void textFieldsAreCut_data();
    void textFieldsAreCut();
    void setChaddrLimits();
    void addOptionLimits();
    void findOptionWalksEveryTag();
    void copiesAreDeep();
    void garbageNeverCrashes();
    void flagNames();
    void replyDestination_data();
    void replyDestination();
    void replyFields();
};

// The defaults are op 2 (reply), htype 1 (Ethernet) and hlen 6, so a fresh datagram counts as
// valid although nothing was read into it.
void tst_BootpDatagram::newDatagramIsAnEmptyReply()
{
    const CBootpDatagram d;
    QVERIFY(d.isValid());
    QCOMPARE(d.op(), quint8(2));
    QCOMPARE(d.htype(), quint8(1));
    QCOMPARE(d.hlen(), quint8(6));
    QCOMPARE(d.xid(), quint32(0));
    QCOMPARE(d.yiaddr().ip4Addr(), quint32(0));
    const QByteArray bytes = d.toByteArray();
    QCOMPARE(bytes.size(), 300);
    QCOMPARE(bytes.left(4), QByteArray::fromHex("02010600"));
    QCOMPARE(bytes.mid(4).count('\0'), 296);
}

void tst_BootpDatagram::parsesBootLoaderRequest()
{
    BootLoaderRequestFields bootRequest;
    bootRequest.flags = 0x8000;
    bootRequest.ciaddr = 0xc0a80105;
    // The blanks around the id must survive: deviceId returns the text untrimmed.
    bootRequest.deviceId = "  CP0712AB1234 ";
    const QByteArray bytes = bootLoaderRequest(bootRequest);
    QDataStream stream(bytes);
    const CBootpDatagram d(stream, int(bytes.size()));
    QVERIFY(d.isValid());
    QCOMPARE(d.op(), quint8(1));
    QCOMPARE(d.xid(), quint32(0x12345678));
    QVERIFY(d.isBroadcast());
    QCOMPARE(d.ciaddr().toString(), QStringLiteral("192.168.1.5"));
    QCOMPARE(QByteArray(d.chaddr(), 6), QByteArray::fromHex("0012a3b4c5d6"));
    QCOMPARE(d.file(), QStringLiteral("VTL2400W"));
    const CBootpVendorArea &v = d.vendor();
    QVERIFY2(d.isBootLoaderRequest(), "a well-formed bootloader request must be recognised");
    QCOMPARE(v.subRecordCount(), 8);
    QCOMPARE(v.identifier(), QByteArray("NV"));
    QCOMPARE(v.vendorWord(), quint16(0xabcd));
    QCOMPARE(v.bootLoaderVersionText(), QStringLiteral("2.2.3"));
    QCOMPARE(v.flags(), quint8(0x04));
    QCOMPARE(v.deviceId(), QStringLiteral("  CP0712AB1234 "));
    QCOMPARE(v.seaVersion(), quint16(0x0107));
    QCOMPARE(v.seaVersionText(), QStringLiteral("0x107"));
    QCOMPARE(v.vendorBytes()[11], uchar(0x0c));
    QCOMPARE(v.buildText(), QStringLiteral("5.2.0.8.1"));
    QCOMPARE(v.marker(), quint8(255));
    QCOMPARE(v.optionData(43).left(2), QByteArray("NV"));
}

// Lists deviations from the well-formed request with the two verdicts expected. A wrong size or
// header makes the datagram invalid; an oddity in the vendor area leaves it valid and either costs
// recognition or is tolerated.
void tst_BootpDatagram::recognition_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("bootLoader");

    BootLoaderRequestFields s;
    QTest::newRow("well-formed") << bootLoaderRequest(s) << true << true;
    // Resetting the record before a row brings back the defaults, so no change leaks from one row
    // into the next.
    s = {};
    s.terminate = false;
    QTest::newRow("option ends without sub-tag 255") << bootLoaderRequest(s) << true << true;
    s = {};
    s.totalSize = 299;
    QTest::newRow("299 bytes") << bootLoaderRequest(s) << false << false;
    s = {};
    s.totalSize = 301;
    QTest::newRow("301 bytes") << bootLoaderRequest(s) << false << false;
    s = {};
    s.op = 3;
    QTest::newRow("op 3") << bootLoaderRequest(s) << false << false;
    s = {};
    // A datagram with op 2 passes both checks, so neither of them tells a request from a reply.
    s.op = 2;
    QTest::newRow("op 2 is not tested") << bootLoaderRequest(s) << true << true;
    s = {};
    s.htype = 6;
    QTest::newRow("htype 6") << bootLoaderRequest(s) << false << false;
    s = {};
    s.hlen = 16;
    QTest::newRow("hlen 16") << bootLoaderRequest(s) << false << false;
    s = {};
    s.dropSubTag = 10;
    QTest::newRow("seven sub-records") << bootLoaderRequest(s) << true << false;
    s = {};
    s.dropSubTag = 11;
    s.extraSubTag = 13;
    QTest::newRow("sub-tag 13") << bootLoaderRequest(s) << true << false;
    s = {};
    // As in the row before, one sub-tag is dropped and one added, which keeps the count at eight.
    // Here the request is accepted: the repeated 7 is counted and the missing 10 does not matter.
    s.extraSubTag = 7;
    s.dropSubTag = 10;
    s.terminate = false;
    QTest::newRow("sub-tag 7 twice: eight records, 10 missing")
        << bootLoaderRequest(s) << true << true;
    s = {};
    s.marker = 254;
    QTest::newRow("marker 254") << bootLoaderRequest(s) << true << false;
    s = {};
    s.identifier = "NX";
    QTest::newRow("identifier NX") << bootLoaderRequest(s) << true << false;
    s = {};
    s.identifier = "nv";
    QTest::newRow("identifier nv") << bootLoaderRequest(s) << true << false;
    s = {};
    s.bootLoaderMajor = 0;
    QTest::newRow("bootloader version 0.x.x") << bootLoaderRequest(s) << true << false;
    s = {};
    s.flagsByte = 0;
    QTest::newRow("no bootloader flags") << bootLoaderRequest(s) << true << false;

    QByteArray noVendor = bootLoaderRequest();
    noVendor.replace(236, 64, QByteArray(64, '\0'));
    QTest::newRow("empty vendor area") << noVendor << true << false;
    QByteArray otherOptions = bootLoaderRequest();
    // This area has the cookie, tag 1 with four mask bytes and the end tag 255, so the lack of
    // option 43 is what decides.
    otherOptions.replace(
        236, 64, QByteArray::fromHex("638253630104ffffff00ff").leftJustified(64, '\0'));
    QTest::newRow("no option 43") << otherOptions << true << false;
    QByteArray longOption = bootLoaderRequest();
    // Byte 4 of the area is the tag 43 and byte 5 its length. A length of 200 points far past the
    // 64 bytes, yet the request is still recognised, so the walk over the sub-records has to stop
    // at the end of the area.
    longOption[236 + 5] = char(200);
    QTest::newRow("option 43 longer than the area") << longOption << true << true;
    QTest::newRow("empty") << QByteArray() << false << false;
}

void tst_BootpDatagram::recognition()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(bool, bootLoader);
    QDataStream stream(bytes);
    const CBootpDatagram d(stream, int(bytes.size()));
    QCOMPARE(d.isValid(), valid);
    // Validity is asked first, so isBootLoaderRequest is not called on a datagram that was
    // refused.
    QCOMPARE(d.isValid() && d.isBootLoaderRequest(), bootLoader);
}

// Gives the header fields distinct values, so that two swapped fields would show in the bytes,
// then reads those bytes back and expects the same 300 to come out again.
void tst_BootpDatagram::writeRoundTrip()
{
    CBootpDatagram d;
    d.setOp(1);
    d.setHops(3);
    d.setXid(0xdeadbeef);
    d.setSecs(7);
    d.setFlags(0x8000);
    d.setCiaddr(CIpAddress(QStringLiteral("10.0.0.1")));
    d.setYiaddr(CIpAddress(QStringLiteral("10.0.0.2")));
    d.setSiaddr(CIpAddress(QStringLiteral("10.0.0.3")));
    d.setGiaddr(CIpAddress(QStringLiteral("10.0.0.4")));
    QVERIFY(d.setChaddr("\x01\x02\x03\x04\x05\x06", 6));
    d.setFile(QStringLiteral("image.bin"));
    d.setSname(QStringLiteral("host"));
    d.vendor().startOptions();
    const uchar mask[4] = {255, 255, 255, 0};
    QVERIFY(d.vendor().addOption(1, mask, 4));
    QVERIFY(d.vendor().endOptions());

    const QByteArray bytes = d.toByteArray();
    QCOMPARE(bytes.size(), 300);
    // In wire order: op 1, htype 1, hlen 6, hops 3, then xid, secs and flags with the high byte
    // first.
    QCOMPARE(bytes.mid(0, 12), QByteArray::fromHex("01010603deadbeef00078000"));
    QCOMPARE(bytes.mid(12, 16), QByteArray::fromHex("0a0000010a0000020a0000030a000004"));
    QCOMPARE(bytes.mid(44, 5), QByteArray("host\0", 5));
    QCOMPARE(bytes.mid(108, 10), QByteArray("image.bin\0", 10));
    QCOMPARE(bytes.mid(236, 11), QByteArray::fromHex("638253630104ffffff00ff"));

    const CBootpDatagram back(bytes);
    QVERIFY(back.isValid());
    QCOMPARE(back.toByteArray(), bytes);
    QCOMPARE(back.giaddr().toString(), QStringLiteral("10.0.0.4"));
    QCOMPARE(back.sname(), QStringLiteral("host"));
    QCOMPARE(back.vendor().optionData(1), QByteArray::fromHex("ffffff00"));
}

// The lengths sit on both sides of the two limits. The file field has 128 bytes and sname 64, and
// one byte of each is kept for the closing zero, so at most 127 and 63 characters stay.
void tst_BootpDatagram::textFieldsAreCut_data()
{
    QTest::addColumn<int>("length");
    QTest::addColumn<int>("fileLength");
    QTest::addColumn<int>("snameLength");
    QTest::newRow("short") << 10 << 10 << 10;
    QTest::newRow("63") << 63 << 63 << 63;
    QTest::newRow("64") << 64 << 64 << 63;
    QTest::newRow("127") << 127 << 127 << 63;
    QTest::newRow("128") << 128 << 127 << 63;
    QTest::newRow("200") << 200 << 127 << 63;
}

void tst_BootpDatagram::textFieldsAreCut()
{
    QFETCH(int, length);
    QFETCH(int, fileLength);
    QFETCH(int, snameLength);
    CBootpDatagram d;
    const QString text(length, QLatin1Char('x'));
    d.setFile(text);
    d.setSname(text);
    QCOMPARE(d.file().size(), fileLength);
    QCOMPARE(d.sname().size(), snameLength);
    const QByteArray bytes = d.toByteArray();
    QCOMPARE(bytes.size(), 300);
    QCOMPARE(bytes[108 + 127], '\0');
    QCOMPARE(bytes[44 + 63], '\0');
    QCOMPARE(CBootpDatagram(bytes).file(), d.file());
}

void tst_BootpDatagram::setChaddrLimits()
{
    CBootpDatagram d;
    const char bytes[17] = "0123456789abcdef";
    QVERIFY(!d.setChaddr(bytes, 17));
    QCOMPARE(d.hlen(), quint8(6));
    QVERIFY(d.setChaddr(bytes, 16));
    QCOMPARE(d.hlen(), quint8(16));
    QCOMPARE(QByteArray(d.chaddr(), 16), QByteArray(bytes, 16));
    QVERIFY(d.setChaddr(bytes, 6));
    QCOMPARE(d.hlen(), quint8(6));
    // The shorter address has to clear the ten bytes left by the longer one; otherwise 6789abcdef
    // would go out behind it.
    QCOMPARE(QByteArray(d.chaddr(), 16), QByteArray("012345").leftJustified(16, '\0'));
}

void tst_BootpDatagram::addOptionLimits()
{
    CBootpVendorArea v;
    v.startOptions();
    QCOMPARE(v.usedLength(), 4);
    const QByteArray data(64, 'a');
    // 4 cookie bytes + 2 + 58 fill the area exactly.
    QVERIFY(!v.addOption(200, data.constData(), 59));
    // With 59 data bytes the area would need 65, so the option is refused whole: neither its tag
    // nor part of its data may stay behind.
    QCOMPARE(v.usedLength(), 4);
    QCOMPARE(v.raw().mid(4), QByteArray(60, '\0'));
    QVERIFY(v.addOption(200, data.constData(), 58));
    QCOMPARE(v.usedLength(), 64);
    // The area is full now. Even an empty option needs two bytes for tag and length, and the end
    // tag needs one.
    QVERIFY(!v.addOption(1, data.constData(), 0));
    QVERIFY(!v.endOptions());
    QCOMPARE(v.optionData(200), data.left(58));

    v.startOptions();
    QVERIFY(v.addOption(12, "abc", 3));
    QVERIFY(!v.addOption(13, data.constData(), -1));
    QVERIFY(v.endOptions());
    QCOMPARE(v.raw().left(10),
        QByteArray::fromHex("63825363"
                            "0c03616263"
                            "ff"));
}

void tst_BootpDatagram::findOptionWalksEveryTag()
{
    // Tag 0 is read as tag, length, data like any other.
    QByteArray raw = QByteArray::fromHex("63825363"
                                         "0002aaaa"
                                         "0c0141"
                                         "ff"
                                         "0104ffffff00");
    const CBootpVendorArea v(raw.leftJustified(64, '\0'));
    // The result is the offset of the tag byte: 4 for the cookie plus 4 for the first option. Were
    // tag 0 skipped as padding, 02 would be read as a tag with length 0xaa, 170, which leads out
    // of the area before option 12 is reached.
    QCOMPARE(v.findOption(12), 8);
    QCOMPARE(v.optionData(12), QByteArray("A"));
    // Tag 1 is in the bytes, but behind the end tag 255, where the search has stopped; -1 means
    // not found.
    QCOMPARE(v.findOption(1), -1);
    QCOMPARE(v.findOption(43), -1);
    QVERIFY(!v.isBootLoaderRequest());
}

void tst_BootpDatagram::copiesAreDeep()
{
    CBootpDatagram a(bootLoaderRequest());
    CBootpDatagram b = a;
    b.setXid(1);
    b.setFile(QStringLiteral("other"));
    // This wipes b's option 43. If the copies shared one vendor area, a would stop being
    // recognised as well.
    b.vendor().startOptions();
    QCOMPARE(a.xid(), quint32(0x12345678));
    QCOMPARE(a.file(), QStringLiteral("VTL2400W"));
    QVERIFY(a.isBootLoaderRequest());
    QVERIFY(!b.isBootLoaderRequest());
    a = b;
    QCOMPARE(a.xid(), quint32(1));
}

void tst_BootpDatagram::garbageNeverCrashes()
{
    // Random vendor areas: whatever comes, parsing ends and stays within the area.
    quint32 seed = 12345;
    for (int round = 0; round < 2000; ++round) {
        QByteArray bytes = bootLoaderRequest();
        for (int i = 236; i < 300; ++i) {
            // Unsigned arithmetic wraps at 32 bits, and the fixed seed makes a failing round come
            // up again in the next run. The choice and the new value use the upper bits, since the
            // low bits of such a generator repeat after few steps; about one byte in four is
            // changed.
            seed = seed * 1103515245u + 12345u;
            if ((seed >> 16) % 4 == 0)
                bytes[i] = char(seed >> 24);
        }
        const CBootpDatagram d(bytes);
        QVERIFY(d.isValid());
        // A sub-record takes at least two bytes, tag and length, so the 60 bytes after the cookie
        // have room for 30 at the most.
        QVERIFY(d.vendor().subRecordCount() <= 30);
    }
}

void tst_BootpDatagram::flagNames()
{
    // 0x41 is 0x40 and 0x01 together and gives two names. The five bits of 0x3e give five, while
    // 0x80 has no name and is passed over.
    QCOMPARE(CBootpVendorArea::flagNames(0x41),
        QStringList(
            {QStringLiteral("_BOOTL_REQUEST_CLI"), QStringLiteral("_BOOTL_REQUEST_BUTTON")}));
    QCOMPARE(CBootpVendorArea::flagNames(0x3e).size(), 5);
    QVERIFY(CBootpVendorArea::flagNames(0x80).isEmpty());
}

// The address follows an order of precedence: the broadcast flag wins, then giaddr, then ciaddr,
// and with none of them the reply is broadcast too. The port depends on giaddr alone: 67 when a
// relay is named, 68 when the client is addressed directly.
void tst_BootpDatagram::replyDestination_data()
{
    QTest::addColumn<quint32>("ciaddr");
    QTest::addColumn<quint32>("giaddr");
    QTest::addColumn<bool>("broadcast");
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("port");
    QTest::newRow("nothing known") << 0u << 0u << false << "255.255.255.255" << 68;
    QTest::newRow("ciaddr") << 0x0a000005u << 0u << false << "10.0.0.5" << 68;
    QTest::newRow("ciaddr, broadcast flag") << 0x0a000005u << 0u << true << "255.255.255.255" << 68;
    QTest::newRow("relay") << 0x0a000005u << 0x0a000001u << false << "10.0.0.1" << 67;
    QTest::newRow("relay, broadcast flag") << 0u << 0x0a000001u << true << "255.255.255.255" << 67;
}

void tst_BootpDatagram::replyDestination()
{
    QFETCH(quint32, ciaddr);
    QFETCH(quint32, giaddr);
    QFETCH(bool, broadcast);
    QFETCH(QString, address);
    QFETCH(int, port);
    BootLoaderRequestFields bootRequest;
    bootRequest.ciaddr = ciaddr;
    bootRequest.giaddr = giaddr;
    bootRequest.flags = broadcast ? 0x8000 : 0;
    const CBootpDatagram request(bootLoaderRequest(bootRequest));
    QHostAddress to;
    quint16 toPort = 0;
    CBootpServer::replyDestination(request, &to, &toPort);
    QCOMPARE(to.toString(), address);
    QCOMPARE(int(toPort), port);
}

void tst_BootpDatagram::replyFields()
{
    BootLoaderRequestFields bootRequest;
    bootRequest.xid = 0xa1b2c3d4;
    bootRequest.flags = 0x8000;
    bootRequest.file = "VT";
    // Ten address bytes are put in, but the reply is expected to carry hlen 6, the first six bytes
    // and zeros behind them.
    bootRequest.chaddr = QByteArray::fromHex("0102030405060708090a");
    const CBootpDatagram request(bootLoaderRequest(bootRequest));
    CIpInterface intf(3);
    intf.addAddress(CIpAddress(QStringLiteral("192.168.1.64/26")));
    const CBootpDatagram reply
        = CBootpServer::makeReply(request, intf, QHostAddress(QStringLiteral("192.168.1.66")),
            QString(200, QLatin1Char('f')), QStringLiteral("workstation"));
    QCOMPARE(reply.op(), quint8(2));
    QCOMPARE(reply.xid(), quint32(0xa1b2c3d4));
    QCOMPARE(reply.flags(), quint16(0x8000));
    QCOMPARE(reply.hlen(), quint8(6));
    QCOMPARE(reply.yiaddr().toString(), QStringLiteral("192.168.1.66"));
    QCOMPARE(reply.siaddr().toString(), QStringLiteral("192.168.1.64"));
    QCOMPARE(QByteArray(reply.chaddr(), 16),
        QByteArray::fromHex("010203040506").leftJustified(16, '\0'));
    QCOMPARE(reply.file(), QString(127, QLatin1Char('f')));
    QCOMPARE(reply.sname(), QStringLiteral("workstation"));
    QCOMPARE(reply.vendor().optionData(1), QByteArray::fromHex("ffffffc0"));
    // A board name shorter than six characters is padded with zero bytes.
    QCOMPARE(reply.vendor().optionData(12), QByteArray("VT\0\0\0\0", 6));
    QCOMPARE(reply.toByteArray().mid(236, 19),
        QByteArray::fromHex("63825363"
                            "0104ffffffc0"
                            "0c06565400000000"
                            "ff"));
    QVERIFY(!reply.isBootLoaderRequest());
}

QTEST_APPLESS_MAIN(tst_BootpDatagram)
#include "tst_bootpdatagram.moc"
