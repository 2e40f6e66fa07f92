#ifndef WIZARDPAGEWELCOME_H
#define WIZARDPAGEWELCOME_H

#include "wizardpage.h"

#include <memory>

class CWizardPageWelcomePrivate;
class QVBoxLayout;

/// The first page of a wizard: a tall picture down the left side with an icon over it, and a
/// white header with a large title to its right.
class CWizardPageWelcome : public CWizardPage
{
    Q_OBJECT

public:
    explicit CWizardPageWelcome(QWidget *parent = nullptr, const char *name = nullptr,
        Qt::WindowFlags flags = Qt::WindowFlags());
    ~CWizardPageWelcome() override;

    QPixmap icon() const;
    /// Where the page's own content goes: below the header, right of the side picture.
    QVBoxLayout *contentLayout() const;

public Q_SLOTS:
    /// A null picture hides the icon.
    virtual void setIcon(const QPixmap &icon);

private:
    Q_DISABLE_COPY(CWizardPageWelcome)
    std::unique_ptr<CWizardPageWelcomePrivate> const d;
};

#endif // WIZARDPAGEWELCOME_H
