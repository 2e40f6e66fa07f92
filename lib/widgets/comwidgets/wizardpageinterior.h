#ifndef WIZARDPAGEINTERIOR_H
#define WIZARDPAGEINTERIOR_H

#include "wizardpage.h"

#include <memory>

class CWizardPageInteriorPrivate;
class QVBoxLayout;

/// A page between the first and the last: a white header band with a bold title, a sub-title
/// and a small picture at its right, and the page's content below.
class CWizardPageInterior : public CWizardPage
{
    Q_OBJECT

public:
    explicit CWizardPageInterior(QWidget *parent = nullptr, const char *name = nullptr,
        Qt::WindowFlags flags = Qt::WindowFlags());
    ~CWizardPageInterior() override;

    /// Where the page's own content goes: below the header.
    QVBoxLayout *contentLayout() const;

private:
    Q_DISABLE_COPY(CWizardPageInterior)
    std::unique_ptr<CWizardPageInteriorPrivate> const d;
};

#endif // WIZARDPAGEINTERIOR_H
