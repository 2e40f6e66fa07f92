#ifndef MYWIZARD_H
#define MYWIZARD_H

#include "neroviadev.h"
#include "wizard.h"

#include <QList>
#include <QPixmap>

#include <memory>

class CBootLoaderImage;
class CBootLoaderUsbRelay;
class CMyWizardPrivate;

/// The upgrade wizard window: its eleven pages, the data they share (devices found, the
/// device chosen, the image file, the outcome of the upgrade) and the page flow.
class CMyWizard : public CWizard
{
    Q_OBJECT

public:
    /// Page positions in the page list.
    enum PageIndex {
        PageWelcome = 0,
        PageLicense,
        PageDiscover,
        PageNotFound,
        PageSelectDevice,
        PageDevice,
        PageSelectImage,
        PageOverview,
        PageUpgrade,
        PageFailed,
        PageCompletion,
        PageCount
    };

    /// When the pages after the Welcome page are made.
    enum PageBuilding {
        AllPagesNow,
        /// After the window's first frame (or before it moves on): a start that knows the
        /// window's size already need not make and measure them before it shows the window.
        WelcomePageFirst
    };

    explicit CMyWizard(
        QWidget *parent = nullptr, const char *name = nullptr, PageBuilding building = AllPagesNow);
    ~CMyWizard() override;

    /// Makes the pages not made yet; pagesBuilt() follows when there were any.
    void buildPages();
    /// The size the window takes for all its pages made so far, as its first show gives it.
    QSize naturalSize() const;

    CWizardPage *nextPage(CWizardPage *current, CWizardPage *next) override;
    void aboutToShowPage(CWizardPage *page) override;
    bool canClose() override;

    const QList<CNeroviaDev> &foundDevices() const;
    void addFoundDevice(const CNeroviaDev &device);
    void removeFoundDevice(const CNeroviaDev &device);
    /// Also forgets the selected device.
    void clearFoundDevices();

    CNeroviaDev &selectedDevice();
    /// Copies device unless it has the identifier of the one already selected.
    void selectDevice(const CNeroviaDev &device);

    /// The devices an expert chose together from the list, in its order: their run goes
    /// through one CFleetUpgrade. Empty (or one device) for the upgrade of selectedDevice()
    /// alone.
    const QList<CNeroviaDev> &chosenDevices() const;
    /// A device chosen already keeps its copy, and so the access it was granted.
    void chooseDevices(const QList<CNeroviaDev> &devices);
    /// After a run: what the run learnt of each chosen device (its new build, its mode).
    void updateChosenDevice(int index, const CNeroviaDev &device);
    /// More than one device was chosen.
    bool isSeveralChosen() const;

    /// How one device of a run of several ended, as the last pages list it.
    struct DeviceResult
    {
        QString name;
        QString antId;
        QString buildBefore;
        QString buildAfter;
        /// Counts as upgraded (the completion page), also when only its configuration could
        /// not be put back for its password.
        bool succeeded = false;
        /// What came of it, in the user's words.
        QString result;
    };
    /// The results of a run of several devices; setUpgradeResult() clears them.
    void setDeviceResults(const QList<DeviceResult> &results);
    QList<DeviceResult> deviceResults() const;

    QString deviceFilter() const;
    void setDeviceFilter(const QString &filter);

    CBootLoaderImage &imageFile();
    /// Closes the image; an empty name leaves it closed and gives true.
    bool openImageFile(const QString &fileName);

    void setUpgradeResult(int result, int detail);
    int upgradeResult() const;
    int upgradeResultDetail() const;
    /// What the failed page says beyond the error's text: details, the folder that keeps the
    /// device's configuration, and whether the new software runs although the restore failed.
    /// setUpgradeResult() clears them.
    void setUpgradeReport(
        const QString &details, const QString &backupFolder, bool newSoftwareInstalled);
    QString upgradeDetails() const;
    QString upgradeBackupFolder() const;
    bool isNewSoftwareInstalled() const;
    /// What failed, where the error's own text would mislead (CUpgradeSession::
    /// failureSummary()); the failed page shows it instead. setUpgradeResult() clears it.
    void setUpgradeFailure(const QString &summary);
    QString upgradeFailure() const;

    /// One of the program's own pictures, by file name.
    static QPixmap picture(const QString &name);
    /// The relay for USB-attached devices, made just before the Discover page is first shown.
    CBootLoaderUsbRelay *usbRelay() const;

    /// What the start-up check found about the download ports on some interfaces (a DHCP
    /// server on another one); the Discover page shows it.
    void setPortWarnings(const QStringList &warnings);
    QStringList portWarnings() const;

public Q_SLOTS:
    void slotAuthenticated();
    void slotAuthenticationFailed();
    void slotNext() override;
    void slotBack() override;

Q_SIGNALS:
    void pagesBuilt();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    CWizardPage *makePage(int index);
    void addBuiltPage(int index);
    void nameControls(CWizardPage *page);
    QPixmap configuredPicture(const char *key);
    /// A pending backup of the selected device: asks (unless in auto-run) whether to restore
    /// it, and if so prepares the upgrade page for it.
    bool offerRestore();
    /// The device to unlock before the device pages are left: the selected one, or the first
    /// chosen one that has not granted access; null when none is locked.
    CNeroviaDev *lockedDevice();
    CWizardPage *leaveDevicePage(CWizardPage *current, CWizardPage *next);

    Q_DISABLE_COPY(CMyWizard)
    std::unique_ptr<CMyWizardPrivate> const d;
};

#endif // MYWIZARD_H
