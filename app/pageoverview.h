#ifndef PAGEOVERVIEW_H
#define PAGEOVERVIEW_H

#include "wizardpageinterior.h"

class QCheckBox;
class QLabel;
class QTextEdit;

/// The summary before the upgrade: its texts, the settings table and the confirmation box.
class CPageOverview : public CWizardPageInterior
{
    Q_OBJECT

public:
    explicit CPageOverview(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageOverview() override;

    QLabel *TextLabel7 = nullptr;
    QTextEdit *editSettings = nullptr;
    QLabel *labelHelp = nullptr;
    QCheckBox *btnIAgree = nullptr;

public Q_SLOTS:
    virtual void btnIAgree_clicked();
    virtual void setActive();
    virtual void wizardNext();

private:
    Q_DISABLE_COPY(CPageOverview)
};

#endif // PAGEOVERVIEW_H
