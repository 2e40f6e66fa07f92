#ifndef UDPSOCKETENGINE_P_H
#define UDPSOCKETENGINE_P_H

#include <QtGlobal>

// The operating system's datagram sockets behind CUdpSocket. Addresses are IPv4 values in
// host order; failures return false or -1 and leave the system's error code in errno.
namespace UdpEngine {

enum Option { Broadcast, ReuseAddress, MulticastLoop };

int create();
void close(int fd);
bool setOption(int fd, Option option, bool enable);
/// Ties the socket to one interface: it hears only datagrams arriving there.
bool bindToDevice(int fd, int ifindex);
bool bind(int fd, quint32 address, quint16 port);
/// Puts the socket given in place of fd (same number, close-on-exec) and closes given.
int adopt(int given, int fd);
quint16 localPort(int fd);
quint32 localAddress(int fd);
/// source and ifindex (if not 0) fix the datagram's source address and outgoing interface.
long sendTo(
    int fd, const char *data, uint len, quint32 to, quint16 port, quint32 source, int ifindex);
long receiveFrom(int fd, char *buffer, uint size, quint32 *from, quint16 *port);
/// Multicast out of the interface (local, ifindex) and membership of group there.
bool setMulticastInterface(int fd, quint32 local, int ifindex);
bool joinGroup(int fd, quint32 group, quint32 local, int ifindex);
/// The index of an interface of the calling thread's namespace holding address, 0 if none.
int interfaceHolding(quint32 address);

bool isAddressInUse(int error);
bool isNotPermitted(int error);
bool isWouldBlock(int error);
/// What the system reports on a datagram socket after sending to an unreachable peer.
bool isNetworkFailure(int error);

} // namespace UdpEngine

#endif // UDPSOCKETENGINE_P_H
