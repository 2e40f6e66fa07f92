#ifndef ICMP_H
#define ICMP_H

#include "ipaddress.h"

#include "object.h"

#include <memory>

class CIcmpPrivate;

/// One ICMP echo probe at a time: is an address in use on the directly attached network?
///
/// The request carries 32 bytes of 'E' with a time-to-live of 1, so only hosts on the local
/// link can answer. ping() only starts the probe (10 ms later, once the caller's code has
/// finished); exactly one of echoReply() (answered: the address is in use) or timeout() (no
/// valid answer in time, or the probe could not be sent) follows. The wait does not block
/// the event loop. busy is cleared before the signal, so a slot may ping() again at once.
///
///     CIcmp icmp;
///     connect(&icmp, &CIcmp::echoReply, ...);
///     connect(&icmp, &CIcmp::timeout, ...);
///     icmp.ping(CIpAddress("10.0.0.7/24"), 50);
///
/// It uses an ICMP datagram socket where net.ipv4.ping_group_range admits the process, else
/// a raw socket (CAP_NET_RAW). A process that may open neither asks the socket helper to
/// send the echo on the interface of the target's network and to tell whether it was answered
/// (CSocketHelper): the raw socket stays with the helper.
class CIcmp : public CObject
{
    Q_OBJECT

public:
    enum SocketKind { NoSocket = 0, DatagramSocket = 1, RawSocket = 2, HelperProbe = 3 };
    Q_ENUM(SocketKind)

    explicit CIcmp(QObject *parent = nullptr, const char *name = nullptr);
    ~CIcmp() override;

    /// False, doing nothing, while a probe is pending.
    bool ping(const CIpAddress &target, int timeoutMs);
    bool isBusy() const;
    /// The address that answered the last probe, else the target of the last probe.
    CIpAddress replyAddress() const;
    CIpAddress target() const;
    /// Milliseconds from request to answer of the last reply.
    int roundTripTime() const;
    /// What the last probe was sent through.
    SocketKind socketKind() const;

Q_SIGNALS:
    void echoReply();
    void timeout();

private:
    friend class CIcmpPrivate;
    Q_DISABLE_COPY(CIcmp)
    std::unique_ptr<CIcmpPrivate> const d;
};

#endif // ICMP_H
