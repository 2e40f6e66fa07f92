#ifndef PAGECOMPLETIONIMPL_H
#define PAGECOMPLETIONIMPL_H

#include "ui_pagecompletion.h"

class CMyWizard;

/// Sums up the upgraded device, or lists each device of a run of several with its result; in
/// auto-run mode counts the runs and may start the next one.
class CPageCompletionImpl : public CWizardPageCompletion, private Ui::CPageCompletion
{
    Q_OBJECT

public:
    explicit CPageCompletionImpl(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageCompletionImpl() override;

private Q_SLOTS:
    void setActive();

private:
    void showSeveral(bool several);
    void showDevice(CMyWizard *wiz);
    void countAutoRun(CMyWizard *wiz);

    friend class CPageTestAccess;
    // The heading of the form, shown for one device.
    QString headingText;
    Q_DISABLE_COPY(CPageCompletionImpl)
};

#endif // PAGECOMPLETIONIMPL_H
