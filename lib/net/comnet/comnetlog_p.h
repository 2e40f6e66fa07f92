#ifndef COMNETLOG_P_H
#define COMNETLOG_P_H

// The logging categories of the host network layer; the README lists every
// category under "Debugging".

#include <QLoggingCategory>

// nerovia.net.monitor: interface and address changes
Q_DECLARE_LOGGING_CATEGORY(lcIpMonitor)
// nerovia.net.udpserver: UDP servers: which interfaces they serve
Q_DECLARE_LOGGING_CATEGORY(lcUdpServer)
// nerovia.net.icmp: ICMP echo probes
Q_DECLARE_LOGGING_CATEGORY(lcIcmp)
// nerovia.net.udp: UDP sockets: opening, options, errors
Q_DECLARE_LOGGING_CATEGORY(lcUdp)

// nerovia.net.addresslease: temporary addresses of ports without one
Q_DECLARE_LOGGING_CATEGORY(lcAddressLease)
// nerovia.net.addressclaim: addresses given to bootloaders, claimed for this user's processes
Q_DECLARE_LOGGING_CATEGORY(lcAddressClaim)

// nerovia.net.sockethelper: sockets asked of the socket helper
Q_DECLARE_LOGGING_CATEGORY(lcSocketHelper)

#endif // COMNETLOG_P_H
