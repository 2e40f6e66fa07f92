#ifndef TFTPUDPLINK_P_H
#define TFTPUDPLINK_P_H

#include <QHostAddress>
#include <QSocketNotifier>

#include <array>

class CTftpUdpLinkPrivate
{
public:
    QHostAddress address;
    int fd = -1;
    quint16 port = 0;
    QSocketNotifier *notifier = nullptr; // child of the link while bound
    int errorNumber = 0;
    // The socket came from the socket helper: bound to 0.0.0.0 on the address's interface.
    bool wildcard = false;
    // One transfer reads one datagram at a time; a fixed buffer spares an allocation each.
    std::array<char, 8192> buffer = {};
};

#endif // TFTPUDPLINK_P_H
