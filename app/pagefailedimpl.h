#ifndef PAGEFAILEDIMPL_H
#define PAGEFAILEDIMPL_H

#include "pagefailed.h"

/// Shows the error that stopped the upgrade and, for a device left in its bootloader, why it
/// stays there.
class CPageFailedImpl : public CPageFailed
{
    Q_OBJECT

public:
    explicit CPageFailedImpl(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageFailedImpl() override;

public Q_SLOTS:
    void setActive() override;

private:
    Q_DISABLE_COPY(CPageFailedImpl)
};

#endif // PAGEFAILEDIMPL_H
