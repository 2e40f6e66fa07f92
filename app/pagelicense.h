#ifndef PAGELICENSE_H
#define PAGELICENSE_H

#include "wizardpageinterior.h"

class QLabel;
class QTextEdit;

/// The licence agreement page: its texts; Next and Cancel read Yes and No.
class CPageLicense : public CWizardPageInterior
{
    Q_OBJECT

public:
    explicit CPageLicense(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageLicense() override;

    QLabel *TextLabel1 = nullptr;
    QTextEdit *editLicense = nullptr;
    QLabel *TextLabel3 = nullptr;

public Q_SLOTS:
    virtual void setActive();
    virtual void wizardNext();

private:
    Q_DISABLE_COPY(CPageLicense)
};

#endif // PAGELICENSE_H
