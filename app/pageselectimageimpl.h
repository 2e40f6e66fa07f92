#ifndef PAGESELECTIMAGEIMPL_H
#define PAGESELECTIMAGEIMPL_H

#include "ui_pageselectimage.h"

#include <QStringList>

#include <memory>

class CPageSelectImageImplPrivate;

/// Lists the image files beside the program that suit the selected device, preselects the
/// newest compatible one, lets the user pick another file or directory with Have Disk, and on
/// Next opens the chosen file as the wizard's image.
class CPageSelectImageImpl : public CWizardPageInterior, private Ui::CPageSelectImage
{
    Q_OBJECT

public:
    static constexpr int MaxPathLength = 128;

    explicit CPageSelectImageImpl(QWidget *parent = nullptr, const char *name = nullptr);
    ~CPageSelectImageImpl() override;

    /// The image extension, without the dot.
    static QString imageExtension();
    /// The image files of dir: plain files whose extension is "bin" in any case, by name.
    static QStringList imageFilesIn(const QString &dir);
    /// Where images are looked for, in this order: the program's folder (not for an installed
    /// program), the user's image
    /// folder ($XDG_DATA_HOME/nerovia-upgrade-wizard/images), the installed data folder's
    /// images and the user's download folder. Folders that do not exist are left out.
    static QStringList imageFolders();
    /// Whether images are looked for beside the program: not where it is installed (its
    /// resource folder is <prefix>/share/...), which would be a system program folder.
    static bool looksBesideProgram(const QString &exeDir, const QString &resourceDir);
    /// The folder the Have Disk dialog starts in: the download folder, else the program's (the
    /// home folder for an installed program).
    static QString haveDiskStartFolder();

    QStringList imagePaths() const;
    bool isFromDisk() const;
    /// What Have Disk does with the path the user confirmed; false when the path is refused.
    bool useDiskSelection(const QString &path);

private Q_SLOTS:
    void listBuilds_selectionChanged(QTreeWidgetItem *item);
    void listBuilds_slotClicked(QTreeWidgetItem *item);
    void btnHaveDisk_clicked();
    void setActive();
    void wizardBack();
    void wizardNext();

private:
    /// The list's minimum width: every column whole, the file name up to a bound.
    void fitListToItsColumns();
    /// Reads the image folders once, at the first call.
    void scanProgramDir() const;
    void addImage(const QString &path, const QString &board, const QString &build,
        const QString &variant, bool sameBoardOnly);
    void addImagesFromDir(
        const QString &dir, const QString &board, const QString &build, const QString &variant);
    void selectNewestCompatible();

    friend class CPageTestAccess;
    Q_DISABLE_COPY(CPageSelectImageImpl)
    std::unique_ptr<CPageSelectImageImplPrivate> const d;
};

#endif // PAGESELECTIMAGEIMPL_H
