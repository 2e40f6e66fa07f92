// A device end of a frame socket that floods the host with ARP requests for 10.0.0.1 and reads
// none of the answers, until it is killed. Plain C++, for the console's tests.
//
//   usbfloodpeer PATH

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char **argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: usbfloodpeer PATH\n");
        return 2;
    }
    sockaddr_un sa = {};
    sa.sun_family = AF_UNIX;
    std::strncpy(sa.sun_path, argv[1], sizeof sa.sun_path - 1);
    ::unlink(argv[1]);
    const int listener = ::socket(AF_UNIX, SOCK_SEQPACKET | SOCK_CLOEXEC, 0);
    if (listener < 0 || ::bind(listener, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0
        || ::listen(listener, 1) != 0) {
        std::perror("usbfloodpeer");
        return 1;
    }
    std::printf("listening\n");
    std::fflush(stdout);
    const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0)
        return 1;
    std::printf("connected\n");
    std::fflush(stdout);
    // Broadcast, from the device 00:1b:2c:00:00:a1 at 10.0.0.138, for 10.0.0.1.
    unsigned char arp[60] = {0xff, 0xff, 0xff, 0xff, 0xff, 0xff, 0x00, 0x1b, 0x2c, 0x00, 0x00, 0xa1,
        0x08, 0x06, 0x00, 0x01, 0x08, 0x00, 0x06, 0x04, 0x00, 0x01, 0x00, 0x1b, 0x2c, 0x00, 0x00,
        0xa1, 10, 0, 0, 138, 0, 0, 0, 0, 0, 0, 10, 0, 0, 1};
    for (;;) {
        if (::send(fd, arp, sizeof arp, MSG_DONTWAIT | MSG_NOSIGNAL) < 0) {
            if (errno == EPIPE || errno == ECONNRESET)
                return 0;
            pollfd p = {fd, POLLOUT, 0};
            ::poll(&p, 1, 10);
        }
    }
}
