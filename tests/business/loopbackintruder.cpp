// Another local user on the host: sends bootloader requests and TFTP read requests on the
// loopback interface while a download runs, and tells on standard output what it got back.
// Plain C++ without the project's libraries, so that it runs as any user from any folder.
//
//   loopbackintruder --file NAME --seconds N [--bootp HEX]
//
// --bootp sends the given BOOTP request (hex) to 127.0.0.1:67 every 50 ms. Read requests for
// NAME go to 127.0.0.1:69 every 50 ms from a fresh port each (at most 400); DATA is acknowledged
// and counted. Lines: "data BLOCK BYTES", "error CODE", and at the end "total BYTES".

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace {

std::vector<unsigned char> fromHex(const std::string &hex)
{
    std::vector<unsigned char> bytes;
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        bytes.push_back(static_cast<unsigned char>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

int loopbackSocket()
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in local = {};
    local.sin_family = AF_INET;
    local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr *>(&local), sizeof local) != 0) {
        std::perror("loopbackintruder: socket on 127.0.0.1");
        std::exit(1);
    }
    return fd;
}

void sendTo(int fd, const void *data, size_t size, unsigned short port)
{
    sockaddr_in to = {};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::sendto(fd, data, size, 0, reinterpret_cast<sockaddr *>(&to), sizeof to);
}

// Reads one TFTP reply on fd, tells it, acknowledges DATA and OACK; the bytes of data it got.
long answer(int fd)
{
    unsigned char buffer[2048];
    sockaddr_in from = {};
    socklen_t length = sizeof from;
    const ssize_t n
        = ::recvfrom(fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr *>(&from), &length);
    if (n < 4)
        return 0;
    const int opcode = buffer[0] << 8 | buffer[1];
    const int number = buffer[2] << 8 | buffer[3];
    long data = 0;
    if (opcode == 3) {
        data = n - 4;
        std::printf("data %d %ld\n", number, data);
        const unsigned char ack[4] = {0, 4, buffer[2], buffer[3]};
        ::sendto(fd, ack, sizeof ack, 0, reinterpret_cast<sockaddr *>(&from), length);
    } else if (opcode == 6) {
        std::printf("oack\n");
        const unsigned char ack[4] = {0, 4, 0, 0};
        ::sendto(fd, ack, sizeof ack, 0, reinterpret_cast<sockaddr *>(&from), length);
    } else if (opcode == 5) {
        std::printf("error %d\n", number);
    }
    std::fflush(stdout);
    return data;
}

} // namespace

int main(int argc, char **argv)
{
    std::string file;
    std::string bootpHex;
    int seconds = 10;
    for (int i = 1; i + 1 < argc; i += 2) {
        const std::string option = argv[i];
        if (option == "--file")
            file = argv[i + 1];
        else if (option == "--seconds")
            seconds = std::stoi(argv[i + 1]);
        else if (option == "--bootp")
            bootpHex = argv[i + 1];
    }
    const std::vector<unsigned char> bootp = fromHex(bootpHex);
    std::vector<unsigned char> rrq = {0, 1};
    rrq.insert(rrq.end(), file.begin(), file.end());
    rrq.push_back(0);
    for (const char c : std::string("octet"))
        rrq.push_back(static_cast<unsigned char>(c));
    rrq.push_back(0);

    const int bootpSocket = loopbackSocket();
    std::vector<int> readers;
    long total = 0;
    using Clock = std::chrono::steady_clock;
    const Clock::time_point end = Clock::now() + std::chrono::seconds(seconds);
    Clock::time_point nextBootp = Clock::now();
    Clock::time_point nextRead = Clock::now();
    std::printf("ready\n");
    std::fflush(stdout);
    while (Clock::now() < end) {
        const Clock::time_point now = Clock::now();
        if (!bootp.empty() && now >= nextBootp) {
            sendTo(bootpSocket, bootp.data(), bootp.size(), 67);
            nextBootp = now + std::chrono::milliseconds(50);
        }
        if (now >= nextRead && readers.size() < 400) {
            const int fd = loopbackSocket();
            sendTo(fd, rrq.data(), rrq.size(), 69);
            readers.push_back(fd);
            nextRead = now + std::chrono::milliseconds(50);
        }
        std::vector<pollfd> fds;
        fds.reserve(readers.size());
        for (const int fd : readers)
            fds.push_back({fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), 5) <= 0)
            continue;
        for (const pollfd &p : fds) {
            if (p.revents & POLLIN)
                total += answer(p.fd);
        }
    }
    std::printf("total %ld\n", total);
    std::fflush(stdout);
    for (const int fd : readers)
        ::close(fd);
    ::close(bootpSocket);
    return 0;
}
