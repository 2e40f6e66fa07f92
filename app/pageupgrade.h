/*
 * Declares the hand-built upgrade page with public widgets, row accessors and virtual slots. The
 * Row values tie it together: they number the rows on screen and index the picture and label
 * tables.
 */
#ifndef PAGEUPGRADE_H
#define PAGEUPGRADE_H

#include "wizardpageinterior.h"

class QLabel;
class QProgressBar;

/// The page that shows the upgrade running: six task rows and two progress bars.
class CPageUpgrade : public CWizardPageInterior
{
    Q_OBJECT

public:
    // The values run from 0 without gaps, and RowCount, last, is their number: 6. A new row goes
    // before RowCount and needs an entry at the same place in both tables.
    enum Row {
        RowDiscover = 0,
        RowGetConfig,
        RowWaitForBootLoader,
        RowTransferImage,
        RowFlashImage,
        RowPutConfig,
        RowCount
    };

    explicit CPageUpgrade(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageUpgrade() override;

    QLabel *TextLabel9 = nullptr;
    QLabel *imgDiscover = nullptr;
    QLabel *labelDiscover = nullptr;
    QLabel *imgGetConfig = nullptr;
    QLabel *labelGetConfig = nullptr;
    QLabel *imgWaitForBootLoader = nullptr;
    QLabel *labelWaitForBootLoader = nullptr;
    QLabel *imgTransferImage = nullptr;
    QLabel *labelTransferImage = nullptr;
    QLabel *imgFlashImage = nullptr;
    QLabel *labelFlashImage = nullptr;
    QLabel *imgPutConfig = nullptr;
    QLabel *labelPutConfig = nullptr;
    QLabel *TextLabel2 = nullptr;
    QProgressBar *progressBarDetail = nullptr;
    QLabel *TextLabel1 = nullptr;
    QProgressBar *progressBar = nullptr;

    // Null for a row outside 0 to RowCount - 1.
    QLabel *rowPicture(int row) const;
    QLabel *rowLabel(int row) const;

public Q_SLOTS:
    virtual void setActive();
    virtual void killActive();
    virtual void wizardCanceled();

private:
    Q_DISABLE_COPY(CPageUpgrade)
};

#endif // PAGEUPGRADE_H
