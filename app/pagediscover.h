/*
 * Declares a wizard page with public pointers to its labels and progress bar, and virtual slots
 * for entering, leaving and going back. CPageDiscoverImpl builds on Ui::CPageDiscover instead and
 * does not inherit these slots.
 */
#ifndef PAGEDISCOVER_H
#define PAGEDISCOVER_H

#include "wizardpageinterior.h"

class QLabel;
class QProgressBar;

/// The device search page: its texts and progress bar.
class CPageDiscover : public CWizardPageInterior
{
    Q_OBJECT

public:
    explicit CPageDiscover(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageDiscover() override;

    QLabel *TextLabel1 = nullptr;
    QLabel *TextLabel2 = nullptr;
    QProgressBar *progressDiscover = nullptr;
    QLabel *labelRemark = nullptr;

public Q_SLOTS:
    virtual void setActive();
    virtual void killActive();
    virtual void wizardBack();

private:
    Q_DISABLE_COPY(CPageDiscover)
};

#endif // PAGEDISCOVER_H
