#ifndef PAGESELECTDEVICEIMPL_H
#define PAGESELECTDEVICEIMPL_H

#include "ui_pageselectdevice.h"

#include <QList>

#include <memory>

class CNeroviaDev;
class CNeroviaDevFinder;
class CPageSelectDeviceImplPrivate;

/// A live list of the devices on the network, fed by the page's own finder; the highlighted
/// row becomes the wizard's device on Next. In expert mode several rows may be chosen: they
/// become the wizard's chosen devices, upgraded together.
class CPageSelectDeviceImpl : public CWizardPageInterior, private Ui::CPageSelectDevice
{
    Q_OBJECT

public:
    static constexpr int FinderIntervalMs = 2000;

    explicit CPageSelectDeviceImpl(QWidget *parent = nullptr, const char *name = nullptr);
    // Must be defined where CPageSelectDeviceImplPrivate is complete, because unique_ptr needs the
    // full type to delete it.
    ~CPageSelectDeviceImpl() override;

private Q_SLOTS:
    void setActive();
    void killActive();
    void wizardBack();
    void wizardNext();
    void btnDetails_clicked();
    void slotAuthenticationFailed();
    void slotAuthenticated();
    void deviceView_selectionChanged(CDeviceViewItem *item);
    void deviceView_selectionUpdated(CDeviceViewItem *item);
    void deviceView_doubleClicked(CDeviceViewItem *item);
    void deviceView_devicePropertiesUpdated(CDeviceViewItem *item);
    void slotFinderDeviceFound(const CNeroviaDev &device);
    void slotFinderDeviceDied(const CNeroviaDev &device);

private:
    CNeroviaDevFinder &finder();
    void showConfig(const CNeroviaDev &device);
    void connectView();
    void showDetails(const CNeroviaDev &device);
    /// The chosen rows' devices, top to bottom.
    QList<CNeroviaDev> chosenDevices() const;

    friend class CPageTestAccess;
    Q_DISABLE_COPY(CPageSelectDeviceImpl)
    std::unique_ptr<CPageSelectDeviceImplPrivate> const d;
};

#endif // PAGESELECTDEVICEIMPL_H
