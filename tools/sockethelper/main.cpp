// nerovia-socket-helper: the only part of the program that holds network capabilities.
//
// The wizard and nerovia-cli start it with one end of an AF_UNIX SOCK_SEQPACKET pair as its
// standard input when they may not open a socket or probe an address themselves. It reads one
// request, checks it, does it with only the capability it needs and answers. Requests, one
// message each:
//
//     udp PORT IFNAME            UDP on 0.0.0.0:PORT tied to interface IFNAME; PORT is 67 or 69
//     probe ADDRESS IFNAME MS    one ICMP echo (time-to-live 1) to a neighbour on IFNAME's
//                                network or to an address of this computer, waiting MS ms
//     lease IFNAME               a temporary address for a port that has none, held until the
//                                program lets go of the pair (addressholder.h)
//
// Answers: "ok" with the descriptor (udp), "busy ADDRESS RTT" or "free" (probe), "leased
// ADDRESS/24", later "lost" or "released" (lease), or "refused ERRNO TEXT" / "failed ERRNO TEXT".
// No raw socket ever leaves the helper: whoever holds one may write whole IP packets (IP_HDRINCL)
// with any source. It reads no environment, keeps no other descriptor and starts no other program.
// Installed root:nerovia mode 0750 with file capabilities, so that only members of the group can
// start it.

#include "addressholder.h"
#include "capabilities.h"
#include "channel.h"
#include "echoprobe.h"
#include "requestwords.h"
#include "udpport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int RequestTimeoutMs = 5000;
constexpr int MaxWords = 4;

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

int dispatch(char *request)
{
    char *words[MaxWords] = {};
    int count = 0;
    char *save = nullptr;
    for (char *w = ::strtok_r(request, " \n", &save); w; w = ::strtok_r(nullptr, " \n", &save)) {
        if (count == MaxWords)
            return Channel::refuse(EINVAL, "unknown request");
        words[count++] = w;
    }
    if (count == 3 && std::strcmp(words[0], "udp") == 0)
        return serveUdp(words[1], words[2]);
    if (count == 4 && std::strcmp(words[0], "probe") == 0)
        return serveProbe(words[1], words[2], words[3]);
    if (count == 2 && std::strcmp(words[0], "lease") == 0)
        return serveLease(words[1]);
    return Channel::refuse(EINVAL, "unknown request");
}

// The user pkexec started this helper for, or -1: only root may say so.
long pkexecUser()
{
    if (::getuid() != 0)
        return -1;
    const char *text = ::getenv("PKEXEC_UID");
    int uid = 0;
    return text && RequestWords::toNumber(text, 0, 0x7FFFFFFF, &uid) ? uid : -1;
}

} // namespace

int main(int argc, char **)
{
    // Nothing is kept but the capabilities of the file, and nothing is gained on exec.
    ::prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0);
    ::prctl(PR_CAP_AMBIENT, PR_CAP_AMBIENT_CLEAR_ALL, 0, 0, 0);
    const long user = pkexecUser();
    ::clearenv();
    if (user > 0) {
        if (!Capabilities::becomeUser(unsigned(user))) {
            Capabilities::dropAll();
            return 1;
        }
    } else if (!Capabilities::suspend()) {
        Capabilities::dropAll();
    }
    if (argc != 1 || !Channel::isSeqpacketSocket(Channel::Fd)) {
        static const char usage[] = "nerovia-socket-helper is started by the Nerovia programs "
                                    "with a socket pair; it is not run by hand\n";
        ssize_t written = ::write(2, usage, sizeof usage - 1);
        (void)written;
        Capabilities::dropAll();
        return 2;
    }
    closeOtherDescriptors();

    pollfd p = {Channel::Fd, POLLIN, 0};
    if (::poll(&p, 1, RequestTimeoutMs) <= 0)
        return 1;
    char request[Channel::RequestMax + 1] = {};
    const ssize_t n = ::recv(Channel::Fd, request, Channel::RequestMax, MSG_TRUNC);
    if (n <= 0)
        return 1;
    if (size_t(n) >= Channel::RequestMax)
        return Channel::refuse(EMSGSIZE, "request too long");
    request[n] = '\0';
    // One request a connection: another message behind it means the caller does not speak
    // this protocol, and nothing is done for either.
    char more = 0;
    if (::recv(Channel::Fd, &more, 1, MSG_DONTWAIT | MSG_PEEK) > 0)
        return Channel::refuse(EPROTO, "one request per connection");
    return dispatch(request);
}
