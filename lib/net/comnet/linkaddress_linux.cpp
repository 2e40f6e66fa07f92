/*
 * Gives an Ethernet port a short-lived IPv4 address over rtnetlink, renews it and takes it back.
 * acquire() checks the port, picks a network that no known address or route overlaps, adds the
 * address and then looks again for a rival that acted at the same time. The resulting Lease is all
 * that the later calls need: refresh() must come before the lifetime runs out, release() ends it,
 * and readMonitor() compares the messages of the openMonitor() socket with it. Nothing is
 * remembered between calls, as the kernel's own tables are asked each time. Addresses are in host
 * order here and are converted where a message is built or parsed.
 */
#include "linkaddress_linux.h"

#include <cerrno>
#include <cstring>
#include <functional>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <net/if_arp.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

#ifndef IFA_PROTO
// The kernel headers declare IFA_PROTO as an enumerator, which #ifndef cannot see, so this
// definition also takes effect where they have it, with the same value. It must stay below the
// includes, or it would replace the name inside that enum.
#define IFA_PROTO 11
#endif

namespace LinkAddress {

namespace {

// The origin that marks our addresses (IFA_PROTO): a second request for the same port can be
// told from an address somebody else gave it.
constexpr uint8_t Origin = 0x6e;
// IFF_LOWER_UP of <linux/if.h>, which cannot be included beside <net/if.h>.
constexpr unsigned LowerUp = 1u << 16;

// A run of count consecutive /24 networks; first is the lowest, in host order.
struct Candidates
{
    uint32_t first;
    int count;
};

constexpr Candidates CandidateBlocks[] = {
    {0x0AD50000u, 16}, // 10.213.0.0/24 - 10.213.15.0/24
    {0xAC10D500u, 8}, // 172.16.213.0/24 - 172.16.220.0/24
    {0xC0A8D500u, 8}, // 192.168.213.0/24 - 192.168.220.0/24
};

struct Address
{
    int ifindex = 0;
    uint32_t local = 0;
    int prefix = 0;
    // True only when the kernel reports our origin byte. Without an IFA_PROTO attribute it stays
    // false, and the address counts as somebody else's.
    bool ours = false;
};

struct Route
{
    uint32_t destination = 0;
    int prefix = 0;
};

// Netmask in host order: 24 gives ~((1 << 8) - 1) = 0xFFFFFF00. The ends are handled apart because
// a shift by 32, or by a negative count, is undefined.
uint32_t maskOf(int prefix)
{
    return prefix <= 0 ? 0 : prefix >= 32 ? 0xFFFFFFFFu : ~((1u << (32 - prefix)) - 1);
}

bool overlaps(uint32_t network, uint32_t other, int otherPrefix)
{
    const uint32_t mask = maskOf(otherPrefix < PrefixLength ? otherPrefix : PrefixLength);
    return (network & mask) == (other & mask);
}

// Owns one rtnetlink socket. A failed socket() or bind() leaves m_fd at -1, which request()
// reports as -EBADF, so callers need no check of their own after construction.
class Netlink
{
public:
    explicit Netlink(unsigned groups = 0)
        : m_fd(::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE))
    {
        if (m_fd < 0)
            return;
        sockaddr_nl local = {};
        local.nl_family = AF_NETLINK;
        local.nl_groups = groups;
        if (::bind(m_fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0) {
            ::close(m_fd);
            m_fd = -1;
        }
    }
    ~Netlink()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    Netlink(const Netlink &) = delete;
    Netlink &operator=(const Netlink &) = delete;

    int fd() const { return m_fd; }
    // Hands the descriptor to the caller, who must close it; the destructor then finds -1 and
    // leaves it open.
    int release()
    {
        const int fd = m_fd;
        m_fd = -1;
        return fd;
    }

    // Sends the request and reads its answer: 0 or -errno; every message of a dump goes to
    // visit.
    int request(nlmsghdr *message, const std::function<void(const nlmsghdr *)> &visit = {})
    {
        if (m_fd < 0)
            return -EBADF;
        // The kernel copies this number into its answers, which lets the loop below skip messages
        // that belong to something else.
        message->nlmsg_seq = ++m_sequence;
        sockaddr_nl kernel = {};
        kernel.nl_family = AF_NETLINK;
        if (::sendto(m_fd, message, message->nlmsg_len, 0,
                reinterpret_cast<const sockaddr *>(&kernel), sizeof kernel)
            < 0)
            return -errno;
        std::vector<char> buffer(32768);
        // Only NLMSG_DONE, NLMSG_ERROR or a failed recv() ends the loop. A request therefore needs
        // NLM_F_DUMP or NLM_F_ACK; without either, a successful one would leave recv() waiting for
        // good.
        for (;;) {
            ssize_t n = ::recv(m_fd, buffer.data(), buffer.size(), 0);
            if (n < 0) {
                if (errno == EINTR)
                    continue;
                return -errno;
            }
            for (auto *h = reinterpret_cast<const nlmsghdr *>(buffer.data());
                 NLMSG_OK(h, size_t(n)); h = NLMSG_NEXT(h, n)) {
                if (h->nlmsg_seq != m_sequence)
                    continue;
                if (h->nlmsg_type == NLMSG_DONE)
                    return 0;
                if (h->nlmsg_type == NLMSG_ERROR) {
                    const auto *e = static_cast<const nlmsgerr *>(NLMSG_DATA(h));
                    // An acknowledgement is an NLMSG_ERROR with error 0, so this is also the way a
                    // successful change returns. Failures are already negative errno values.
                    return e->error;
                }
                if (visit)
                    visit(h);
            }
        }
    }

private:
    int m_fd = -1;
    uint32_t m_sequence = 0;
};

// A request with room for its attributes. They are placed by nlmsg_len and not by the attributes
// member: after the 8-byte ifaddrmsg they start inside the union, which the 12-byte rtmsg makes
// larger.
struct Message
{
    nlmsghdr header;
    union {
        ifaddrmsg address;
        rtmsg route;
    };
    char attributes[256];
};

// Appends one attribute at the aligned end of the message and moves nlmsg_len past it, so the
// header length must be set first. There is no bounds check; the caller must leave room. The five
// attributes of a new address take 8 + 8 + 8 + 20 + 8 = 52 bytes.
void addAttribute(nlmsghdr *h, unsigned short type, const void *data, size_t len)
{
    auto *a = reinterpret_cast<rtattr *>(reinterpret_cast<char *>(h) + NLMSG_ALIGN(h->nlmsg_len));
    a->rta_type = type;
    a->rta_len = (unsigned short)RTA_LENGTH(len);
    std::memcpy(RTA_DATA(a), data, len);
    h->nlmsg_len = NLMSG_ALIGN(h->nlmsg_len) + RTA_ALIGN(a->rta_len);
}

// Appends the IPv4 addresses of all interfaces. On false the list may already hold a part of them.
bool dumpAddresses(std::vector<Address> *out)
{
    Netlink nl;
    Message m = {};
    m.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
    m.header.nlmsg_type = RTM_GETADDR;
    m.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    m.address.ifa_family = AF_INET;
    return nl.request(&m.header, [out](const nlmsghdr *h) {
        if (h->nlmsg_type != RTM_NEWADDR)
            return;
        const auto *ifa = static_cast<const ifaddrmsg *>(NLMSG_DATA(h));
        if (ifa->ifa_family != AF_INET)
            return;
        Address a;
        a.ifindex = int(ifa->ifa_index);
        a.prefix = ifa->ifa_prefixlen;
        int len = int(IFA_PAYLOAD(h));
        uint32_t address = 0, local = 0;
        for (auto *r = IFA_RTA(ifa); RTA_OK(r, len); r = RTA_NEXT(r, len)) {
            if (r->rta_type == IFA_LOCAL && RTA_PAYLOAD(r) == 4)
                std::memcpy(&local, RTA_DATA(r), 4);
            else if (r->rta_type == IFA_ADDRESS && RTA_PAYLOAD(r) == 4)
                std::memcpy(&address, RTA_DATA(r), 4);
            else if (r->rta_type == IFA_PROTO && RTA_PAYLOAD(r) >= 1)
                a.ours = *static_cast<const uint8_t *>(RTA_DATA(r)) == Origin;
        }
        // On a point-to-point link IFA_ADDRESS is the peer and IFA_LOCAL our own end, so the local
        // one is preferred and the other serves only when it is absent.
        a.local = ntohl(local ? local : address);
        out->push_back(a);
    }) == 0;
}

bool dumpRoutes(std::vector<Route> *out)
{
    Netlink nl;
    Message m = {};
    m.header.nlmsg_len = NLMSG_LENGTH(sizeof(rtmsg));
    m.header.nlmsg_type = RTM_GETROUTE;
    m.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    m.route.rtm_family = AF_INET;
    return nl.request(&m.header, [out](const nlmsghdr *h) {
        if (h->nlmsg_type != RTM_NEWROUTE)
            return;
        const auto *rt = static_cast<const rtmsg *>(NLMSG_DATA(h));
        // A default route has prefix length 0 and would overlap every candidate, leaving no
        // network free on a host with a gateway.
        if (rt->rtm_family != AF_INET || rt->rtm_dst_len == 0)
            return;
        Route route;
        route.prefix = rt->rtm_dst_len;
        int len = int(RTM_PAYLOAD(h));
        for (auto *r = RTM_RTA(rt); RTA_OK(r, len); r = RTA_NEXT(r, len)) {
            if (r->rta_type == RTA_DST && RTA_PAYLOAD(r) == 4) {
                uint32_t d = 0;
                std::memcpy(&d, RTA_DATA(r), 4);
                route.destination = ntohl(d);
            }
        }
        out->push_back(route);
    }) == 0;
}

// Adds (or, with replace, renews) the address with its lifetime.
int changeAddress(const Lease &lease, int type, unsigned short flags)
{
    Netlink nl;
    Message m = {};
    m.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifaddrmsg));
    m.header.nlmsg_type = (unsigned short)type;
    m.header.nlmsg_flags = (unsigned short)(NLM_F_REQUEST | NLM_F_ACK | flags);
    m.address.ifa_family = AF_INET;
    m.address.ifa_prefixlen = PrefixLength;
    m.address.ifa_scope = RT_SCOPE_LINK;
    m.address.ifa_index = unsigned(lease.ifindex);
    const uint32_t local = htonl(lease.address);
    addAttribute(&m.header, IFA_LOCAL, &local, 4);
    addAttribute(&m.header, IFA_ADDRESS, &local, 4);
    if (type == RTM_NEWADDR) {
        const uint32_t broadcast = htonl(lease.address | ~maskOf(PrefixLength));
        addAttribute(&m.header, IFA_BROADCAST, &broadcast, 4);
        // The kernel drops the address by itself once ifa_valid seconds pass without a renewal.
        // Each RTM_NEWADDR sent here, a renewal included, starts the count again.
        ifa_cacheinfo lifetime = {};
        lifetime.ifa_prefered = LifetimeSeconds;
        lifetime.ifa_valid = LifetimeSeconds;
        addAttribute(&m.header, IFA_CACHEINFO, &lifetime, sizeof lifetime);
        addAttribute(&m.header, IFA_PROTO, &Origin, 1);
    }
    return nl.request(&m.header);
}

struct PortState
{
    int ifindex = 0;
    unsigned flags = 0;
    bool ethernet = false;
    // The bridge, bond or team the port belongs to (IFLA_MASTER); 0 for none.
    int master = 0;
};

// Expects a link message (ifinfomsg); the header of another type would be read as the wrong
// structure.
int masterOf(const nlmsghdr *h)
{
    const auto *ifi = static_cast<const ifinfomsg *>(NLMSG_DATA(h));
    int len = int(IFLA_PAYLOAD(h));
    for (auto *r = IFLA_RTA(ifi); RTA_OK(r, len); r = RTA_NEXT(r, len)) {
        if (r->rta_type == IFLA_MASTER && RTA_PAYLOAD(r) >= 4) {
            uint32_t master = 0;
            std::memcpy(&master, RTA_DATA(r), 4);
            return int(master);
        }
    }
    return 0;
}

// The link as the kernel has it now: IFF_LOWER_UP is the carrier itself (IFF_RUNNING follows
// it only once the kernel's link watch has run, up to a second later).
bool readPort(const char *name, PortState *state)
{
    state->ifindex = int(::if_nametoindex(name));
    if (state->ifindex == 0)
        return false;
    Netlink nl;
    struct
    {
        nlmsghdr header;
        ifinfomsg link;
    } m = {};
    m.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
    m.header.nlmsg_type = RTM_GETLINK;
    // The answer, then the acknowledgement that ends it.
    m.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_ACK;
    m.link.ifi_family = AF_UNSPEC;
    m.link.ifi_index = state->ifindex;
    bool found = false;
    const int rc = nl.request(&m.header, [&](const nlmsghdr *h) {
        if (h->nlmsg_type != RTM_NEWLINK)
            return;
        const auto *ifi = static_cast<const ifinfomsg *>(NLMSG_DATA(h));
        if (ifi->ifi_index != state->ifindex)
            return;
        found = true;
        state->flags = ifi->ifi_flags;
        state->ethernet = ifi->ifi_type == ARPHRD_ETHER;
        state->master = masterOf(h);
    });
    // Both are needed: the link's own message was seen, and the acknowledgement reported no error.
    // acquire() turns any failure here into NoSuchPort.
    return found && rc == 0;
}

// Another holder may have chosen at the same moment: on this port, the lowest of our
// addresses stays; on another port with our network, the one with the lower index stays.
Verdict settle(const Lease &lease, uint32_t network, bool *tryNext)
{
    *tryNext = false;
    std::vector<Address> now;
    // If the second look fails, the address that was just added is kept.
    if (!dumpAddresses(&now))
        return Leased;
    for (const Address &a : now) {
        if (a.ifindex == lease.ifindex && a.local != lease.address) {
            if (!a.ours)
                return HasAddress;
            if (a.local < lease.address)
                return AlreadyLeased;
        }
        if (a.ifindex != lease.ifindex && overlaps(network, a.local, a.prefix)
            && (!a.ours || a.ifindex < lease.ifindex)) {
            *tryNext = true;
            return NoFreeNetwork;
        }
    }
    return Leased;
}

bool isFree(
    uint32_t network, const std::vector<Address> &addresses, const std::vector<Route> &routes)
{
    for (const Address &a : addresses) {
        if (overlaps(network, a.local, a.prefix))
            return false;
    }
    for (const Route &r : routes) {
        if (overlaps(network, r.destination, r.prefix))
            return false;
    }
    return true;
}

} // namespace

// Every refusal in the order the rules name them, then the search for a free network.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
Verdict acquire(const char *port, Lease *lease, int *error)
{
    *error = 0;
    PortState state;
    if (!readPort(port, &state))
        return NoSuchPort;
    if ((state.flags & IFF_LOOPBACK) || !state.ethernet)
        return NotEthernet;
    if (state.master != 0)
        return BridgePort;
    if (!(state.flags & IFF_UP))
        return PortDown;
    if (!(state.flags & LowerUp))
        return NoCarrier;
    std::vector<Address> addresses;
    std::vector<Route> routes;
    if (!dumpAddresses(&addresses) || !dumpRoutes(&routes)) {
        *error = errno ? errno : EIO;
        return SystemError;
    }
    Verdict held = Leased;
    for (const Address &a : addresses) {
        // One of our addresses decides the answer wherever it stands in the list: AlreadyLeased
        // replaces HasAddress, but HasAddress does not replace AlreadyLeased.
        if (a.ifindex == state.ifindex)
            held = a.ours ? AlreadyLeased : (held == Leased ? HasAddress : held);
    }
    if (held != Leased)
        return held;

    for (const Candidates &block : CandidateBlocks) {
        for (int i = 0; i < block.count; ++i) {
            const uint32_t network = block.first + (uint32_t(i) << 8);
            if (!isFree(network, addresses, routes))
                continue;
            Lease candidate;
            candidate.ifindex = state.ifindex;
            candidate.address = network | 1;
            candidate.port = port;
            // NLM_F_EXCL makes the kernel refuse an address the port already has. The port had
            // none in the dump above, so -EEXIST means that another holder added the same one
            // since then.
            const int rc = changeAddress(candidate, RTM_NEWADDR, NLM_F_CREATE | NLM_F_EXCL);
            if (rc == -EEXIST)
                return AlreadyLeased;
            if (rc < 0) {
                *error = -rc;
                return SystemError;
            }
            bool tryNext = false;
            const Verdict settled = settle(candidate, network, &tryNext);
            if (settled == Leased) {
                *lease = candidate;
                return Leased;
            }
            // The address must go before another network is tried or the refusal is returned.
            // Should the removal fail, the lifetime still ends it.
            int ignored = 0;
            release(candidate, &ignored);
            // Only a clash with another port is worth another network; a rival on this port would
            // still be there. The lists are not read again, as settle() checks each new candidate
            // against fresh addresses.
            if (!tryNext)
                return settled;
        }
    }
    return NoFreeNetwork;
}

// Index, address and prefix length must all match. When the kernel cannot be asked the answer is
// true, so a failed query alone does not make a lease look lost.
bool isPresent(const Lease &lease)
{
    std::vector<Address> addresses;
    if (!dumpAddresses(&addresses))
        return true;
    for (const Address &a : addresses) {
        if (a.ifindex == lease.ifindex && a.local == lease.address && a.prefix == PrefixLength)
            return true;
    }
    return false;
}

// False with *error at 0 means the address was found to be gone; false with an errno means the
// kernel refused the renewal.
bool refresh(const Lease &lease, int *error)
{
    *error = 0;
    // A renewal of an address that is gone would make it anew.
    if (!isPresent(lease))
        return false;
    const int rc = changeAddress(lease, RTM_NEWADDR, NLM_F_REPLACE);
    if (rc < 0)
        *error = -rc;
    return rc == 0;
}

bool release(const Lease &lease, int *error)
{
    *error = 0;
    const int rc = changeAddress(lease, RTM_DELADDR, 0);
    // These errors mean that the address, or the port with it, no longer exists, which is what the
    // caller wanted.
    if (rc == 0 || rc == -EADDRNOTAVAIL || rc == -ENODEV || rc == -ENOENT)
        return true;
    *error = -rc;
    return false;
}

int openMonitor()
{
    // The two groups carry the RTM_DELADDR and RTM_DELLINK messages that readMonitor() looks for.
    Netlink nl(RTMGRP_IPV4_IFADDR | RTMGRP_LINK);
    return nl.release();
}

// One netlink batch walked message by message and attribute by attribute.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
bool readMonitor(int fd, const Lease &lease)
{
    std::vector<char> buffer(32768);
    // Once set it stays set: an address removed and added again within the same call is still
    // reported as gone.
    bool gone = false;
    for (;;) {
        const ssize_t n = ::recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            // Messages were lost (ENOBUFS): ask the kernel instead.
            if (errno != EAGAIN && errno != EWOULDBLOCK)
                gone = gone || !isPresent(lease);
            return gone;
        }
        if (n == 0)
            return gone;
        ssize_t left = n;
        for (auto *h = reinterpret_cast<const nlmsghdr *>(buffer.data()); NLMSG_OK(h, size_t(left));
             h = NLMSG_NEXT(h, left)) {
            if (h->nlmsg_type == RTM_DELLINK) {
                const auto *ifi = static_cast<const ifinfomsg *>(NLMSG_DATA(h));
                gone = gone || ifi->ifi_index == lease.ifindex;
            } else if (h->nlmsg_type == RTM_DELADDR) {
                const auto *ifa = static_cast<const ifaddrmsg *>(NLMSG_DATA(h));
                if (ifa->ifa_family != AF_INET || int(ifa->ifa_index) != lease.ifindex)
                    continue;
                int len = int(IFA_PAYLOAD(h));
                for (auto *r = IFA_RTA(ifa); RTA_OK(r, len); r = RTA_NEXT(r, len)) {
                    uint32_t a = 0;
                    if (r->rta_type == IFA_LOCAL && RTA_PAYLOAD(r) == 4) {
                        std::memcpy(&a, RTA_DATA(r), 4);
                        gone = gone || ntohl(a) == lease.address;
                    }
                }
            }
        }
    }
}

const char *verdictText(Verdict verdict)
{
    // There is no default label, so the compiler can warn when a new verdict has no case; a value
    // outside the enum falls through to the system error.
    switch (verdict) {
    case Leased:
        return "leased";
    case NoSuchPort:
        return "no such port in this network namespace";
    case NotEthernet:
        return "not an Ethernet port";
    case BridgePort:
        return "the port belongs to a bridge or a bond, which holds its addresses";
    case PortDown:
        return "the port is down";
    case NoCarrier:
        return "the port has no carrier (no cable, or the device is off)";
    case HasAddress:
        return "the port has an IPv4 address";
    case AlreadyLeased:
        return "another program holds a temporary address on the port";
    case NoFreeNetwork:
        return "every candidate network is taken by a route or an interface";
    case SystemError:
        break;
    }
    return "system error";
}

// Each verdict has its own number, so a caller that receives only the errno can still tell the
// refusals apart.
int verdictError(Verdict verdict)
{
    switch (verdict) {
    case Leased:
        return 0;
    case NoSuchPort:
        return ENODEV;
    case NotEthernet:
        return EINVAL;
    case BridgePort:
        return EXDEV;
    case PortDown:
        return ENETDOWN;
    case NoCarrier:
        return ENOLINK;
    case HasAddress:
        return EEXIST;
    case AlreadyLeased:
        return EBUSY;
    case NoFreeNetwork:
        return EADDRNOTAVAIL;
    case SystemError:
        break;
    }
    return EIO;
}

// Appends to the list without clearing it; on false it may hold a part of the ports.
bool portsInBridges(std::vector<int> *ifindexes)
{
    Netlink nl;
    struct
    {
        nlmsghdr header;
        ifinfomsg link;
    } m = {};
    m.header.nlmsg_len = NLMSG_LENGTH(sizeof(ifinfomsg));
    m.header.nlmsg_type = RTM_GETLINK;
    m.header.nlmsg_flags = NLM_F_REQUEST | NLM_F_DUMP;
    m.link.ifi_family = AF_UNSPEC;
    return nl.request(&m.header, [ifindexes](const nlmsghdr *h) {
        if (h->nlmsg_type == RTM_NEWLINK && masterOf(h) != 0)
            ifindexes->push_back(static_cast<const ifinfomsg *>(NLMSG_DATA(h))->ifi_index);
    }) == 0;
}

std::string toText(uint32_t address)
{
    return std::to_string(address >> 24) + '.' + std::to_string((address >> 16) & 0xFF) + '.'
        + std::to_string((address >> 8) & 0xFF) + '.' + std::to_string(address & 0xFF);
}

} // namespace LinkAddress
