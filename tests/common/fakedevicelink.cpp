/*
 * Plays the request channel and the bootloader download of a FakeDevice by queuing its steps on
 * the event loop. Requests go through later(), which ties a callback to the generation that
 * closeRequests() advances. A download is a small state machine: startDownload() goes from Idle to
 * Waiting, bootLoaderAsks() on to Asked or Transferring, and transfer() or waitExpired() back to
 * Idle before the result is signalled. openBootLoader() has to come before a search or a download,
 * and queued steps check the phase again when they run.
 */
#include "fakedevicelink.h"

#include "bootloaderimage.h"
#include "fakedevice.h"

#include <QFileInfo>

namespace NeroviaTest {

const CIpAddress FakeDeviceLink::BootLoaderAddress(
    QStringLiteral("192.168.1.66"), QStringLiteral("255.255.255.0"));

FakeDeviceLink::FakeDeviceLink(FakeDevice *device)
    : m_device(device)
{
    m_wait.setSingleShot(true);
    connect(&m_wait, &QTimer::timeout, this, &FakeDeviceLink::waitExpired);
}

FakeDeviceLink::~FakeDeviceLink() = default;

void FakeDeviceLink::setMdapVersion(int) { }

void FakeDeviceLink::setReplyTimeout(int) { }

void FakeDeviceLink::setPeerAddress(const QHostAddress &) { }

bool FakeDeviceLink::sendRequest(const CMdapRequest &request)
{
    // The device is looked up when the callback runs, since it may be destroyed by then; the
    // request then stays unanswered.
    later([this, request] {
        if (m_device)
            m_device->handle(this, request);
    });
    return true;
}

void FakeDeviceLink::closeRequests()
{
    ++m_generation;
}

void FakeDeviceLink::later(const std::function<void()> &fn)
{
    // Taken at queuing time: fn queued in generation 3 is dropped if closeRequests() has made it 4
    // before the event loop gets there.
    const int generation = m_generation;
    QPointer<FakeDeviceLink> self(this);
    QTimer::singleShot(0, this, [self, generation, fn] {
        if (self && self->m_generation == generation)
            fn();
    });
}

void FakeDeviceLink::openBootLoader(const QString &, const CMacAddress &)
{
    closeBootLoader();
    m_bootLoaderOpen = true;
}

void FakeDeviceLink::closeBootLoader()
{
    m_bootLoaderOpen = false;
    m_searching = false;
    m_phase = Idle;
    m_wait.stop();
}

bool FakeDeviceLink::startBootLoaderSearch()
{
    if (!m_bootLoaderOpen)
        return false;
    m_searching = true;
    announceBootLoader();
    return true;
}

void FakeDeviceLink::announceBootLoader()
{
    QPointer<FakeDeviceLink> self(this);
    QTimer::singleShot(0, this, [self] {
        // Tested when the event runs, so a search stopped, a download started or a device vanished
        // since the call keeps the signal from going out.
        if (!self || !self->m_searching || self->m_phase != Idle || !self->m_device
            || !self->m_device->runsBootLoader())
            return;
        const CBootpDatagram request(self->m_device->bootLoaderRequest());
        CIpInterface intf(1);
        intf.setDescription(QStringLiteral("fake0"));
        intf.addAddress(
            CIpAddress(QStringLiteral("192.168.1.64"), QStringLiteral("255.255.255.0")));
        Q_EMIT self->bootLoaderFound(CBootLoaderDevice(request, intf));
    });
}

void FakeDeviceLink::stopBootLoaderSearch()
{
    m_searching = false;
}

bool FakeDeviceLink::startDownload(const QString &, const QString &imageFile, int timeoutMs)
{
    if (!m_bootLoaderOpen || m_phase != Idle)
        return false;
    m_imageFile = imageFile;
    m_timeoutMs = timeoutMs;
    m_assigned = CIpAddress();
    m_phase = Waiting;
    // With timeoutMs 60000 and timeScale 0.01 the wait is 600 ms; the floor of 1 keeps tiny
    // products from truncating to a 0 ms timer.
    m_wait.start(qMax(1, int(timeoutMs * (m_device ? m_device->timeScale : 1.0))));
    // A device already in its bootloader asks on its own.
    if (m_device && m_device->runsBootLoader()) {
        QPointer<FakeDeviceLink> self(this);
        QTimer::singleShot(0, this, [self] {
            if (self && self->m_device)
                self->m_device->startBootLoader(self);
        });
    }
    return true;
}

void FakeDeviceLink::renewDownloadWait()
{
    // Starting without an argument reuses the interval startDownload() set, so the whole wait
    // begins anew; Asked and Transferring are left alone.
    if (m_phase == Waiting)
        m_wait.start();
}

CIpAddress FakeDeviceLink::assignedAddress() const
{
    return m_assigned;
}

QString FakeDeviceLink::errorDetails() const
{
    return QString();
}

void FakeDeviceLink::waitExpired()
{
    if (m_phase != Waiting && m_phase != Asked)
        return;
    // Set before the signal so that a slot may call startDownload() again at once.
    m_phase = Idle;
    Q_EMIT downloadFailed(CBootLoaderClient::DeviceNotFound);
}

void FakeDeviceLink::bootLoaderAsks()
{
    if (m_phase != Waiting || !m_device)
        return;
    Q_EMIT downloadRequestReceived();
    // A slot of the signal may have closed the bootloader, which puts the phase back to Idle.
    if (m_phase != Waiting || !m_device)
        return;
    if (m_device->bootLoaderSilentAfterFirstRequest) {
        // The client waits half its time for the second request.
        m_phase = Asked;
        m_wait.start(qMax(1, int(m_timeoutMs * m_device->timeScale / 2)));
        return;
    }
    QPointer<FakeDeviceLink> self(this);
    QTimer::singleShot(0, this, [self] {
        if (!self || self->m_phase != Waiting || !self->m_device || self->m_device->hasVanished())
            return;
        self->m_wait.stop();
        self->m_phase = Transferring;
        self->m_assigned = BootLoaderAddress;
        Q_EMIT self->downloadAddressAssigned();
        if (self->m_phase != Transferring)
            return;
        Q_EMIT self->downloadStarted(QFileInfo(self->m_imageFile).fileName());
        self->transfer(0, QFileInfo(self->m_imageFile).size());
    });
}

// The image goes in quarters; a device that vanishes on the way ends the transfer as the
// TFTP server's resends would.
void FakeDeviceLink::transfer(qint64 done, qint64 total)
{
    QPointer<FakeDeviceLink> self(this);
    QTimer::singleShot(0, this, [self, done, total] {
        if (!self || self->m_phase != Transferring || !self->m_device)
            return;
        if (self->m_device->hasVanished()) {
            self->m_phase = Idle;
            Q_EMIT self->downloadFailed(CBootLoaderClient::TransferTimeout);
            return;
        }
        // A total of 10 moves in steps of 2 and takes five rounds; a total of 3 has a quarter of
        // 0, so the step is at least 1 and the transfer still ends.
        const qint64 next = qMin(total, done + qMax<qint64>(1, total / 4));
        Q_EMIT self->downloadProgress(int(next), int(total));
        if (self->m_phase != Transferring)
            return;
        if (next < total) {
            self->transfer(next, total);
            return;
        }
        self->m_phase = Idle;
        FakeDevice *device = self->m_device;
        ++device->imagesReceived;
        CBootLoaderImage image(self->m_imageFile);
        // On refusal operational is not touched, so a device in its bootloader stays there, now
        // with flag byte 0x02.
        if (device->rejectImage || !image.open(QIODevice::ReadOnly)) {
            device->bootLoaderFlags = 0x02;
        } else {
            device->build = image.version();
            device->variant
                = image.buildVariant().isEmpty() ? QStringLiteral("AA") : image.buildVariant();
            device->operational = true;
        }
        // A bootloader that refused the image asks again once the host listens for it.
        Q_EMIT self->downloadFinished();
    });
}

} // namespace NeroviaTest
