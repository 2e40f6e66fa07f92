#ifndef FAKEDEVICELINK_H
#define FAKEDEVICELINK_H

// NeroviaTest::FakeDeviceLink: what a CNeroviaDev talks through to a FakeDevice. It plays the
// host's side of the bootloader download as the bootloader client would: it waits for the
// device's bootloader, gives it an address, counts the image's transfer and gives up when the
// bootloader stays silent.

#include "devicelink.h"

#include <QPointer>
#include <QTimer>

#include <functional>

namespace NeroviaTest {

class FakeDevice;

class FakeDeviceLink : public CDeviceLink
{
    Q_OBJECT

public:
    /// The address its bootloader gets.
    static const CIpAddress BootLoaderAddress;

    explicit FakeDeviceLink(FakeDevice *device);
    ~FakeDeviceLink() override;

    void setMdapVersion(int version) override;
    void setReplyTimeout(int ms) override;
    void setPeerAddress(const QHostAddress &address) override;
    bool sendRequest(const CMdapRequest &request) override;
    void closeRequests() override;

    void openBootLoader(const QString &antId, const CMacAddress &hardware) override;
    void closeBootLoader() override;
    bool startBootLoaderSearch() override;
    void stopBootLoaderSearch() override;
    bool startDownload(const QString &antId, const QString &imageFile, int timeoutMs) override;
    void renewDownloadWait() override;
    CIpAddress assignedAddress() const override;
    QString errorDetails() const override;

    // What the device does through the link, each from the event loop.
    /// Runs fn later unless the requests were closed or the link went in between.
    void later(const std::function<void()> &fn);
    bool isSearching() const { return m_searching; }
    bool isWaitingForBootLoader() const { return m_phase == Waiting; }
    /// The device's bootloader sends its request for an address.
    void bootLoaderAsks();
    void announceBootLoader();

private:
    enum Phase { Idle, Waiting, Asked, Transferring };

    void transfer(qint64 done, qint64 total);
    void waitExpired();

    QPointer<FakeDevice> m_device;
    // Closing the requests drops every answer still to come.
    int m_generation = 0;
    bool m_bootLoaderOpen = false;
    bool m_searching = false;
    Phase m_phase = Idle;
    QString m_imageFile;
    int m_timeoutMs = 0;
    CIpAddress m_assigned;
    QTimer m_wait;
};

} // namespace NeroviaTest

#endif // FAKEDEVICELINK_H
