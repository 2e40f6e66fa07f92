#ifndef IPMONITORDRV_P_H
#define IPMONITORDRV_P_H

#include "ipconfig.h"
#include "iphostconfig.h"

#include "object.h"

#include <QList>
#include <QPointer>

class CIpMonitor;

// The one polling driver behind every CIpMonitor of the process. Tests and benchmarks reach
// it here to poll at once instead of waiting for the timer.
class CIpMonitorDrv : public CObject
{
    Q_OBJECT

public:
    static constexpr int PollInterval = 2000;

    /// The driver while any monitor exists, else null.
    static CIpMonitorDrv *instance();
    static CIpMonitorDrv *attach(CIpMonitor *client);
    static void detach(CIpMonitor *client);

    const CIpHostConfig &current() const { return m_current; }
    /// Host configuration reads so far (the first snapshot included).
    int readCount() const { return m_readCount; }
    /// Polls every ms from now on instead of PollInterval (tests that change real interfaces).
    void setPollInterval(int ms);
    int pollInterval() const { return m_pollInterval; }

public Q_SLOTS:
    void checkHostChanges();

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    CIpMonitorDrv();
    ~CIpMonitorDrv() override;

    template<typename... SignalArgs, typename... Args>
    void emitToClients(void (CIpMonitor::*signal)(SignalArgs...), const Args &...args);

    QList<QPointer<CIpMonitor>> m_clients;
    CIpConfig m_reader;
    CIpHostConfig m_current;
    int m_pollInterval = PollInterval;
    int m_timerId = 0;
    int m_readCount = 0;
    bool m_checking = false;
    // The last monitor went away during a check; the driver deletes itself after it.
    bool m_orphaned = false;
};

#endif // IPMONITORDRV_P_H
