/*
 * Declares a wizard page whose labels are public pointers and whose activation slot is virtual, so
 * that a subclass can fill the labels. CPageCompletionImpl is not such a subclass: it derives from
 * CWizardPageCompletion and takes its widgets from Ui::CPageCompletion, so a change here does not
 * reach it.
 */
#ifndef PAGECOMPLETION_H
#define PAGECOMPLETION_H

#include "wizardpagecompletion.h"

class QLabel;

/// The last page of a successful upgrade: its texts and the summary labels.
class CPageCompletion : public CWizardPageCompletion
{
    Q_OBJECT

public:
    explicit CPageCompletion(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageCompletion() override;

    QLabel *TextLabel1 = nullptr;
    QLabel *TextLabel3 = nullptr;
    QLabel *labelName = nullptr;
    QLabel *TextLabel2_2 = nullptr;
    QLabel *labelSerialNo = nullptr;
    QLabel *TextLabel4 = nullptr;
    QLabel *labelVersion = nullptr;
    QLabel *TextLabel4_2 = nullptr;
    QLabel *labelConfig = nullptr;
    QLabel *labelContinue = nullptr;
    QLabel *pixmapWarning = nullptr;
    QLabel *labelWarning = nullptr;

public Q_SLOTS:
    virtual void setActive();

private:
    Q_DISABLE_COPY(CPageCompletion)
};

#endif // PAGECOMPLETION_H
