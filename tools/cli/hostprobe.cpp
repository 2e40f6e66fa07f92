/*
 * Passes both parsing questions straight on to CUdpPortUsers, which does the work.
 */
#include "hostprobe.h"

#include <QList>

QList<CHostProbe::UdpSocket> CHostProbe::parseProcNetUdp(const QByteArray &text, quint16 port)
{
    return CUdpPortUsers::parseProcNetUdp(text, port);
}

quint64 CHostProbe::socketInode(const QByteArray &linkText)
{
    return CUdpPortUsers::socketInode(linkText);
}
