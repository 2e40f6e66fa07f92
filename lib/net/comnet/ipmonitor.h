#ifndef IPMONITOR_H
#define IPMONITOR_H

#include "iphostconfig.h"
#include "ipinterface.h"

#include "object.h"

/// Tells when a host interface appears, disappears or changes its first address.
///
/// All monitors of the process share one driver that reads the host configuration every
/// 2000 ms (one read serves every monitor). The first monitor reads the first snapshot
/// synchronously, so hostConfig() is ready as soon as a monitor exists; the last monitor to
/// go deletes the driver and its snapshot.
///
///     CIpMonitor monitor;
///     const CIpHostConfig &config = CIpMonitor::hostConfig();
///     connect(&monitor, &CIpMonitor::interfaceChanged, this, [](const CIpInterface &before,
///                                                               const CIpInterface &after) {});
///
/// During the signals hostConfig() still returns the previous snapshot. Interfaces without
/// address are neither added nor removed; identity is the interface index.
class CIpMonitor : public CObject
{
    Q_OBJECT

public:
    explicit CIpMonitor(QObject *parent = nullptr);
    ~CIpMonitor() override;

    /// The current snapshot; valid while at least one monitor exists.
    static const CIpHostConfig &hostConfig();

Q_SIGNALS:
    void interfaceAdded(const CIpInterface &iface);
    void interfaceRemoved(const CIpInterface &iface);
    void interfaceChanged(const CIpInterface &oldIf, const CIpInterface &newIf);

private:
    friend class CIpMonitorDrv;
    template<typename... SignalArgs, typename... Args>
    void emitFromDriver(void (CIpMonitor::*signal)(SignalArgs...), Args &&...args)
    {
        emitSignal(signal, std::forward<Args>(args)...);
    }

    Q_DISABLE_COPY(CIpMonitor)
};

#endif // IPMONITOR_H
