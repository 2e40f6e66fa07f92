/*
 * Carries the helper's messages over the socket on its standard input. send() delivers one message
 * and leaves the capabilities alone; answer() is for the last one, as it empties the queue and
 * drops every capability before sending. refuse() and fail() put the error number into the text
 * and go through answer().
 */
#include "channel.h"

#include "capabilities.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/socket.h>

namespace Channel {

bool isSeqpacketSocket(int fd)
{
    int type = 0;
    int domain = 0;
    socklen_t len = sizeof type;
    if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &len) != 0)
        return false;
    // getsockopt() overwrites the length, so it is set again.
    len = sizeof domain;
    if (::getsockopt(fd, SOL_SOCKET, SO_DOMAIN, &domain, &len) != 0)
        return false;
    return type == SOCK_SEQPACKET && domain == AF_UNIX;
}

bool send(const char *text, int fd)
{
    iovec iov = {const_cast<char *>(text), std::strlen(text)};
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
    ssize_t n = 0;
    // With MSG_NOSIGNAL a caller that has gone yields an error here instead of a fatal SIGPIPE.
    while ((n = ::sendmsg(Fd, &msg, MSG_NOSIGNAL)) < 0 && errno == EINTR) { }
    return n >= 0;
}

void drain()
{
    char ignored[RequestMax];
    // The bound keeps a caller that goes on sending from holding the helper here.
    for (int i = 0; i < 64; ++i) {
        if (::recv(Fd, ignored, sizeof ignored, MSG_DONTWAIT) < 0 && errno != EINTR)
            return;
    }
}

bool answer(const char *text, int fd)
{
    drain();
    // The request is done: nothing privileged is left to do.
    Capabilities::dropAll();
    return send(text, fd);
}

int refuse(int error, const char *text)
{
    char message[160];
    // EINVAL with "bad address" gives "refused 22 bad address"; longer text is cut to fit the
    // buffer.
    std::snprintf(message, sizeof message, "refused %d %s", error, text);
    answer(message);
    return 1;
}

int fail(int error, const char *what)
{
    char message[160];
    std::snprintf(message, sizeof message, "failed %d %s", error, what);
    answer(message);
    return 1;
}

} // namespace Channel
