#ifndef ICMPENGINE_P_H
#define ICMPENGINE_P_H

#include <QByteArray>
#include <QtGlobal>

// The operating system's ICMP echo behind CIcmp. Addresses are IPv4 values in host order.
namespace IcmpEngine {

enum Kind { None = 0, Datagram = 1, Raw = 2 };
enum Outcome { Pending, Reply, Failure };

/// A non-blocking socket that sends echo requests with the given time-to-live: an ICMP
/// datagram socket where the system admits the process, else a raw one; -1 on failure.
int open(int ttl, Kind *kind);
void close(int fd);
bool sendEcho(
    int fd, Kind kind, quint32 target, quint16 id, quint16 sequence, const QByteArray &payload);
/// Reads what is queued: Pending when nothing belonging to this echo arrived, Reply with
/// the answering address and the reply's data, Failure on a socket error.
Outcome receiveEcho(
    int fd, Kind kind, quint16 id, quint16 sequence, quint32 *from, QByteArray *data);

} // namespace IcmpEngine

#endif // ICMPENGINE_P_H
