/*
 * Polls the host configuration through one shared driver and turns the differences between two
 * snapshots into signals. Monitors register in their constructor and leave in their destructor,
 * and the driver lives from the first registration to the last departure. Its timer runs
 * checkHostChanges(), which compares a fresh read with the stored snapshot, emits through the
 * registered monitors and replaces the stored snapshot last. Slots may destroy monitors meanwhile,
 * so the driver's deletion can be put off until the check ends.
 */
#include "ipmonitor.h"

#include "cassert.h"
#include "comnetlog_p.h"
#include "ipmonitordrv_p.h"

#include <QTimerEvent>

namespace {

CIpMonitorDrv *theDriver = nullptr;

} // namespace

CIpMonitorDrv::CIpMonitorDrv()
{
    m_current = m_reader.readHostConfig();
    ++m_readCount;
    m_timerId = startTimer(PollInterval);
}

CIpMonitorDrv::~CIpMonitorDrv()
{
    if (m_timerId)
        killTimer(m_timerId);
}

void CIpMonitorDrv::setPollInterval(int ms)
{
    // Zero would make the timer fire on every pass of the event loop.
    m_pollInterval = qMax(1, ms);
    if (m_timerId)
        killTimer(m_timerId);
    m_timerId = startTimer(m_pollInterval);
}

CIpMonitorDrv *CIpMonitorDrv::instance()
{
    return theDriver;
}

CIpMonitorDrv *CIpMonitorDrv::attach(CIpMonitor *client)
{
    if (!theDriver)
        theDriver = new CIpMonitorDrv;
    for (const QPointer<CIpMonitor> &c : std::as_const(theDriver->m_clients)) {
        if (c == client)
            return theDriver;
    }
    theDriver->m_clients.append(client);
    return theDriver;
}

void CIpMonitorDrv::detach(CIpMonitor *client)
{
    CIpMonitorDrv *drv = theDriver;
    if (!drv)
        return;
    // Entries whose monitor is already gone are dropped too, or they would keep the driver alive.
    drv->m_clients.removeIf(
        [client](const QPointer<CIpMonitor> &c) { return c.isNull() || c == client; });
    if (!drv->m_clients.isEmpty())
        return;
    // Cleared first, so that a monitor created while the old driver finishes its check gets a new
    // driver.
    theDriver = nullptr;
    // A slot destroyed the last monitor; deleting now would free the object whose
    // checkHostChanges() is still running.
    if (drv->m_checking) {
        drv->m_orphaned = true;
        return;
    }
    delete drv;
}

void CIpMonitorDrv::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_timerId)
        checkHostChanges();
    else
        CObject::timerEvent(event);
}

template<typename... SignalArgs, typename... Args>
void CIpMonitorDrv::emitToClients(void (CIpMonitor::*signal)(SignalArgs...), const Args &...args)
{
    // A slot may delete monitors, its own among them.
    const QList<QPointer<CIpMonitor>> clients = m_clients;
    // The copy keeps the iteration valid while slots change m_clients. A deleted monitor reads as
    // null, a detached one fails the contains() test, and one added meanwhile misses this signal.
    for (const QPointer<CIpMonitor> &c : clients) {
        if (c && m_clients.contains(c))
            c->emitFromDriver(signal, args...);
    }
}

void CIpMonitorDrv::checkHostChanges()
{
    // A slot that polls or runs an event loop can get here again; a nested check would replace
    // m_current while the outer one iterates over it.
    if (m_checking)
        return;
    m_checking = true;
    const CIpHostConfig fresh = m_reader.readHostConfig();
    ++m_readCount;
    bool emitted = false;

    for (const CIpInterface &old : m_current.interfaces()) {
        if (old.addressCount() == 0 || !old.address(0).isValid())
            continue;
        if (!fresh.findByIndex(old.index())) {
            qCDebug(lcIpMonitor) << "interface removed" << old.adapterName();
            emitted = true;
            emitToClients(&CIpMonitor::interfaceRemoved, old);
        }
    }
    // An interface still listed but without addresses is skipped here and found by the loop above,
    // so losing its addresses emits nothing.
    for (const CIpInterface &now : fresh.interfaces()) {
        if (now.addressCount() == 0)
            continue;
        // Going from first address A to B, or from none to A, is a change; a further address
        // behind A is not.
        const CIpInterface *old = m_current.findByIndex(now.index());
        if (!old) {
            qCDebug(lcIpMonitor) << "interface added" << now.adapterName();
            emitted = true;
            emitToClients(&CIpMonitor::interfaceAdded, now);
        } else if (old->addressCount() == 0 || old->address(0) != now.address(0)) {
            qCDebug(lcIpMonitor) << "interface changed" << now.adapterName()
                                 << old->address(0).toString(true) << now.address(0).toString(true);
            emitted = true;
            const CIpInterface before = *old;
            emitToClients(&CIpMonitor::interfaceChanged, before, now);
        }
    }
    // Without a signal the old snapshot stays, even when some other detail such as a gateway
    // differs.
    if (emitted)
        m_current = fresh;
    m_checking = false;
    // Set by detach(); no member may be touched after the delete.
    if (m_orphaned)
        delete this;
}

CIpMonitor::CIpMonitor(QObject *parent)
    : CObject(parent)
{
    CIpMonitorDrv::attach(this);
}

CIpMonitor::~CIpMonitor()
{
    CIpMonitorDrv::detach(this);
}

const CIpHostConfig &CIpMonitor::hostConfig()
{
    // Gives the reference something to bind to when there is no driver and execution passes the
    // assertion.
    static const CIpHostConfig empty;
    CIpMonitorDrv *drv = CIpMonitorDrv::instance();
    CASSERT(drv);
    return drv ? drv->current() : empty;
}
