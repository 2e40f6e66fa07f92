#include "pageselectimageimpl.h"

#include "applog_p.h"
#include "appproperties.h"
#include "bootloaderimage.h"
#include "deviceproperties.h"
#include "havediskdlg.h"
#include "imageitem.h"
#include "mywizard.h"
#include "wizardhelpers_p.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLocale>
#include <QPointer>
#include <QScrollBar>
#include <QStandardPaths>
#include <QStyle>
#include <QTimer>
#include <QTreeWidget>

class CPageSelectImageImplPrivate
{
public:
    // True while the list comes from Have Disk; setActive() then leaves it alone, and wizardBack()
    // ends that state.
    bool fromDisk = false;
    // The device the list was last filled for. Together with a non-empty selectedVersion it lets
    // setActive() keep the list and the user's choice when the page is shown again for the same
    // device.
    QString listedAntId;
    QString selectedVersion;
    // The image folders are read when the list is first needed, not at start-up: the
    // program's folder (bin/ when installed) and the download folder can hold thousands of
    // entries, and most starts reach this page late or never.
    QStringList imagePaths;
    // Set at the first scan and not reset, so files added to the folders later do not appear in
    // this page's list.
    bool scanned = false;
    // The form's warning for a device without images beside the program.
    QString noImageText;
};

CPageSelectImageImpl::CPageSelectImageImpl(QWidget *parent, const char *name)
    : CWizardPageInterior(parent, name)
    , d(new CPageSelectImageImplPrivate)
{
    setupUi(this);
    contentLayout()->addWidget(pageContent);
    connect(this, &CWizardPage::setActive, this, &CPageSelectImageImpl::setActive);
    connect(this, &CWizardPage::wizardBack, this, &CPageSelectImageImpl::wizardBack);
    connect(this, &CWizardPage::wizardNext, this, &CPageSelectImageImpl::wizardNext);
    connect(btnHaveDisk, &QPushButton::clicked, this, &CPageSelectImageImpl::btnHaveDisk_clicked);
    // Kept because useDiskSelection() overwrites the label with a path-specific text; setActive()
    // puts this one back.
    d->noImageText = labelWarning->text();
    listBuilds->setAllColumnsShowFocus(true);
    // Every column is as wide as its texts, so that the remark ("Not compatible", "Downgrade")
    // is seen without scrolling; the file name takes what is left and loses its middle first.
    QHeaderView *header = listBuilds->header();
    header->setStretchLastSection(false);
    header->setSectionResizeMode(QHeaderView::ResizeToContents);
    header->setSectionResizeMode(CImageItem::FileColumn, QHeaderView::Stretch);
    listBuilds->setTextElideMode(Qt::ElideMiddle);
    // Also fires for setCurrentItem(), so a preselected row passes through the same handler as one
    // the user picks.
    connect(listBuilds, &QTreeWidget::currentItemChanged, this,
        [this](
            QTreeWidgetItem *current, QTreeWidgetItem *) { listBuilds_selectionChanged(current); });
    // A click on the row that is already current changes no current item, so clicks are handled as
    // well.
    connect(listBuilds, &QTreeWidget::itemClicked, this,
        [this](QTreeWidgetItem *item, int) { listBuilds_slotClicked(item); });
}

// Defined here, where the private class is complete, so that unique_ptr can delete it.
CPageSelectImageImpl::~CPageSelectImageImpl() = default;

QString CPageSelectImageImpl::imageExtension()
{
    return QStringLiteral("bin");
}

QStringList CPageSelectImageImpl::imageFilesIn(const QString &dir)
{
    QStringList paths;
    const QDir directory(dir);
    // Hidden files are included, and the order ignores case. This order matters later: among
    // images of equal version the first one listed is preselected.
    const QFileInfoList entries
        = directory.entryInfoList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase);
    for (const QFileInfo &entry : entries) {
        // suffix() is the part after the last dot, so "a.1.BIN" matches through "BIN" while
        // "a.bin.old" does not.
        if (entry.suffix().compare(imageExtension(), Qt::CaseInsensitive) == 0)
            paths.append(entry.absoluteFilePath());
    }
    return paths;
}

QStringList CPageSelectImageImpl::imagePaths() const
{
    // Scans on demand, so a caller gets the full list even before the page was shown.
    scanProgramDir();
    return d->imagePaths;
}

bool CPageSelectImageImpl::isFromDisk() const
{
    return d->fromDisk;
}

QStringList CPageSelectImageImpl::imageFolders()
{
    CApplication *app = CApplication::instance();
    const QString userImages = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation)
        + QLatin1String("/" NEROVIA_APP_NAME "/images");
    const QString programDir = WizardHelpers::exeDir();
    const bool besideProgram
        = looksBesideProgram(programDir, app ? app->resourceDir() : programDir);
    const QStringList candidates = {besideProgram ? programDir : QString(), userImages,
        app ? app->resourceDir() + QLatin1String("/images") : QString(),
        QStandardPaths::writableLocation(QStandardPaths::DownloadLocation)};
    QStringList folders;
    QStringList seen;
    for (const QString &candidate : candidates) {
        const QFileInfo info(candidate);
        if (candidate.isEmpty() || !info.isDir() || seen.contains(info.canonicalFilePath()))
            continue;
        seen.append(info.canonicalFilePath());
        folders.append(info.absoluteFilePath());
    }
    return folders;
}

bool CPageSelectImageImpl::looksBesideProgram(const QString &exeDir, const QString &resourceDir)
{
    // Run from a build tree or an unpacked folder, the resource folder is the program's own
    // folder or "Resources" inside it.
    const QString program = QDir::cleanPath(exeDir);
    const QString resources = QDir::cleanPath(resourceDir);
    return resources == program || resources.startsWith(program + QLatin1Char('/'));
}

QString CPageSelectImageImpl::haveDiskStartFolder()
{
    const QString downloads = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    if (QFileInfo(downloads).isDir())
        return downloads;
    CApplication *app = CApplication::instance();
    const QString programDir = WizardHelpers::exeDir();
    return looksBesideProgram(programDir, app ? app->resourceDir() : programDir) ? programDir
                                                                                 : QDir::homePath();
}

void CPageSelectImageImpl::scanProgramDir() const
{
    if (d->scanned)
        return;
    // Set before reading, so folders without any image are not searched again at each activation
    // either.
    d->scanned = true;
    for (const QString &folder : imageFolders())
        d->imagePaths += imageFilesIn(folder);
}

void CPageSelectImageImpl::addImage(const QString &path, const QString &board, const QString &build,
    const QString &variant, bool sameBoardOnly)
{
    if (WizardHelpers::hasProperty(AppProperty::ExpertMode))
        sameBoardOnly = false;
    CBootLoaderImage image(path);
    if (!image.open(QIODevice::ReadOnly))
        return;
    CUpgradePreflight::DeviceFacts device;
    device.board = board;
    device.build = build;
    device.variant = variant;
    const CUpgradePreflight::Compatibility check
        = CUpgradePreflight::compatibility(device, CUpgradePreflight::ImageFacts::of(image));
    const bool compatible = check.compatible;
    const QString remark = WizardHelpers::remarkText(check.remark);
    if (sameBoardOnly && image.boardName() != board) {
        image.close();
        return;
    }
    auto *item = new CImageItem(listBuilds);
    item->path = path;
    item->compatible = compatible;
    item->version = image.version();
    const QFileInfo info(path);
    item->setText(CImageItem::FileColumn, info.fileName());
    item->setToolTip(CImageItem::FileColumn, QDir::toNativeSeparators(path));
    item->setIcon(
        CImageItem::FileColumn, CMyWizard::picture(QStringLiteral("neroviaIcon16x16.png")));
    item->setText(CImageItem::BoardColumn, image.boardName());
    QString version = image.version();
    const QString imageVariant = image.buildVariant();
    if (!imageVariant.isEmpty() && imageVariant != QLatin1String("AA"))
        version += QStringLiteral(" (") + imageVariant + QLatin1Char(')');
    item->setText(CImageItem::VersionColumn, version);
    item->setText(CImageItem::ConfigColumn,
        image.configVersion() == QLatin1String("0.0.0") ? QStringLiteral("-")
                                                        : image.configVersion());
    QDateTime created = info.birthTime();
    if (!created.isValid())
        created = info.lastModified();
    item->setText(CImageItem::DateColumn, QLocale().toString(created.date(), QLocale::ShortFormat));
    item->setText(CImageItem::RemarkColumn, remark);
    image.close();
}

void CPageSelectImageImpl::addImagesFromDir(
    const QString &dir, const QString &board, const QString &build, const QString &variant)
{
    // A directory may hold images for many boards, so only those for the device's board are
    // listed, unless expert mode lifts the filter.
    for (const QString &path : imageFilesIn(dir))
        addImage(path, board, build, variant, true);
}

// An upgrade wizard that preselects a downgrade flashes older software on the operator's
// auto-run: the newest compatible image wins, the first of equal versions in list order. The
// installed version or an older one is preselected only when nothing newer is listed.
void CPageSelectImageImpl::selectNewestCompatible()
{
    setEnabledNext(false);
    CImageItem *newest = nullptr;
    for (int i = 0; i < listBuilds->topLevelItemCount(); ++i) {
        auto *item = static_cast<CImageItem *>(listBuilds->topLevelItem(i));
        if (item->compatible
            && (!newest || CBootLoaderImage::compareVersions(item->version, newest->version) > 0))
            newest = item;
    }
    if (newest) {
        listBuilds->setCurrentItem(newest);
        newest->setSelected(true);
        listBuilds->scrollToItem(newest);
        setEnabledNext(true);
    }
    labelWarning->setVisible(listBuilds->topLevelItemCount() == 0);
    fitListToItsColumns();
}

void CPageSelectImageImpl::fitListToItsColumns()
{
    // The list asks for the width of all its columns, the file name whole up to about 48
    // characters: the window grows to it (in a language with longer words, with a large
    // font); a longer name loses its middle.
    const int fileCap = listBuilds->fontMetrics().averageCharWidth() * 48;
    int width = 0;
    for (int column = 0; column < listBuilds->columnCount(); ++column) {
        int needed = qMax(static_cast<QAbstractItemView *>(listBuilds)->sizeHintForColumn(column),
            listBuilds->header()->sectionSizeHint(column));
        if (column == CImageItem::FileColumn)
            needed = qMin(needed, fileCap);
        width += needed;
    }
    width += 2 * listBuilds->frameWidth()
        + listBuilds->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, listBuilds);
    listBuilds->setMinimumWidth(width);
}

void CPageSelectImageImpl::setActive()
{
    auto *wiz = qobject_cast<CMyWizard *>(wizard());
    if (!wiz)
        return;
    const CNeroviaDev &device = wiz->selectedDevice();
    labelDevice->setText(device.name() + QStringLiteral(" - ") + device.antId()
        + QStringLiteral(" - ") + device.boardName() + QStringLiteral(" - ") + device.build(true));
    if (d->fromDisk)
        return;
    if (!d->selectedVersion.isEmpty() && d->listedAntId == device.antId())
        return;

    listBuilds->clear();
    labelWarning->setText(d->noImageText);
    const QString variant = device.property(DeviceProperty::BuildVariant);
    scanProgramDir();
    for (const QString &path : std::as_const(d->imagePaths))
        addImage(path, device.boardName(), device.build(false), variant, true);
    selectNewestCompatible();
    d->listedAntId = device.antId();

    if (!WizardHelpers::property(AppProperty::AutoRun).isEmpty()) {
        QPointer<CPageSelectImageImpl> self(this);
        QTimer::singleShot(WizardHelpers::autoRunTimeout(), this, [self] {
            if (!self || !self->wizard() || self->wizard()->currentPage() != self)
                return;
            // Without an image the later pages would read the device's configuration and
            // then fail on the missing file; the page's warning says what is wrong.
            if (!self->enabledNext()) {
                qCWarning(lcImagePage,
                    "auto-run stops: no system software image can be chosen "
                    "for the device");
                return;
            }
            self->pageNext();
        });
        d->listedAntId.clear();
        d->selectedVersion.clear();
    }
    if (WizardHelpers::hasProperty(AppProperty::GuiTest))
        setEnabledNext(true);
}

void CPageSelectImageImpl::listBuilds_selectionChanged(QTreeWidgetItem *item)
{
    if (!item) {
        setEnabledNext(false);
        return;
    }
    auto *image = static_cast<CImageItem *>(item);
    d->selectedVersion = image->version;
    CUpgradePreflight::Compatibility compatibility;
    compatibility.compatible = image->compatible;
    setEnabledNext(CUpgradePreflight::canChoose(compatibility, WizardHelpers::preflightOptions()));
}

void CPageSelectImageImpl::listBuilds_slotClicked(QTreeWidgetItem *item)
{
    listBuilds_selectionChanged(item);
}

void CPageSelectImageImpl::btnHaveDisk_clicked()
{
    CHaveDiskDlg dialog(this, nullptr, true);
    dialog.setWindowTitle(tr("File From Disk"));
    dialog.setText(tr("Browse for the appropriate system software file and click OK."));
    dialog.setTextCopyFrom(tr("Copy system software file from:"));
    dialog.setFileName(haveDiskStartFolder());
    dialog.setFilter(tr("System software files (*.%1);;All files (*.*)").arg(imageExtension()));
    // Cancelling leaves the list, the selection and fromDisk as they were.
    if (dialog.exec() != QDialog::Accepted)
        return;
    useDiskSelection(dialog.fileName());
}

bool CPageSelectImageImpl::useDiskSelection(const QString &path)
{
    if (path.size() > MaxPathLength) {
        CApplication::messageBox(this,
            tr("A full path name length longer than 128 characters is not allowed.\n"
               "Please select a valid file/path."),
            CApplication::Critical, CApplication::Ok);
        return false;
    }
    auto *wiz = qobject_cast<CMyWizard *>(wizard());
    if (!wiz)
        return false;
    const CNeroviaDev &device = wiz->selectedDevice();
    const QString variant = device.property(DeviceProperty::BuildVariant);
    setEnabledNext(false);
    listBuilds->clear();
    if (QFileInfo(path).isDir())
        addImagesFromDir(path, device.boardName(), device.build(false), variant);
    else
        addImage(path, device.boardName(), device.build(false), variant, false);
    d->fromDisk = true;
    // An empty list says where nothing was found, so that a mistyped path shows as one.
    if (listBuilds->topLevelItemCount() == 0) {
        labelWarning->setText(
            tr("No system software file was found at \"%1\".\nIf you want to specify another "
               "file, click Have Disk.")
                .arg(QDir::toNativeSeparators(path)));
    }
    selectNewestCompatible();
    return true;
}

void CPageSelectImageImpl::wizardBack()
{
    // A list from the image folders is kept, so that coming back with the same device restores it
    // with its selection.
    if (!d->fromDisk)
        return;
    // The empty path replaces the disk file that Next may have opened as the wizard's image.
    if (auto *wiz = qobject_cast<CMyWizard *>(wizard()))
        wiz->openImageFile(QString());
    listBuilds->clear();
    d->fromDisk = false;
    // An empty version makes the next setActive() rebuild the list from the image folders, even
    // for the same device.
    d->selectedVersion.clear();
}

void CPageSelectImageImpl::wizardNext()
{
    if (WizardHelpers::hasProperty(AppProperty::GuiTest))
        return;
    auto *wiz = qobject_cast<CMyWizard *>(wizard());
    auto *item = static_cast<CImageItem *>(listBuilds->currentItem());
    // Without a current row the wizard's image is left unchanged.
    if (wiz && item)
        wiz->openImageFile(item->path);
}
