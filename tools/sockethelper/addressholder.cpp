/*
 * Gives an interface a temporary address and keeps it until the caller, a signal or an outside
 * removal ends the lease. serveLease() checks the name, narrows the capabilities, prepares the
 * signal descriptor and the monitor, acquires the address and reports it; hold() then loops over
 * wait(), which turns whatever happens on the three descriptors, or a time-out, into one Event.
 * Changes to the address go through privileged(), so CAP_NET_ADMIN has to stay permitted until the
 * lease is over.
 */
#include "addressholder.h"

#include "capabilities.h"
#include "channel.h"
#include "linkaddress_linux.h"
#include "requestwords.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <linux/capability.h>
#include <poll.h>
#include <sys/signalfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// The address changes with the capability in effect, and only then.
template<typename Change>
bool privileged(Change change)
{
    // When the capability cannot be raised, the change is not run at all, and false then means
    // that nothing was tried.
    if (!Capabilities::setEffective(CAP_NET_ADMIN, true))
        return false;
    const bool done = change();
    Capabilities::setEffective(CAP_NET_ADMIN, false);
    return done;
}

// SIGTERM and SIGHUP end the holding as a closed pair does; SIGINT from the terminal is the
// program's to handle (it releases the address itself when it is done).
int blockSignals()
{
    // The signals are blocked so that they wait in the signalfd: their default action would end
    // the process with the address still in place.
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGTERM);
    sigaddset(&set, SIGHUP);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGQUIT);
    if (::sigprocmask(SIG_BLOCK, &set, nullptr) != 0)
        return -1;
    // SIGINT stays blocked but is left out of the descriptor, so Ctrl+C neither kills the helper
    // nor wakes wait().
    sigdelset(&set, SIGINT);
    return ::signalfd(-1, &set, SFD_CLOEXEC | SFD_NONBLOCK);
}

enum Event { Release, Closed, Lost, Renew };

// One poll over the three things the holder waits for, each with its outcome.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
Event wait(int monitor, int signals, const LinkAddress::Lease &lease)
{
    pollfd fds[3]
        = {{Channel::Fd, POLLIN | POLLRDHUP, 0}, {monitor, POLLIN, 0}, {signals, POLLIN, 0}};
    for (;;) {
        const int ready = ::poll(fds, 3, LinkAddress::RefreshSeconds * 1000);
        if (ready < 0 && errno == EINTR)
            continue;
        // Zero is the time-out, the normal cause of a renewal; a poll error other than EINTR takes
        // the same path.
        if (ready <= 0)
            return Renew;
        // Looked at before the channel, so a removal that coincides with a "release" is reported
        // as "lost".
        if (fds[1].revents & POLLIN) {
            if (LinkAddress::readMonitor(monitor, lease))
                return Lost;
        }
        if (fds[2].revents & POLLIN)
            return Closed;
        if (fds[0].revents & POLLIN) {
            // Zeroed and read one byte short, so the text is terminated for strcmp().
            char message[Channel::RequestMax] = {};
            const ssize_t n = ::recv(Channel::Fd, message, sizeof message - 1, MSG_DONTWAIT);
            // Any other message ends the lease as well, but without the answer "released".
            if (n > 0)
                return std::strcmp(message, "release") == 0 ? Release : Closed;
            if (n == 0 || (errno != EAGAIN && errno != EINTR))
                return Closed;
        } else if (fds[0].revents & (POLLHUP | POLLRDHUP | POLLERR)) {
            // Reached only when nothing is readable: a "release" sent just before the caller
            // closed its end is still read first.
            return Closed;
        }
    }
}

int hold(const LinkAddress::Lease &lease, int monitor, int signals)
{
    for (;;) {
        const Event event = wait(monitor, signals, lease);
        int error = 0;
        if (event == Renew) {
            if (privileged([&] { return LinkAddress::refresh(lease, &error); }))
                continue;
            // A failed renewal ends the lease only if the address is really gone; otherwise the
            // next time-out tries again.
            if (!LinkAddress::isPresent(lease))
                return Channel::answer("lost") ? 0 : 1;
            continue;
        }
        if (event == Lost)
            return Channel::answer("lost") ? 0 : 1;
        // Only Release and Closed get here, both with the address still to be removed.
        const bool removed = privileged([&] { return LinkAddress::release(lease, &error); });
        if (!removed)
            return Channel::fail(error, "the temporary address could not be removed");
        if (event == Release)
            Channel::answer("released");
        Capabilities::dropAll();
        return 0;
    }
}

} // namespace

int serveLease(const char *interfaceName)
{
    if (!RequestWords::isInterfaceName(interfaceName))
        return Channel::refuse(EINVAL, "bad interface name");
    // From here on nothing but the one capability is permitted.
    if (!Capabilities::keepOnly(CAP_NET_ADMIN, false))
        return Channel::fail(errno, "capabilities");
    const int signals = blockSignals();
    // Heard from before the address exists, so that no removal goes unnoticed.
    const int monitor = LinkAddress::openMonitor();
    if (signals < 0 || monitor < 0)
        return Channel::fail(errno, "monitor");
    LinkAddress::Lease lease;
    int error = 0;
    LinkAddress::Verdict verdict = LinkAddress::SystemError;
    // The lambda returns true whatever the verdict, so false from privileged() can only mean that
    // the capability was not raised.
    if (!privileged([&] {
            verdict = LinkAddress::acquire(interfaceName, &lease, &error);
            return true;
        }))
        return Channel::fail(errno, "capabilities");
    if (verdict == LinkAddress::SystemError)
        return Channel::fail(error, "the temporary address could not be given");
    if (verdict != LinkAddress::Leased)
        return Channel::refuse(
            LinkAddress::verdictError(verdict), LinkAddress::verdictText(verdict));
    char text[64];
    std::snprintf(text, sizeof text, "leased %s/%d", LinkAddress::toText(lease.address).c_str(),
        LinkAddress::PrefixLength);
    // Uses send() and not answer(), which would drop the capability that renewal and removal still
    // need. If the message cannot be delivered, the address is taken back at once.
    if (!Channel::send(text)) {
        privileged([&] { return LinkAddress::release(lease, &error); });
        Capabilities::dropAll();
        return 1;
    }
    return hold(lease, monitor, signals);
}
