// nerovia-socket-helper: the only part of the program that holds network capabilities.
//
// The wizard and nerovia-cli start it with one end of an AF_UNIX SOCK_SEQPACKET pair as its
// standard input when they may not open a socket themselves. It reads one request, checks it,
// opens the socket with only the capability that socket needs, passes the descriptor back
// with SCM_RIGHTS and exits. Requests, one message each:
//
//     udp PORT IFNAME   UDP on 0.0.0.0:PORT tied to interface IFNAME; PORT is 67 or 69
//     icmp              a raw ICMP socket, only while ICMP datagram sockets are not allowed
//
// Replies: "ok" with the descriptor, or "refused ERRNO TEXT" / "failed ERRNO TEXT".
// It reads no environment, keeps no other descriptor and starts no other program. Installed
// root:nerovia mode 0750 with cap_net_bind_service,cap_net_raw+ep, so that only members of
// the group can start it.

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <net/if.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

constexpr int Channel = 0;
// A request is short; anything that does not fit is refused, not cut.
constexpr size_t RequestMax = 64;
constexpr int RequestTimeoutMs = 5000;
constexpr unsigned NoCapability = ~0u;

// Keeps only the capability keep (permitted and effective), or none at all.
bool setCapabilities(unsigned keep)
{
    __user_cap_header_struct header = {};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    __user_cap_data_struct data[2] = {};
    if (keep != NoCapability) {
        data[keep / 32].permitted = 1u << (keep % 32);
        data[keep / 32].effective = 1u << (keep % 32);
    }
    // Inheritable stays empty: no program started by this one could get anything anyway.
    return ::syscall(SYS_capset, &header, data) == 0;
}

// Until the request is known, both capabilities stay permitted but none is in effect.
bool suspendCapabilities()
{
    __user_cap_header_struct header = {};
    header.version = _LINUX_CAPABILITY_VERSION_3;
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    const unsigned wanted = 1u << CAP_NET_BIND_SERVICE | 1u << CAP_NET_RAW;
    data[0].permitted &= wanted;
    data[1].permitted = 0;
    data[0].effective = data[1].effective = 0;
    data[0].inheritable = data[1].inheritable = 0;
    return ::syscall(SYS_capset, &header, data) == 0;
}

bool dropAllCapabilities()
{
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    return setCapabilities(NoCapability);
}

bool isSeqpacketSocket(int fd)
{
    int type = 0;
    int domain = 0;
    socklen_t len = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0)
        return false;
    len = sizeof domain;
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &len) != 0)
        return false;
    return type == SOCK_SEQPACKET && domain == AF_UNIX;
}

// Standard output and error lead nowhere: whatever the library might print stays out of
// descriptors that the caller gave for something else.
void closeOtherDescriptors()
{
    ::close_range(3, ~0u, 0);
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (null > 2)
            ::close(null);
    }
}

// Messages left unread when the helper exits would reset the connection and take the answer
// with it: they are read and dropped first (a bounded number of them).
void drainChannel()
{
    char ignored[RequestMax];
    for (int i = 0; i < 64; ++i) {
        if (::recv(Channel, ignored, sizeof ignored, MSG_DONTWAIT) < 0 && errno != EINTR)
            return;
    }
}

void reply(const char *verdict, int error, const char *text, int fd = -1)
{
    drainChannel();
    // The socket is open: nothing privileged is left to do.
    dropAllCapabilities();
    char message[160];
    int len = 0;
    if (fd >= 0)
        len = std::snprintf(message, sizeof message, "ok");
    else
        len = std::snprintf(message, sizeof message, "%s %d %s", verdict, error, text);
    iovec iov = {message, size_t(len)};
    msghdr msg = {};
    msg.msg_iov = &iov;
    msg.msg_iovlen = 1;
    alignas(cmsghdr) char control[CMSG_SPACE(sizeof(int))] = {};
    if (fd >= 0) {
        msg.msg_control = control;
        msg.msg_controllen = sizeof control;
        cmsghdr *cm = CMSG_FIRSTHDR(&msg);
        cm->cmsg_level = SOL_SOCKET;
        cm->cmsg_type = SCM_RIGHTS;
        cm->cmsg_len = CMSG_LEN(sizeof(int));
        std::memcpy(CMSG_DATA(cm), &fd, sizeof fd);
    }
    while (::sendmsg(Channel, &msg, MSG_NOSIGNAL) < 0 && errno == EINTR) { }
}

int refuse(int error, const char *text)
{
    reply("refused", error, text);
    return 1;
}

int fail(int error, const char *what)
{
    reply("failed", error, what);
    return 1;
}

// Interface names as the kernel takes them: 1 to 15 characters, no '/', no blank.
bool isInterfaceName(const char *name)
{
    const size_t len = std::strlen(name);
    if (len == 0 || len >= IF_NAMESIZE)
        return false;
    for (size_t i = 0; i < len; ++i) {
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c <= ' ' || c >= 0x7f || c == '/' || c == ':')
            return false;
    }
    return true;
}

int serveUdp(const char *portText, const char *interfaceName)
{
    int port = 0;
    if (std::strcmp(portText, "67") == 0)
        port = 67;
    else if (std::strcmp(portText, "69") == 0)
        port = 69;
    else
        return refuse(EPERM, "only ports 67 and 69 are served");
    if (!isInterfaceName(interfaceName))
        return refuse(EINVAL, "bad interface name");
    if (::if_nametoindex(interfaceName) == 0)
        return refuse(ENODEV, "no such interface");
    if (!setCapabilities(CAP_NET_BIND_SERVICE))
        return fail(errno, "capabilities");

    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_UDP);
    if (fd < 0)
        return fail(errno, "socket");
    const int on = 1;
    // No SO_REUSEADDR: the port is ours alone while the socket is open.
    if (::setsockopt(fd, SOL_SOCKET, SO_BINDTODEVICE, interfaceName,
            socklen_t(std::strlen(interfaceName) + 1))
            != 0
        || ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0
        || ::setsockopt(fd, IPPROTO_IP, IP_PKTINFO, &on, sizeof on) != 0)
        return fail(errno, "socket option");
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_port = htons(uint16_t(port));
    local.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(fd, reinterpret_cast<const sockaddr *>(&local), sizeof local) != 0)
        return fail(errno, "bind");
    reply("ok", 0, "", fd);
    return 0;
}

int serveIcmp()
{
    // The probe prefers datagram sockets; where the system admits them for this user, a raw
    // socket, which sees every ICMP message of the host, is not needed.
    const int probe = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (probe >= 0) {
        ::close(probe);
        return refuse(EEXIST, "ICMP datagram sockets are allowed; no raw socket is needed");
    }
    if (!setCapabilities(CAP_NET_RAW))
        return fail(errno, "capabilities");
    const int fd = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
    if (fd < 0)
        return fail(errno, "socket");
    reply("ok", 0, "", fd);
    return 0;
}

} // namespace

int main(int argc, char **)
{
    // Nothing is kept but the two capabilities of the file, and nothing is gained on exec.
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    ::clearenv();
    if (!suspendCapabilities())
        dropAllCapabilities();
    if (argc != 1 || !isSeqpacketSocket(Channel)) {
        static const char usage[] = "nerovia-socket-helper is started by the Nerovia programs "
                                    "with a socket pair; it is not run by hand\n";
        ssize_t written = ::write(2, usage, sizeof usage - 1);
        (void)written;
        dropAllCapabilities();
        return 2;
    }
    closeOtherDescriptors();

    pollfd p = {Channel, POLLIN, 0};
    if (::poll(&p, 1, RequestTimeoutMs) <= 0)
        return 1;
    char request[RequestMax + 1] = {};
    const ssize_t n = ::recv(Channel, request, RequestMax, MSG_TRUNC);
    if (n <= 0)
        return 1;
    if (size_t(n) >= RequestMax)
        return refuse(EMSGSIZE, "request too long");
    request[n] = '\0';
    // One request a connection: another message behind it means the caller does not speak
    // this protocol, and nothing is opened for either.
    char more = 0;
    if (::recv(Channel, &more, 1, MSG_DONTWAIT | MSG_PEEK) > 0)
        return refuse(EPROTO, "one request per connection");

    char *words[4] = {};
    int count = 0;
    char *save = nullptr;
    for (char *w = ::strtok_r(request, " \n", &save); w; w = ::strtok_r(nullptr, " \n", &save)) {
        if (count == 4)
            return refuse(EINVAL, "unknown request");
        words[count++] = w;
    }
    if (count == 3 && std::strcmp(words[0], "udp") == 0)
        return serveUdp(words[1], words[2]);
    if (count == 1 && std::strcmp(words[0], "icmp") == 0)
        return serveIcmp();
    return refuse(EINVAL, "unknown request");
}
