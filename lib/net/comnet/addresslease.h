#ifndef ADDRESSLEASE_H
#define ADDRESSLEASE_H

#include "ipaddress.h"

#include "object.h"

#include <memory>

class CAddressLeasePrivate;

/// A temporary IPv4 address for a host port that has none (a device on a cable straight into
/// the computer, no DHCP server on that link), for as long as this object holds it.
///
///     CAddressLease lease;
///     if (!lease.acquire(QStringLiteral("eth0")))
///         return fail(lease.errorString());
///     connect(&lease, &CAddressLease::lost, ...); // NetworkManager or somebody took it away
///     // lease.address() is, say, 10.213.0.1/24 on eth0; the servers and the probe use it as
///     // any other address of the computer
///     lease.release(); // or destroy the object: the address is gone again
///
/// The address, the port's checks and the route are chosen by the rules of
/// linkaddress_linux.h: only a port of this network namespace that is up, has a carrier and no
/// IPv4 address, and that belongs to no bridge or bond; the address is never the caller's
/// choice. A process with CAP_NET_ADMIN (root)
/// gives it itself; any other asks the socket helper, which holds it while this process keeps
/// its end of the socket pair and removes it when the process ends in any way, SIGKILL
/// included. A process that gives it itself and is killed with SIGKILL leaves it for at most
/// its lifetime (LinkAddress::LifetimeSeconds, renewed while held). acquire() blocks for the
/// few milliseconds this takes.
///
/// When somebody else removes the address while it is held (NetworkManager re-configuring the
/// port, a user), lost() is emitted once and the lease is over: whatever runs over that port
/// ends with its own error. Nothing is put back.
///
/// The parts of a program that work over one port (the device finder while it searches, a
/// device found there, an upgrade session while it runs) share one lease of it: share().
class CAddressLease : public CObject
{
    Q_OBJECT

public:
    enum Error {
        NoError = 0,
        NoSuchPort,
        NotEthernet,
        PortInBridge,
        PortDown,
        NoCarrier,
        PortHasAddress,
        PortBusy,
        NoFreeNetwork,
        NotAllowed,
        SystemError
    };
    Q_ENUM(Error)

    /// Who gives and holds the address.
    enum Holder { NoHolder = 0, ThisProcess = 1, SocketHelper = 2 };
    Q_ENUM(Holder)

    explicit CAddressLease(QObject *parent = nullptr);
    ~CAddressLease() override;

    /// The lease of this process on port, shared by every part of the program that works
    /// over that port: the first call acquires it, later calls get the same lease while it is
    /// held, and the address goes when the last holder lets go of it. A refused lease
    /// (isHeld() false, with its error()) is nobody's share; a lost one is given to nobody
    /// again. The interface monitors hear of a new address at once, not at their next poll.
    static std::shared_ptr<CAddressLease> share(const QString &port);
    /// The lease this process holds on port, shared; null when it holds none.
    static std::shared_ptr<CAddressLease> shared(const QString &port);

    /// Gives the port (an interface name) a temporary address; false with error() when it
    /// was refused, in which case nothing was changed.
    bool acquire(const QString &port);
    /// Removes the address (and nothing else); waits until it is gone.
    void release();

    bool isHeld() const;
    QString port() const;
    /// X.Y.Z.1 with its prefix length 24; the null address when none is held.
    CIpAddress address() const;
    Holder holder() const;
    Error error() const;
    /// What went wrong, in words for the user, with what to do where there is something.
    QString errorString() const;

Q_SIGNALS:
    /// The address was removed by somebody else, or its holder ended.
    void lost(const QString &reason);

private:
    friend class CAddressLeasePrivate;
    Q_DISABLE_COPY(CAddressLease)
    std::unique_ptr<CAddressLeasePrivate> const d;
};

#endif // ADDRESSLEASE_H
