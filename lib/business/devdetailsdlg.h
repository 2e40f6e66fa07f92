#ifndef DEVDETAILSDLG_H
#define DEVDETAILSDLG_H

#include "devdetails.h"

#include <memory>

class CDevDetailsDlgPrivate;
class CNeroviaDev;

/// Everything known about one device and the host interface it is reached through, as a
/// table that reads as if printed on the dialog.
class CDevDetailsDlg : public CDevDetails
{
    Q_OBJECT

public:
    explicit CDevDetailsDlg(
        QWidget *parent = nullptr, const char *name = nullptr, bool modal = false);
    ~CDevDetailsDlg() override;

    void setDevice(const CNeroviaDev &device);
    /// The table shown for the device.
    QString detailsText() const;

protected:
    void changeEvent(QEvent *event) override;
    /// previousActive is the activation state before the change.
    virtual void windowActivationChange(bool previousActive);

    void showEvent(QShowEvent *event) override;

private:
    void showDetails();

    Q_DISABLE_COPY(CDevDetailsDlg)
    std::unique_ptr<CDevDetailsDlgPrivate> const d;
};

#endif // DEVDETAILSDLG_H
