#include "hostprobe.h"

#include <QList>
#include <QtEndian>

QList<CHostProbe::UdpSocket> CHostProbe::parseProcNetUdp(const QByteArray &text, quint16 port)
{
    // "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid
    //  timeout inode ..." with addresses as 8 hex digits (host byte order) and a hex port.
    QList<UdpSocket> sockets;
    const QList<QByteArray> lines = text.split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() < 10)
            continue;
        const QList<QByteArray> local = fields.at(1).split(':');
        if (local.size() != 2 || local.at(0).size() != 8 || local.at(1).size() != 4)
            continue;
        bool okAddress = false;
        bool okPort = false;
        bool okUid = false;
        bool okInode = false;
        const quint32 raw = local.at(0).toUInt(&okAddress, 16);
        const uint p = local.at(1).toUInt(&okPort, 16);
        const uint uid = fields.at(7).toUInt(&okUid, 10);
        const quint64 inode = fields.at(9).toULongLong(&okInode, 10);
        if (!okAddress || !okPort || !okUid || !okInode || p != port)
            continue;
        // The kernel prints the network-order word as a number of this machine.
        const quint32 address = qFromBigEndian(raw);
        UdpSocket s;
        s.address = QHostAddress(address);
        s.port = quint16(p);
        s.uid = uid;
        s.inode = inode;
        sockets.append(s);
    }
    return sockets;
}

quint64 CHostProbe::socketInode(const QByteArray &linkText)
{
    if (!linkText.startsWith("socket:[") || !linkText.endsWith(']'))
        return 0;
    bool ok = false;
    const quint64 inode = linkText.mid(8, linkText.size() - 9).toULongLong(&ok, 10);
    return ok ? inode : 0;
}
