#ifndef PAGECOMPLETIONIMPL_H
#define PAGECOMPLETIONIMPL_H

#include "pagecompletion.h"

/// Sums up the upgraded device; in auto-run mode counts the runs and may start the next one.
class CPageCompletionImpl : public CPageCompletion
{
    Q_OBJECT

public:
    explicit CPageCompletionImpl(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageCompletionImpl() override;

public Q_SLOTS:
    void setActive() override;

private:
    Q_DISABLE_COPY(CPageCompletionImpl)
};

#endif // PAGECOMPLETIONIMPL_H
