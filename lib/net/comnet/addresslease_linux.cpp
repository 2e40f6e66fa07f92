/*
 * Gives an Ethernet port a temporary address and keeps it until it is released or lost. acquire()
 * takes one of two ways: a process with the capability sets the address itself, renews it on a
 * thread and watches a monitor descriptor, while any other asks the socket helper and watches the
 * channel to it. Either descriptor wakes slotReadable(), which calls endLost() once the address is
 * gone. release() and endLost() both clear holder, the field by which every method tells whether a
 * lease is running, and both stop the watching through stopHolding().
 */
#include "addresslease.h"

#include "comnetlog_p.h"
#include "linkaddress_linux.h"
#include "sockethelper.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <linux/capability.h>
#include <mutex>
#include <sys/syscall.h>
#include <thread>
#include <unistd.h>

namespace {

// For the code outside CAddressLease: it uses the same context as the class's own tr(), so all
// texts are translated in one place.
QString tr(const char *text)
{
    return QCoreApplication::translate("CAddressLease", text);
}

// Asks the kernel for the effective capabilities of the calling thread (pid 0), not for the user
// id, so a root without the capability counts as unprivileged. A failed call counts as not having
// it.
bool hasNetAdmin()
{
    __user_cap_header_struct header = {_LINUX_CAPABILITY_VERSION_3, 0};
    // Version 3 of the interface writes two structures of 32 bits each, so a single one would be
    // overrun.
    __user_cap_data_struct data[2] = {};
    if (::syscall(SYS_capget, &header, data) != 0)
        return false;
    // CAP_NET_ADMIN is 12, so this tests word 12 / 32 = 0 with the mask 1 << 12.
    return data[CAP_NET_ADMIN / 32].effective & (1u << (CAP_NET_ADMIN % 32));
}

CAddressLease::Error fromVerdict(LinkAddress::Verdict verdict)
{
    switch (verdict) {
    case LinkAddress::Leased:
        return CAddressLease::NoError;
    case LinkAddress::NoSuchPort:
        return CAddressLease::NoSuchPort;
    case LinkAddress::NotEthernet:
        return CAddressLease::NotEthernet;
    case LinkAddress::BridgePort:
        return CAddressLease::PortInBridge;
    case LinkAddress::PortDown:
        return CAddressLease::PortDown;
    case LinkAddress::NoCarrier:
        return CAddressLease::NoCarrier;
    case LinkAddress::HasAddress:
        return CAddressLease::PortHasAddress;
    case LinkAddress::AlreadyLeased:
        return CAddressLease::PortBusy;
    case LinkAddress::NoFreeNetwork:
        return CAddressLease::NoFreeNetwork;
    case LinkAddress::SystemError:
        break;
    }
    // Reached by SystemError and by a value that no case names.
    return CAddressLease::SystemError;
}

// Turns the helper's error number back into a verdict by trying the number of each one. The first
// match wins, so the verdicts listed need numbers of their own; an unlisted number becomes
// SystemError.
CAddressLease::Error fromRefusal(int error)
{
    for (const LinkAddress::Verdict v : {LinkAddress::NoSuchPort, LinkAddress::NotEthernet,
             LinkAddress::BridgePort, LinkAddress::PortDown, LinkAddress::NoCarrier,
             LinkAddress::HasAddress, LinkAddress::AlreadyLeased, LinkAddress::NoFreeNetwork}) {
        if (LinkAddress::verdictError(v) == error)
            return fromVerdict(v);
    }
    return CAddressLease::SystemError;
}

// Renews the lifetime of an address this process holds, on a thread of its own so that a busy
// event loop cannot let it run out.
class Renewer
{
public:
    explicit Renewer(const LinkAddress::Lease &lease)
        : m_thread([this, lease] { run(lease); })
    { }
    // Sets the flag under the mutex so that the thread cannot miss it between its check and its
    // wait, then joins. It may block for a renewal under way, but once it returns no further
    // renewal can happen.
    ~Renewer()
    {
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_stop = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

private:
    void run(const LinkAddress::Lease &lease)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // wait_for() gives the value of m_stop: false after a full interval, which renews, true
        // when stopping, which ends the loop. A spurious wake-up does neither.
        while (!m_wake.wait_for(
            lock, std::chrono::seconds(LinkAddress::RefreshSeconds), [this] { return m_stop; })) {
            int error = 0;
            // A failed renewal of an address that is gone is the monitor's to report.
            LinkAddress::refresh(lease, &error);
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_stop = false;
    // Must stay the last member: the thread starts in the initializer list and uses the mutex, the
    // condition and the flag at once.
    std::thread m_thread;
};

} // namespace

// The state behind one lease. With ThisProcess as holder the fields lease, monitor and renewer are
// in use, with SocketHelper it is call; notifier watches the descriptor of whichever applies.
class CAddressLeasePrivate
{
public:
    explicit CAddressLeasePrivate(CAddressLease *owner)
        : owner(owner)
    { }

    bool acquireHere();
    bool acquireThroughHelper();
    void watch(int fd);
    void slotReadable();
    void endLost(const QString &reason);
    void stopHolding();

    CAddressLease *const owner;
    QString port;
    CIpAddress address;
    CAddressLease::Holder holder = CAddressLease::NoHolder;
    CAddressLease::Error error = CAddressLease::NoError;
    // Becomes the %2 of the NotAllowed and SystemError messages.
    QString detail;
    LinkAddress::Lease lease;
    // Owned here; -1 when none is open.
    int monitor = -1;
    std::unique_ptr<Renewer> renewer;
    CSocketHelper::Call call;
    QSocketNotifier *notifier = nullptr;
};

bool CAddressLeasePrivate::acquireHere()
{
    int systemError = 0;
    // Heard from before the address exists, so that no removal goes unnoticed.
    monitor = LinkAddress::openMonitor();
    const LinkAddress::Verdict verdict
        = LinkAddress::acquire(port.toLocal8Bit().constData(), &lease, &systemError);
    // Nothing is held yet at this point, so only the monitor has to be undone.
    if (verdict != LinkAddress::Leased) {
        error = fromVerdict(verdict);
        detail = verdict == LinkAddress::SystemError
            ? qt_error_string(systemError)
            : QString::fromLatin1(LinkAddress::verdictText(verdict));
        ::close(monitor);
        monitor = -1;
        return false;
    }
    holder = CAddressLease::ThisProcess;
    address = CIpAddress(lease.address, LinkAddress::PrefixLength);
    renewer = std::make_unique<Renewer>(lease);
    // An address without a monitor is still a held lease; there is just no descriptor to watch.
    if (monitor >= 0)
        watch(monitor);
    return true;
}

// Asks with a line such as "lease eth0" and blocks for the answer for up to ReplyTimeoutMs. On
// success the channel stays open for the whole lease, because the helper removes the address when
// it finds it closed.
bool CAddressLeasePrivate::acquireThroughHelper()
{
    const CSocketHelper::Result started
        = CSocketHelper::startCall({"lease " + port.toLocal8Bit()}, &call);
    if (call.channel < 0) {
        error = CAddressLease::NotAllowed;
        detail = CSocketHelper::remedy(started);
        return false;
    }
    const CSocketHelper::Result r
        = CSocketHelper::readMessage(&call, CSocketHelper::ReplyTimeoutMs);
    const QList<QByteArray> words = r.answer.split(' ');
    if (r.status == CSocketHelper::Answered && words.size() == 2 && words.first() == "leased") {
        address = CIpAddress(QString::fromLatin1(words.at(1)));
        if (address.ip4Addr() != 0 && address.prefixLength() == LinkAddress::PrefixLength) {
            holder = CAddressLease::SocketHelper;
            watch(call.channel);
            return true;
        }
    }
    CSocketHelper::closeCall(&call);
    // A refusal carries an error number that names the rule that failed. Otherwise a lack of
    // privilege is told apart from the remaining failures, as only the former is NotAllowed.
    error = r.status == CSocketHelper::Refused ? fromRefusal(r.error)
        : CSocketHelper::isPrivilegeFailure(r) ? CAddressLease::NotAllowed
                                               : CAddressLease::SystemError;
    detail = r.status == CSocketHelper::Refused ? r.detail : CSocketHelper::remedy(r);
    if (detail.isEmpty())
        detail = QString::fromLatin1(r.answer);
    // May hold an answer that was parsed but rejected above.
    address = CIpAddress();
    return false;
}

// The notifier reports through the event loop of the owner's thread, so a loss is noticed only
// while that loop runs.
void CAddressLeasePrivate::watch(int fd)
{
    notifier = new QSocketNotifier(qintptr(fd), QSocketNotifier::Read, owner);
    QObject::connect(notifier, &QSocketNotifier::activated, owner, [this] { slotReadable(); });
}

// Runs when the watched descriptor has something to read, which need not mean a loss: the monitor
// may report other changes, and the helper's message may not be there yet.
void CAddressLeasePrivate::slotReadable()
{
    if (holder == CAddressLease::ThisProcess) {
        if (LinkAddress::readMonitor(monitor, lease))
            endLost(tr("the temporary address %1 was removed from %2")
                        .arg(address.toString(true), port));
        return;
    }
    // A time-out of 0 keeps the event loop from blocking here.
    const CSocketHelper::Result r = CSocketHelper::readMessage(&call, 0);
    if (r.status == CSocketHelper::NoAnswer && r.detail.isEmpty())
        return;
    // The helper says "lost" when the address was taken away; any other outcome, a closed channel
    // included, means that the helper no longer holds it.
    endLost(r.answer == "lost"
            ? tr("the temporary address %1 was removed from %2").arg(address.toString(true), port)
            : tr("the socket helper that held the temporary address %1 on %2 "
                 "ended")
                  .arg(address.toString(true), port));
}

// Ends the watching and renewing but leaves call alone, since release() still has to speak to the
// helper over it.
void CAddressLeasePrivate::stopHolding()
{
    if (notifier) {
        notifier->setEnabled(false);
        notifier->disconnect(owner);
        // This may run inside the notifier's own activated() signal, so it cannot be deleted
        // directly. It is disabled before the descriptor it watches is closed below.
        notifier->deleteLater();
        notifier = nullptr;
    }
    renewer.reset();
    if (monitor >= 0)
        ::close(monitor);
    monitor = -1;
}

// Ends the lease without removing anything, as the address is already gone. holder is cleared
// before the signal so that a slot sees isHeld() false and a release() from there returns at once.
// The signal comes last because a slot may let go of the lease.
void CAddressLeasePrivate::endLost(const QString &reason)
{
    stopHolding();
    CSocketHelper::closeCall(&call);
    holder = CAddressLease::NoHolder;
    qCWarning(lcAddressLease).noquote() << reason;
    owner->emitSignal(&CAddressLease::lost, reason);
}

CAddressLease::CAddressLease(QObject *parent)
    : CObject(parent)
    , d(new CAddressLeasePrivate(this))
{ }

CAddressLease::~CAddressLease()
{
    release();
}

bool CAddressLease::acquire(const QString &port)
{
    // One object holds one address at a time; the running lease is left as it is.
    if (d->holder != NoHolder) {
        d->error = PortBusy;
        d->detail = tr("this lease already holds an address on %1").arg(d->port);
        return false;
    }
    d->port = port;
    d->error = NoError;
    d->detail.clear();
    d->address = CIpAddress();
    const QByteArray name = port.toLocal8Bit();
    // An interface name has at most 15 bytes, as the kernel's 16 include the closing zero, and
    // cannot contain these characters. The length is that of the encoded bytes, not of the
    // characters. A space would also split the request to the helper.
    if (name.isEmpty() || name.size() >= 16 || name.contains('/') || name.contains(' ')
        || name.contains(':')) {
        d->error = NoSuchPort;
        return false;
    }
    const bool held = hasNetAdmin() ? d->acquireHere() : d->acquireThroughHelper();
    if (held)
        qCInfo(lcAddressLease).noquote()
            << "temporary address" << d->address.toString(true) << "on" << port
            << (d->holder == SocketHelper ? "through the socket helper" : "given by this process");
    else
        qCWarning(lcAddressLease).noquote()
            << "no temporary address on" << port << ":" << errorString();
    return held;
}

void CAddressLease::release()
{
    if (d->holder == NoHolder)
        return;
    const Holder was = d->holder;
    // Cleared and unwatched before the removal, so that our own removal is not reported as lost()
    // and no renewal runs beside it.
    d->holder = NoHolder;
    d->stopHolding();
    if (was == ThisProcess) {
        int error = 0;
        if (!LinkAddress::release(d->lease, &error))
            qCWarning(lcAddressLease).noquote()
                << "cannot remove" << d->address.toString(true) << "from" << d->port << ":"
                << qt_error_string(error);
    } else {
        // The helper removes it when asked, and also when it finds the pair closed.
        CSocketHelper::sendMessage(d->call, QByteArrayLiteral("release"));
        // Waits for the helper's answer so that the address is gone on return; the answer itself
        // is not examined, as closing the channel asks for the same.
        CSocketHelper::readMessage(&d->call, CSocketHelper::ReplyTimeoutMs);
        CSocketHelper::closeCall(&d->call);
    }
    qCInfo(lcAddressLease).noquote()
        << "temporary address" << d->address.toString(true) << "removed from" << d->port;
}

bool CAddressLease::isHeld() const
{
    return d->holder != NoHolder;
}

QString CAddressLease::port() const
{
    return d->port;
}

CIpAddress CAddressLease::address() const
{
    // The field keeps its last value after a release or a loss, for the log messages, so holder
    // decides.
    return d->holder != NoHolder ? d->address : CIpAddress();
}

CAddressLease::Holder CAddressLease::holder() const
{
    return d->holder;
}

CAddressLease::Error CAddressLease::error() const
{
    return d->error;
}

QString CAddressLease::errorString() const
{
    switch (d->error) {
    case NoError:
        return QString();
    case NoSuchPort:
        return tr("there is no port %1 on this computer (in this network namespace)").arg(d->port);
    case NotEthernet:
        return tr("%1 is not an Ethernet port").arg(d->port);
    case PortInBridge:
        return tr("port %1 belongs to a bridge or a bond (a container's or a virtual machine's "
                  "link, say), whose addresses are its own")
            .arg(d->port);
    case PortDown:
        // arg() replaces every %1, so eth0 appears both in the sentence and in the command.
        return tr("port %1 is down; bring it up: sudo ip link set %1 up").arg(d->port);
    case NoCarrier:
        return tr("port %1 has no link: is the cable in and the device switched on?").arg(d->port);
    case PortHasAddress:
        return tr("port %1 has an IPv4 address already; it needs no temporary one").arg(d->port);
    case PortBusy:
        return tr("another program holds a temporary address on port %1").arg(d->port);
    case NoFreeNetwork:
        return tr("no network is free for a temporary address on %1: every candidate is taken by "
                  "a route or another interface")
            .arg(d->port);
    case NotAllowed:
        // Both values go in at once, so a % sequence inside the port name is not taken for a place
        // marker.
        return tr("port %1 cannot be given a temporary address: %2").arg(d->port, d->detail);
    case SystemError:
        break;
    }
    return tr("port %1 could not be given a temporary address: %2").arg(d->port, d->detail);
}
