#include "udpportusers.h"

#include <QCoreApplication>
#include <QStringList>
#include <QtEndian>

QList<CUdpPortUsers::Socket> CUdpPortUsers::clashing(
    const QList<Socket> &sockets, int ifindex, const QHostAddress &address)
{
    QList<Socket> out;
    for (const Socket &s : sockets) {
        // A socket tied to another interface leaves this one free.
        if (ifindex > 0 && s.ifindex > 0 && s.ifindex != ifindex)
            continue;
        if (s.address.toIPv4Address() == 0 || address.toIPv4Address() == 0 || s.address == address)
            out.append(s);
    }
    return out;
}

QString CUdpPortUsers::describe(const QList<Holder> &holders, const QList<Socket> &sockets)
{
    QStringList names;
    for (const Holder &h : holders)
        names.append(QStringLiteral("%1 (pid %2)").arg(h.program).arg(h.pid));
    if (!names.isEmpty())
        return names.join(QLatin1String(", "));
    if (!sockets.isEmpty())
        return QCoreApplication::translate("CUdpPortUsers", "a program of user %1")
            .arg(sockets.first().uid);
    return QString();
}

QString CUdpPortUsers::programName(const QByteArray &comm)
{
    // A program name is whatever its owner called it (the file it runs, or PR_SET_NAME): it
    // reaches terminals, logs and message boxes, so printable text only.
    QString program;
    for (const QChar c : QString::fromLocal8Bit(comm.trimmed()).left(32))
        program += c.isPrint() ? c : QLatin1Char('?');
    return program;
}

QList<CUdpPortUsers::Socket> CUdpPortUsers::parseProcNetUdp(const QByteArray &text, quint16 port)
{
    // "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid
    //  timeout inode ..." with addresses as 8 hex digits (host byte order) and a hex port.
    QList<Socket> sockets;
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
        Socket s;
        s.address = QHostAddress(address);
        s.port = quint16(p);
        s.uid = uid;
        s.inode = inode;
        sockets.append(s);
    }
    return sockets;
}

quint64 CUdpPortUsers::socketInode(const QByteArray &linkText)
{
    if (!linkText.startsWith("socket:[") || !linkText.endsWith(']'))
        return 0;
    bool ok = false;
    const quint64 inode = linkText.mid(8, linkText.size() - 9).toULongLong(&ok, 10);
    return ok ? inode : 0;
}
