/*
 * Declares the hand-built form of the image choice page, with public widgets and virtual slots.
 * The constructor fills in the widgets and wires the page's signals; subclasses override the slots
 * to react.
 */
#ifndef PAGESELECTIMAGE_H
#define PAGESELECTIMAGE_H

#include "wizardpageinterior.h"

class QLabel;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

/// The image choice page: the device line, the list of image files and Have Disk.
class CPageSelectImage : public CWizardPageInterior
{
    Q_OBJECT

public:
    explicit CPageSelectImage(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageSelectImage() override;

    // Null until the constructor creates them. Qt's parent ownership frees the widgets, so callers
    // must not delete them.
    QLabel *TextLabel1_2 = nullptr;
    QLabel *labelDevice = nullptr;
    QLabel *TextLabel1 = nullptr;
    QTreeWidget *listBuilds = nullptr;
    QPushButton *btnHaveDisk = nullptr;
    QLabel *labelWarning = nullptr;

public Q_SLOTS:
    virtual void listBuilds_selectionChanged(QTreeWidgetItem *item);
    virtual void listBuilds_slotClicked(QTreeWidgetItem *item);
    virtual void btnHaveDisk_clicked();
    virtual void setActive();
    virtual void wizardBack();
    virtual void wizardNext();

private:
    Q_DISABLE_COPY(CPageSelectImage)
};

#endif // PAGESELECTIMAGE_H
