/*
 * Declares a wizard page with public pointers to its widgets and virtual slots for activation,
 * leaving and the details button. CPageDeviceImpl does not inherit from it but from
 * Ui::CPageDevice, so the two have to be changed separately.
 */
#ifndef PAGEDEVICE_H
#define PAGEDEVICE_H

#include "wizardpageinterior.h"

class QLabel;
class QPushButton;
class QTextEdit;

/// The page that describes the one device found: its labelled fields.
class CPageDevice : public CWizardPageInterior
{
    Q_OBJECT

public:
    explicit CPageDevice(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageDevice() override;

    // Set in the constructor and owned by their Qt parent, so nobody may delete them by hand.
    QLabel *TextLabel1 = nullptr;
    QLabel *TextLabel4 = nullptr;
    QLabel *labelName = nullptr;
    QLabel *TextLabel5 = nullptr;
    QLabel *labelSerialNo = nullptr;
    QLabel *TextLabel7 = nullptr;
    QLabel *labelIpAddress = nullptr;
    QLabel *TextLabel9 = nullptr;
    QLabel *labelBoard = nullptr;
    QLabel *TextLabel8 = nullptr;
    QLabel *labelVersion = nullptr;
    QLabel *labelConfigName = nullptr;
    QTextEdit *labelConfig = nullptr;
    QLabel *imgExclamation = nullptr;
    QLabel *labelInfo = nullptr;
    QPushButton *btnDetails = nullptr;
    QLabel *labelContinue = nullptr;

public Q_SLOTS:
    // Connected in the constructor of this class; a subclass just overrides them.
    virtual void setActive();
    virtual void killActive();
    virtual void btnDetails_clicked();

private:
    Q_DISABLE_COPY(CPageDevice)
};

#endif // PAGEDEVICE_H
