/*
 * Declares a wizard page with public pointers to its labels and a virtual activation slot.
 * CPageFailedImpl does not inherit from it but uses Ui::CPageFailed.
 */
#ifndef PAGEFAILED_H
#define PAGEFAILED_H

#include "wizardpageinterior.h"

class QLabel;

/// The page that reports a failed upgrade: its texts.
class CPageFailed : public CWizardPageInterior
{
    Q_OBJECT

public:
    explicit CPageFailed(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageFailed() override;

    QLabel *PixmapLabel1 = nullptr;
    QLabel *TextLabel2 = nullptr;
    QLabel *labelError = nullptr;
    QLabel *TextLabel1 = nullptr;

public Q_SLOTS:
    virtual void setActive();

private:
    Q_DISABLE_COPY(CPageFailed)
};

#endif // PAGEFAILED_H
