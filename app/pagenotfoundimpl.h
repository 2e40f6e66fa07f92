#ifndef PAGENOTFOUNDIMPL_H
#define PAGENOTFOUNDIMPL_H

#include "ui_pagenotfound.h"

/// Explains what to check when no device answered; only the way back leads on.
class CPageNotFoundImpl : public CWizardPageInterior, private Ui::CPageNotFound
{
    Q_OBJECT

public:
    explicit CPageNotFoundImpl(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageNotFoundImpl() override;

private:
    friend class CPageTestAccess;
    Q_DISABLE_COPY(CPageNotFoundImpl)
};

#endif // PAGENOTFOUNDIMPL_H
