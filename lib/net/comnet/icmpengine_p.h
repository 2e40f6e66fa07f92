#ifndef ICMPENGINE_P_H
#define ICMPENGINE_P_H

#include <QByteArray>
#include <QtGlobal>

// The operating system's ICMP echo behind CIcmp. Addresses are IPv4 values in host order.
namespace IcmpEngine {

enum Kind { None = 0, Datagram = 1, Raw = 2 };
enum Outcome { Pending, Reply, Failure };

/// A non-blocking socket that sends echo requests with the given time-to-live: an ICMP
/// datagram socket where the system admits the process, else a raw one; -1 on failure, with
/// errno EPERM or EACCES when the system admits neither.
int open(int ttl, Kind *kind);
void close(int fd);
bool sendEcho(int fd, quint32 target, quint16 id, quint16 sequence);
/// Reads what is queued: Pending when nothing belonging to this echo arrived, Reply with the
/// answering address and whether the reply brought the payload back whole, Failure on a
/// socket error.
Outcome receiveEcho(int fd, Kind kind, quint16 id, quint16 sequence, quint32 *from, bool *intact);
/// The interface a probe of target goes out on: the one that holds target, else the one on
/// whose network target lies (the longest prefix). Empty when there is none.
QByteArray interfaceFor(quint32 target);

} // namespace IcmpEngine

#endif // ICMPENGINE_P_H
