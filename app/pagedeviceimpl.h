#ifndef PAGEDEVICEIMPL_H
#define PAGEDEVICEIMPL_H

#include "neroviadev.h"
#include "ui_pagedevice.h"

#include <memory>

class CPageDeviceImplPrivate;

/// Describes the one device found: what it told us, why some of it is missing (password,
/// bootloader), and its details on request.
class CPageDeviceImpl : public CWizardPageInterior, private Ui::CPageDevice
{
    Q_OBJECT

public:
    explicit CPageDeviceImpl(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageDeviceImpl() override;

private Q_SLOTS:
    void setActive();
    void killActive();
    void btnDetails_clicked();
    void slotAuthenticated();
    void slotAuthenticatedFailed();
    void slotDeviceActionFinished(
        CNeroviaDev::Action action, const QString &result, const QByteArray &data);
    void slotDeviceActionFailed(
        CNeroviaDev::Action action, CNeroviaDev::Error error, const QString &details);

private:
    CNeroviaDev *device() const;
    void autoRunNext();
    void nextAfterAnswer();
    void showDeviceInfo(const CNeroviaDev &device, int error);
    /// One line where the device's port got a temporary address from the wizard.
    void showTemporaryAddress(const CNeroviaDev &device);
    void showDetails(const CNeroviaDev &device);

    friend class CPageTestAccess;
    Q_DISABLE_COPY(CPageDeviceImpl)
    std::unique_ptr<CPageDeviceImplPrivate> const d;
};

#endif // PAGEDEVICEIMPL_H
