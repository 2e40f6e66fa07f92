#include "addresslease.h"

#include "ipmonitordrv_p.h"

#include <QHash>
#include <QMetaObject>

namespace {

// The leases of the process by port. Only weak references: the holders own them, and the
// last one to let go removes the address.
QHash<QString, std::weak_ptr<CAddressLease>> &sharedLeases()
{
    static QHash<QString, std::weak_ptr<CAddressLease>> leases;
    return leases;
}

} // namespace

std::shared_ptr<CAddressLease> CAddressLease::shared(const QString &port)
{
    std::shared_ptr<CAddressLease> lease = sharedLeases().value(port).lock();
    return lease && lease->isHeld() ? lease : nullptr;
}

std::shared_ptr<CAddressLease> CAddressLease::share(const QString &port)
{
    if (std::shared_ptr<CAddressLease> held = shared(port))
        return held;
    // The address goes as soon as the last holder lets go; the object itself may be inside
    // its own lost() signal then.
    std::shared_ptr<CAddressLease> lease(new CAddressLease, [](CAddressLease *l) {
        l->release();
        l->safeDelete();
    });
    if (!lease->acquire(port))
        return lease;
    QHash<QString, std::weak_ptr<CAddressLease>> &leases = sharedLeases();
    leases.removeIf([](const auto &it) { return it.value().expired(); });
    leases.insert(port, lease);
    // The servers follow the monitors: they open their sockets on the port once a poll has
    // seen its address. Not from inside the caller's own call.
    if (CIpMonitorDrv *driver = CIpMonitorDrv::instance())
        QMetaObject::invokeMethod(driver, &CIpMonitorDrv::checkHostChanges, Qt::QueuedConnection);
    return lease;
}
