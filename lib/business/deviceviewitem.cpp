#include "deviceviewitem.h"

#include "deviceview.h"
#include "picture.h"

#include <QIcon>

class CDeviceViewItemPrivate
{
public:
    std::unique_ptr<CNeroviaDev> device;
    CDeviceView *view = nullptr;
    QString iconName;
};

namespace {

const QString noAccess = QStringLiteral("-");
const QString failed = QStringLiteral("?");

QIcon embeddedIcon(const QString &name)
{
    return CPicture::icon(name, QSize(16, 16));
}

} // namespace

CDeviceViewItem::CDeviceViewItem(CDeviceView *view, const CNeroviaDev &device)
    : CObject(nullptr)
    , QTreeWidgetItem(view)
    , d(new CDeviceViewItemPrivate)
{
    d->view = view;
    setDevice(device);
    QString icon = QStringLiteral("device");
    if (!d->device->isOperational())
        icon = QStringLiteral("devicebootloader");
    else if (!d->device->isAccessGranted())
        icon = QStringLiteral("devicepassw");
    showState(icon);
}

void CDeviceViewItem::showState(const QString &icon)
{
    d->iconName = icon;
    setIcon(NameColumn, embeddedIcon(icon));
    // A screen reader reads the picture's meaning with the name.
    QString state;
    if (icon == QLatin1String("devicebootloader"))
        state = CDeviceView::tr("runs its bootloader");
    else if (icon == QLatin1String("devicepassw"))
        state = CDeviceView::tr("locked, asks for a password");
    setData(NameColumn, Qt::AccessibleDescriptionRole, state);
    setData(NameColumn, Qt::AccessibleTextRole,
        state.isEmpty() ? text(NameColumn)
                        : CDeviceView::tr("%1, %2").arg(text(NameColumn), state));
}

CDeviceViewItem::~CDeviceViewItem()
{
    // Destroying a device with a running action makes it emit actionFailed; cutting the
    // connections first keeps that signal from a row that is itself being destroyed.
    if (d->device)
        QObject::disconnect(d->device.get(), nullptr, nullptr, nullptr);
}

CNeroviaDev *CDeviceViewItem::device() const
{
    return d->device.get();
}

QString CDeviceViewItem::iconName() const
{
    return d->iconName;
}

namespace {

void setDetailColumns(
    QTreeWidgetItem *item, const QString &address, const QString &version, const QString &board)
{
    item->setText(CDeviceViewItem::AddressColumn, address);
    item->setText(CDeviceViewItem::VersionColumn, version);
    item->setText(CDeviceViewItem::BoardColumn, board);
}

QString firstAddress(const CNeroviaDev &device)
{
    const CIpAddress address = device.ipAddress(0);
    return address.isValid() ? address.toString(false) : QString();
}

void fill(QTreeWidgetItem *item, const CNeroviaDev &device)
{
    setDetailColumns(item, firstAddress(device), device.build(false), device.boardName());
}

} // namespace

void CDeviceViewItem::setDevice(const CNeroviaDev &device)
{
    // Same id: the held object stays, so pointers obtained from device() and the connections
    // remain valid. If the new data is incomplete, the held copy asks the device itself and the
    // old texts stand until the reply arrives.
    if (d->device && d->device->antId() == device.antId()) {
        if (device.isPasswordProtected()) {
            d->device->getInfo();
            return;
        }
        d->device->updateFrom(device);
        if (!device.isAccessGranted()) {
            setDetailColumns(this, noAccess, noAccess, noAccess);
            return;
        }
        fill(this, *d->device);
        return;
    }

    // Another id: the old copy is cut off before it is replaced, since its destructor reports an
    // unfinished action as failed.
    if (d->device)
        QObject::disconnect(d->device.get(), nullptr, nullptr, nullptr);
    d->device = std::make_unique<CNeroviaDev>(device);
    connect(d->device.get(), &CNeroviaDev::actionFinished, this,
        &CDeviceViewItem::slotDeviceActionFinished);
    connect(d->device.get(), &CNeroviaDev::actionFailed, this,
        &CDeviceViewItem::slotDeviceActionFailed);
    setText(NameColumn, d->device->name());
    setText(SerialColumn, d->device->antId());
    if (d->device->isPasswordProtected()) {
        setDetailColumns(this, QString(), QString(), QString());
        d->device->getInfo();
        return;
    }
    fill(this, *d->device);
}

CNeroviaDev *CDeviceViewItem::releaseDevice()
{
    if (d->device)
        QObject::disconnect(d->device.get(), nullptr, nullptr, nullptr);
    // The caller now owns the pointer; device() returns null until setDevice() stores a new copy.
    return d->device.release();
}

void CDeviceViewItem::slotDeviceActionFinished(
    CNeroviaDev::Action action, const QString &, const QByteArray &)
{
    const bool refreshes
        = action == CNeroviaDev::ActionAuthenticate || action == CNeroviaDev::ActionGetInfo;
    if (refreshes && d->device) {
        QString version = d->device->build(false);
        if (version == QLatin1String("Unknown") && d->view)
            Q_EMIT d->view->processUnknownVersion(version);
        setDetailColumns(this, firstAddress(*d->device), version, d->device->boardName());
        if (d->device->isAccessGranted())
            showState(QStringLiteral("device"));
    }
    emitSignal(&CDeviceViewItem::devicePropertiesUpdated, this);
}

void CDeviceViewItem::slotDeviceActionFailed(
    CNeroviaDev::Action action, CNeroviaDev::Error error, const QString &)
{
    if (action == CNeroviaDev::ActionGetInfo && d->device) {
        if (error == CNeroviaDev::ErrorAuthentication) {
            setDetailColumns(this, noAccess, noAccess, noAccess);
            showState(QStringLiteral("devicepassw"));
        } else {
            setDetailColumns(this, failed, failed, failed);
        }
    }
    emitSignal(&CDeviceViewItem::devicePropertiesUpdated, this);
}
