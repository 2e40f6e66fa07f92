/*
 * Keeps a sortable, single-selection list of devices keyed by the text in the serial column, and
 * turns the tree widget's own signals into ones that carry the device row. addDevice() creates or
 * refreshes a row, takeDevice() removes one and gives up its device. Rows made by addDevice()
 * report their updates to the view; those that have been selected also feed selectionUpdated(),
 * filtered to the current selection. Top-level rows must be CDeviceViewItem objects, because the
 * casts are unchecked.
 */
#include "deviceview.h"

#include "deviceviewitem.h"

#include <QHeaderView>
#include <QMouseEvent>

class CDeviceViewPrivate
{
public:
    // While a row is taken out, the view's own selection change is not reported again.
    bool takingRow = false;
};

CDeviceView::CDeviceView(QWidget *parent, const char *name, Qt::WindowFlags flags)
    : QTreeWidget(parent)
    , d(new CDeviceViewPrivate)
{
    if (name)
        setObjectName(QString::fromLatin1(name));
    if (flags)
        setWindowFlags(flags);
    setHeaderLabels({tr("Name"), tr("Serial #"), tr("IP Address"), tr("Version"), tr("Board")});
    setRootIsDecorated(false);
    setAllColumnsShowFocus(true);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSortingEnabled(true);
    header()->setSortIndicatorShown(true);
    header()->setSectionResizeMode(QHeaderView::ResizeToContents);
    header()->setStretchLastSection(true);

    connect(this, &QTreeWidget::itemSelectionChanged, this,
        [this] { slotSelectionChanged(selectedItems().value(0)); });
    connect(this, &QTreeWidget::itemClicked, this,
        [this](QTreeWidgetItem *item) { slotClicked(item); });
    connect(this, &QTreeWidget::itemDoubleClicked, this,
        [this](QTreeWidgetItem *item) { slotDoubleClicked(item); });
}

CDeviceView::~CDeviceView() = default;

CDeviceViewItem *CDeviceView::findItem(const QString &antId) const
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        auto *item = static_cast<CDeviceViewItem *>(topLevelItem(i));
        if (item->text(CDeviceViewItem::SerialColumn) == antId)
            return item;
    }
    return nullptr;
}

CDeviceViewItem *CDeviceView::selectedItem() const
{
    return static_cast<CDeviceViewItem *>(selectedItems().value(0));
}

CDeviceViewItem *CDeviceView::addDevice(const CNeroviaDev &device)
{
    // A known device keeps its row, and with it the connection made below, so its updates are not
    // reported twice.
    if (CDeviceViewItem *item = findItem(device.antId())) {
        item->setDevice(device);
        return item;
    }
    auto *item = new CDeviceViewItem(this, device);
    connect(item, &CDeviceViewItem::devicePropertiesUpdated, this,
        &CDeviceView::slotDevicePropertiesUpdated);
    return item;
}

CNeroviaDev *CDeviceView::takeDevice(const CNeroviaDev &device)
{
    CDeviceViewItem *item = findItem(device.antId());
    if (!item)
        return nullptr;
    // Receivers hear of the lost selection while the row still exists; the flag then mutes the
    // selection change that taking the row out can cause.
    if (item->isSelected())
        Q_EMIT selectionChanged(nullptr);
    d->takingRow = true;
    takeTopLevelItem(indexOfTopLevelItem(item));
    d->takingRow = false;
    // The device must be released from the row before the row is deleted; from here on it is the
    // caller's.
    CNeroviaDev *taken = item->releaseDevice();
    delete item;
    return taken;
}

void CDeviceView::slotSelectionChanged(QTreeWidgetItem *item)
{
    if (d->takingRow)
        return;
    auto *row = static_cast<CDeviceViewItem *>(item);
    Q_EMIT selectionChanged(row);
    // Selecting the row again must not add a second connection, or one update would be announced
    // several times. The connection stays when the selection moves on, hence the check in
    // slotSelectedDevicePropertiesUpdated().
    if (row)
        connect(row, &CDeviceViewItem::devicePropertiesUpdated, this,
            &CDeviceView::slotSelectedDevicePropertiesUpdated, Qt::UniqueConnection);
}

void CDeviceView::slotDoubleClicked(QTreeWidgetItem *item)
{
    Q_EMIT doubleClicked(static_cast<CDeviceViewItem *>(item));
}

void CDeviceView::slotClicked(QTreeWidgetItem *item)
{
    // A click on a row needs nothing here, as a change of selection is reported by
    // slotSelectionChanged().
    if (!item)
        Q_EMIT selectionChanged(nullptr);
}

void CDeviceView::slotDevicePropertiesUpdated(CDeviceViewItem *item)
{
    Q_EMIT devicePropertiesUpdated(item);
}

void CDeviceView::slotSelectedDevicePropertiesUpdated(CDeviceViewItem *item)
{
    if (item && item == selectedItem())
        Q_EMIT selectionUpdated(item);
}

void CDeviceView::mouseReleaseEvent(QMouseEvent *event)
{
    // A click on the empty part of the list is a click on no row.
    const bool onRow = itemAt(event->position().toPoint()) != nullptr;
    QTreeWidget::mouseReleaseEvent(event);
    if (!onRow && event->button() == Qt::LeftButton)
        slotClicked(nullptr);
}
