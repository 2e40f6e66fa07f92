/*
 * Fills a zeroed BOOTP request from a struct whose defaults already describe a complete
 * bootloader, so a test sets just the fields it wants to vary. The fixed header goes in at its
 * byte offsets, high byte first. The sub-records of option 43 are then gathered, wrapped in the
 * vendor options and written at offset 236, where 64 bytes are left. The total size is applied
 * last and can cut the result short.
 */
#ifndef BOOTPTESTDATA_H
#define BOOTPTESTDATA_H

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// Builds the 300 bytes a bootloader of the product family sends, with every part open to
// change so that tests can break one thing at a time.
struct BootLoaderRequestFields
{
    quint8 op = 1;
    quint8 htype = 1;
    quint8 hlen = 6;
    quint32 xid = 0x12345678;
    quint16 flags = 0;
    quint32 ciaddr = 0;
    quint32 giaddr = 0;
    QByteArray chaddr = QByteArray::fromHex("0012a3b4c5d6");
    QByteArray file = "VTL2400W";
    QByteArray identifier = "NV";
    QByteArray deviceId = "CP0712AB1234";
    quint8 bootLoaderMajor = 2;
    quint8 flagsByte = 0x04;
    quint8 marker = 255;
    int dropSubTag = -1; // leave this sub-record out
    int extraSubTag = -1; // append this sub-tag with one data byte
    bool terminate = true; // end option 43 with sub-tag 255
    int totalSize = 300;
};

inline QByteArray bootLoaderRequest(const BootLoaderRequestFields &s = BootLoaderRequestFields())
{
    QByteArray b(300, '\0');
    auto put32 = [&b](int at, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b[at + i] = char(v >> (24 - 8 * i));
    };
    b[0] = char(s.op);
    b[1] = char(s.htype);
    b[2] = char(s.hlen);
    put32(4, s.xid);
    b[10] = char(s.flags >> 8);
    b[11] = char(s.flags & 0xff);
    put32(12, s.ciaddr);
    put32(24, s.giaddr);
    b.replace(28, s.chaddr.size(), s.chaddr);
    b.replace(108, s.file.size(), s.file);

    // Each record is a tag byte followed by its value, with no length byte. With the defaults they
    // come to 55 bytes, 56 with the end tag; cookie, option header and end option bring that to
    // 63.
    QByteArray sub = s.identifier;
    const QList<QPair<int, QByteArray>> records = {
        {5, QByteArray::fromHex("abcd")},
        {6, QByteArray(1, char(s.bootLoaderMajor)) + QByteArray::fromHex("0203")},
        {7, QByteArray(1, char(s.flagsByte))},
        {8, s.deviceId.leftJustified(16, '\0', true)},
        {9, QByteArray::fromHex("0107")},
        {10, QByteArray::fromHex("0102030405060708090a0b0c")},
        {11, QByteArray::fromHex("0502000801000000")},
        {12, QByteArray(1, char(s.marker))},
    };
    for (const auto &r : records) {
        if (r.first == s.dropSubTag)
            continue;
        sub.append(char(r.first));
        sub.append(r.second);
    }
    if (s.extraSubTag >= 0) {
        sub.append(char(s.extraSubTag));
        sub.append('\x01');
    }
    if (s.terminate)
        sub.append(char(255));
    QByteArray vendor = QByteArray::fromHex("63825363");
    vendor.append(char(43));
    vendor.append(char(sub.size()));
    vendor.append(sub);
    vendor.append(char(255));
    // An extra sub-record makes 65 bytes of the 63, and left(64) then drops the closing 255.
    b.replace(236, qMin<int>(vendor.size(), 64), vendor.left(64));
    b.resize(s.totalSize);
    return b;
}

#endif // BOOTPTESTDATA_H
