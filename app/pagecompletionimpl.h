#ifndef PAGECOMPLETIONIMPL_H
#define PAGECOMPLETIONIMPL_H

#include "ui_pagecompletion.h"

/// Sums up the upgraded device; in auto-run mode counts the runs and may start the next one.
class CPageCompletionImpl : public CWizardPageCompletion, private Ui::CPageCompletion
{
    Q_OBJECT

public:
    explicit CPageCompletionImpl(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageCompletionImpl() override;

private Q_SLOTS:
    void setActive();

private:
    friend class CPageTestAccess;
    Q_DISABLE_COPY(CPageCompletionImpl)
};

#endif // PAGECOMPLETIONIMPL_H
