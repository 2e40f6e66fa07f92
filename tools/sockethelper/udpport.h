#ifndef UDPPORT_H
#define UDPPORT_H

/// "udp PORT IFNAME": a UDP socket on 0.0.0.0:PORT tied to the interface, PORT 67 or 69,
/// passed back to the program.
int serveUdp(const char *portText, const char *interfaceName);

#endif // UDPPORT_H
