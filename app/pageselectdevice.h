#ifndef PAGESELECTDEVICE_H
#define PAGESELECTDEVICE_H

#include "wizardpageinterior.h"

class CDeviceView;
class CDeviceViewItem;
class QGroupBox;
class QLabel;
class QPushButton;

/// The page that lists several devices: the device list and the configuration of the
/// highlighted one.
class CPageSelectDevice : public CWizardPageInterior
{
    Q_OBJECT

public:
    explicit CPageSelectDevice(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageSelectDevice() override;

    /// Sets the list's column titles.
    void setViewColumns(CDeviceView *view);

    QLabel *TextLabel3 = nullptr;
    CDeviceView *deviceView = nullptr;
    QGroupBox *GroupBox1 = nullptr;
    QLabel *TextLabel4 = nullptr;
    QLabel *labelConfig = nullptr;
    QLabel *labelLastConfigTitle = nullptr;
    QLabel *labelLastConfig = nullptr;
    QPushButton *btnDetails = nullptr;

public Q_SLOTS:
    virtual void setActive();
    virtual void killActive();
    virtual void wizardBack();
    virtual void wizardNext();
    virtual void btnDetails_clicked();

private:
    Q_DISABLE_COPY(CPageSelectDevice)
};

#endif // PAGESELECTDEVICE_H
