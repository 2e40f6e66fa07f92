#include "udpport.h"

#include "capabilities.h"
#include "channel.h"
#include "requestwords.h"

#include <cerrno>
#include <cstring>
#include <linux/capability.h>
#include <net/if.h>
#include <netinet/in.h>
#include <sys/socket.h>

int serveUdp(const char *portText, const char *interfaceName)
{
    int port = 0;
    if (std::strcmp(portText, "67") == 0)
        port = 67;
    else if (std::strcmp(portText, "69") == 0)
        port = 69;
    else
        return Channel::refuse(EPERM, "only ports 67 and 69 are served");
    if (!RequestWords::isInterfaceName(interfaceName))
        return Channel::refuse(EINVAL, "bad interface name");
    if (::if_nametoindex(interfaceName) == 0)
        return Channel::refuse(ENODEV, "no such interface");
    if (!Capabilities::keepOnly(CAP_NET_BIND_SERVICE))
        return Channel::fail(errno, "capabilities");

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0)
        return Channel::fail(errno, "socket");
    const int on = 1;
    // No SO_REUSEADDR: the port is ours alone while the socket is open.
    if (::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, interfaceName,
            socklen_t(std::strlen(interfaceName) + 1))
            != 0
        || ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0
        || ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0)
        return Channel::fail(errno, "socket option");
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(uint16_t(port));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0)
        return Channel::fail(errno, "bind");
    return Channel::answer("ok", fd) ? 0 : 1;
}
