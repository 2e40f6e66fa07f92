/*
 * Declares a page whose label pointers are public and stay null until the constructor creates the
 * labels.
 */
#ifndef PAGENOTFOUND_H
#define PAGENOTFOUND_H

#include "wizardpageinterior.h"

class QLabel;

/// The page shown when no device answered: what to check.
class CPageNotFound : public CWizardPageInterior
{
    Q_OBJECT

public:
    explicit CPageNotFound(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageNotFound() override;

    QLabel *PixmapLabel1 = nullptr;
    QLabel *TextLabel1 = nullptr;
    QLabel *TextLabel2 = nullptr;
    // TextLabelNumber[i] and TextLabelItem[i] together form row i of the list of checks.
    QLabel *TextLabelNumber[4] = {};
    QLabel *TextLabelItem[4] = {};
    QLabel *TextLabel7 = nullptr;

public Q_SLOTS:
    virtual void wizardBack();

private:
    Q_DISABLE_COPY(CPageNotFound)
};

#endif // PAGENOTFOUND_H
