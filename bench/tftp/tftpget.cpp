// A minimal blocking TFTP reader used as the one client of the benchmark, so that every
// server is measured against the same peer. Prints the transfer time in microseconds and
// the number of bytes received.
//
//     tftpget SERVER NAME [BSIZE]

#include <arpa/inet.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <unistd.h>

// Exits with 2 on bad usage, 1 on a TFTP error or timeout, and 0 only after the last block.
int main(int argc, char **argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: tftpget SERVER NAME [BSIZE]\n");
        return 2;
    }
    // Without BSIZE, or with text that atoi() reads as 0, no option is sent and the blocks stay at
    // 512 bytes.
    const int requested = argc > 3 ? std::atoi(argv[3]) : 0;
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    timeval tv = {1, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof(tv));
    sockaddr_in server = {};
    server.sin_family = AF_INET;
    server.sin_port = htons(69);
    inet_pton(AF_INET, argv[1], &server.sin_addr);

    // The length is given because the literal begins with a zero byte, at which a plain C string
    // would end.
    std::string rrq("\0\1", 2);
    rrq += argv[2];
    rrq += '\0';
    rrq += "octet";
    rrq += '\0';
    if (requested > 0) {
        rrq += "BSIZE";
        rrq += '\0';
        rrq += std::to_string(requested);
        rrq += '\0';
    }
    const auto start = std::chrono::steady_clock::now();
    sendto(fd, rrq.data(), rrq.size(), 0, reinterpret_cast<sockaddr *>(&server), sizeof(server));

    int blockSize = 512;
    unsigned expected = 1;
    long long total = 0;
    unsigned char buf[70000];
    unsigned char ack[4] = {0, 4, 0, 0};
    sockaddr_in peer = {};
    int timeouts = 0;
    for (;;) {
        socklen_t len = sizeof(peer);
        const ssize_t n
            = recvfrom(fd, buf, sizeof(buf), 0, reinterpret_cast<sockaddr *>(&peer), &len);
        if (n < 0) {
            // Failed receives are counted over the whole run, not per block; the eleventh ends it.
            if (++timeouts > 10) {
                std::fprintf(stderr, "timed out\n");
                return 1;
            }
            continue;
        }
        if (n < 4)
            continue;
        const int opcode = (buf[0] << 8) | buf[1];
        if (opcode == 5) {
            std::fprintf(stderr, "error %d\n", (buf[2] << 8) | buf[3]);
            return 1;
        }
        unsigned block = 0;
        // An option reply brings no data, so block stays 0 and that is the number acknowledged.
        if (opcode == 6) {
            const char *value = reinterpret_cast<const char *>(buf) + 2;
            value += std::strlen(value) + 1;
            blockSize = std::atoi(value);
        } else if (opcode == 3) {
            block = (buf[2] << 8) | buf[3];
            // expected runs on past 16 bits while block wraps: after block 65535 it is 65536,
            // which matches block 0. A repeated block adds nothing to total.
            if (block == (expected & 0xffff)) {
                total += n - 4;
                ++expected;
            }
        } else {
            continue;
        }
        ack[2] = block >> 8;
        ack[3] = block & 0xff;
        // The answer goes to the port the datagram came from, not to port 69.
        sendto(fd, ack, 4, 0, reinterpret_cast<sockaddr *>(&peer), len);
        // Here expected - 1 is the block just counted. With 512-byte blocks, 1024 bytes arrive as
        // two full blocks and an empty third, which ends the loop.
        if (opcode == 3 && n - 4 < blockSize && block == ((expected - 1) & 0xffff))
            break;
    }
    const auto us = std::chrono::duration_cast<std::chrono::microseconds>(
        std::chrono::steady_clock::now() - start)
                        .count();
    std::printf("%lld %lld\n", static_cast<long long>(us), total);
    close(fd);
    return 0;
}
