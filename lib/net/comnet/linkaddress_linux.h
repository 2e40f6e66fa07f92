#ifndef LINKADDRESS_LINUX_H
#define LINKADDRESS_LINUX_H

// A temporary IPv4 address for a port that has none, in plain C++: the socket helper gives it
// for programs without CAP_NET_ADMIN, a program with the capability gives it itself, by the
// same rules:
//
// - only an Ethernet port of this network namespace that is up, has a carrier and holds no
//   IPv4 address at that moment, and that belongs to no bridge, bond or team (the host side of
//   a container's or a virtual machine's link, say: addresses there are the bridge's);
// - the address is chosen here, never by the caller: X.Y.Z.1/24 of the first candidate network
//   that no route (other than a default route) and no address of another interface overlaps;
// - it has link scope (never the source of traffic to other networks) and a lifetime of
//   LifetimeSeconds that the holder renews every RefreshSeconds, so that even a holder that
//   is killed leaves nothing behind for long; its only route is the kernel's prefix route on
//   that port, which goes with it;
// - release() removes exactly that address, and nothing else.
//
// The candidate networks, in this order: 10.213.0.0/24 to 10.213.15.0/24, 172.16.213.0/24 to
// 172.16.220.0/24, 192.168.213.0/24 to 192.168.220.0/24. They are private (RFC 1918), so a clash
// can only be local, and one of them is free even where a VPN routes all of 10.0.0.0/8 or a
// company network all of 172.16.0.0/12. They keep away from the networks that home routers,
// modems and the programs of a desktop choose by default (192.168.0-2.0/24, 192.168.100.0/24,
// 192.168.178.0/24, 10.0.0-1.0/24 and the USB link's 10.0.0.0/24, NetworkManager's shared
// 10.42.0.0/24, libvirt's 192.168.122.0/24, VirtualBox's 192.168.56.0/24, Docker's
// 172.17-31.0.0/16, Kubernetes' 10.96.0.0/12 and 10.244.0.0/16, Podman's 10.88.0.0/16).

#include <cstdint>
#include <string>
#include <vector>

namespace LinkAddress {

constexpr int PrefixLength = 24;
constexpr int LifetimeSeconds = 10;
constexpr int RefreshSeconds = 3;

struct Lease
{
    int ifindex = 0;
    /// Host order.
    uint32_t address = 0;
    std::string port;
};

enum Verdict {
    Leased = 0,
    NoSuchPort,
    NotEthernet,
    BridgePort,
    PortDown,
    NoCarrier,
    HasAddress,
    AlreadyLeased,
    NoFreeNetwork,
    SystemError
};

/// Checks the port and gives it the address (needs CAP_NET_ADMIN in effect); on SystemError
/// *error holds errno.
Verdict acquire(const char *port, Lease *lease, int *error);
/// Renews the lifetime; false, creating nothing, when the address is gone.
bool refresh(const Lease &lease, int *error);
/// Removes the address; true also when it was gone already.
bool release(const Lease &lease, int *error);
bool isPresent(const Lease &lease);

/// A netlink socket that hears address and link changes (no privilege needed); -1 on failure.
int openMonitor();
/// Reads what the monitor queued: true when the lease's address or its port is gone.
bool readMonitor(int fd, const Lease &lease);

/// The indexes of the links that belong to a bridge, bond or team; false when the kernel could
/// not be asked.
bool portsInBridges(std::vector<int> *ifindexes);

const char *verdictText(Verdict verdict);
/// The errno a refusal is answered with.
int verdictError(Verdict verdict);
std::string toText(uint32_t address);

} // namespace LinkAddress

#endif // LINKADDRESS_LINUX_H
