#include "devicelookup.h"

#include "hostprobe.h"
#include "neroviadev.h"
#include "neroviadevfinder.h"

#include <QTimerEvent>

#include <algorithm>

namespace {

// The wizard's discovery page searches every second as well.
constexpr int SearchIntervalMs = 1000;
constexpr quint16 BootpServerPort = 67;

} // namespace

CDeviceLookup::CDeviceLookup(QObject *parent)
    : QObject(parent)
{ }

CDeviceLookup::~CDeviceLookup()
{
    stop();
}

void CDeviceLookup::start(const QString &antId, int timeoutMs, Mode mode)
{
    stop();
    m_antId = antId;
    m_mode = mode;
    m_otherMode = false;
    m_bootLoaderError.clear();
    m_portsWithoutAddress.clear();
    m_device.reset();
    m_finder = std::make_unique<CNeroviaDevFinder>();
    m_finder->setSearchMdap10(true);
    m_finder->setGiveTemporaryAddresses(m_giveAddresses);
    // Without the privilege, asking the socket helper for the port would be too much for a
    // side question: the device is then only missed until the time-out, as before.
    m_finder->setSearchBootLoader(
        mode != OperationalOnly || CHostProbe::mayBindPort(BootpServerPort));
    m_finder->setAntIdFilter(antId);
    connect(m_finder.get(), &CNeroviaDevFinder::deviceFound, this, &CDeviceLookup::slotDeviceFound);
    connect(m_finder.get(), &CNeroviaDevFinder::warning, this,
        [this](CNeroviaDevFinder::Warning, const QString &details) {
            m_bootLoaderError = details;
            // Without the BOOTP port a bootloader can never be heard: no use waiting.
            if (m_mode == BootLoaderOnly)
                end(false);
        });
    connect(m_finder.get(), &CNeroviaDevFinder::temporaryAddressGiven, this,
        &CDeviceLookup::temporaryAddressGiven);
    connect(m_finder.get(), &CNeroviaDevFinder::temporaryAddressRefused, this,
        [this](const QString &port, const QString &reason) {
            m_portsWithoutAddress.append({port, reason});
        });
    connect(m_finder.get(), &CNeroviaDevFinder::portsWithoutAddressChanged, this, [this] {
        for (const CIpInterface &port : m_finder->portsWithoutAddress()) {
            const bool known
                = std::any_of(m_portsWithoutAddress.cbegin(), m_portsWithoutAddress.cend(),
                    [&](const auto &p) { return p.first == port.adapterName(); });
            if (!known)
                m_portsWithoutAddress.append({port.adapterName(), QString()});
        }
    });
    m_running = true;
    m_timer = startTimer(timeoutMs);
    m_finder->start(SearchIntervalMs);
}

void CDeviceLookup::stop()
{
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
    m_running = false;
    if (m_finder) {
        m_finder->disconnect(this);
        m_finder->stop();
        // This may run inside the finder's own signal: delete it once that has returned.
        m_finder.release()->deleteLater();
    }
}

std::unique_ptr<CNeroviaDev> CDeviceLookup::takeDevice()
{
    return std::move(m_device);
}

void CDeviceLookup::slotDeviceFound(const CNeroviaDev &device)
{
    // The filter matches parts of identifiers; only the whole one counts.
    if (!m_running || device.antId() != m_antId)
        return;
    const bool wanted = m_mode == AnyMode || (m_mode == OperationalOnly && device.isOperational())
        || (m_mode == BootLoaderOnly && !device.isOperational());
    if (!wanted) {
        // Waiting would not change its mode, and the user wants to know what to do instead.
        m_otherMode = true;
        m_device = std::make_unique<CNeroviaDev>(device);
        end(false);
        return;
    }
    m_device = std::make_unique<CNeroviaDev>(device);
    end(true);
}

void CDeviceLookup::end(bool success)
{
    if (!m_running)
        return;
    stop();
    if (success)
        Q_EMIT found();
    else
        Q_EMIT notFound();
}

void CDeviceLookup::timerEvent(QTimerEvent *event)
{
    if (event->timerId() != m_timer) {
        QObject::timerEvent(event);
        return;
    }
    end(false);
}
