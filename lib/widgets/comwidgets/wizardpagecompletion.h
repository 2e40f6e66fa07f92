#ifndef WIZARDPAGECOMPLETION_H
#define WIZARDPAGECOMPLETION_H

#include "wizardpage.h"

#include <memory>

class CWizardPageCompletionPrivate;
class QVBoxLayout;

/// The last page of a wizard, in the look of the welcome page; it may finish the wizard.
class CWizardPageCompletion : public CWizardPage
{
    Q_OBJECT

public:
    explicit CWizardPageCompletion(QWidget *parent = nullptr, const char *name = nullptr,
        Qt::WindowFlags flags = Qt::WindowFlags());
    ~CWizardPageCompletion() override;

    QPixmap icon() const;
    /// Where the page's own content goes: below the header, right of the side picture.
    QVBoxLayout *contentLayout() const;

public Q_SLOTS:
    /// A null picture hides the icon.
    virtual void setIcon(const QPixmap &icon);

private:
    Q_DISABLE_COPY(CWizardPageCompletion)
    std::unique_ptr<CWizardPageCompletionPrivate> const d;
};

#endif // WIZARDPAGECOMPLETION_H
