#ifndef PAGEDEVICEIMPL_H
#define PAGEDEVICEIMPL_H

#include "neroviadev.h"
#include "pagedevice.h"

/// Describes the one device found: what it told us, why some of it is missing (password,
/// bootloader), and its details on request.
class CPageDeviceImpl : public CPageDevice
{
    Q_OBJECT

public:
    explicit CPageDeviceImpl(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageDeviceImpl() override;

public Q_SLOTS:
    void setActive() override;
    void killActive() override;
    void btnDetails_clicked() override;
    void slotAuthenticated();
    void slotAuthenticatedFailed();
    void slotDeviceActionFinished(
        CNeroviaDev::Action action, const QString &result, const QByteArray &data);
    void slotDeviceActionFailed(
        CNeroviaDev::Action action, CNeroviaDev::Error error, const QString &details);

private:
    CNeroviaDev *device() const;
    void showDeviceInfo(const CNeroviaDev &device, int error);
    void showDetails(const CNeroviaDev &device);

    Q_DISABLE_COPY(CPageDeviceImpl)
};

#endif // PAGEDEVICEIMPL_H
