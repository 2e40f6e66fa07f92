#ifndef DEVICEVIEWITEM_H
#define DEVICEVIEWITEM_H

#include "neroviadev.h"
#include "object.h"

#include <QTreeWidgetItem>

#include <memory>

class CDeviceView;
class CDeviceViewItemPrivate;

/// One row of the device list. It owns its copy of the device and shows what that copy learns:
/// "-" in the address, version and board columns while the device refuses access, "?" when
/// reading its information failed, nothing while the information is awaited.
class CDeviceViewItem : public CObject, public QTreeWidgetItem
{
    Q_OBJECT

public:
    enum Column { NameColumn = 0, SerialColumn, AddressColumn, VersionColumn, BoardColumn };

    CDeviceViewItem(CDeviceView *view, const CNeroviaDev &device);
    ~CDeviceViewItem() override;

    CNeroviaDev *device() const;
    void setDevice(const CNeroviaDev &device);
    /// Cuts the device's connections and hands it to the caller.
    CNeroviaDev *releaseDevice();
    /// The name of the picture in the first column: "device", "devicepassw" or
    /// "devicebootloader".
    QString iconName() const;

Q_SIGNALS:
    void devicePropertiesUpdated(CDeviceViewItem *item);

public Q_SLOTS:
    virtual void slotDeviceActionFinished(
        CNeroviaDev::Action action, const QString &result, const QByteArray &data);
    virtual void slotDeviceActionFailed(
        CNeroviaDev::Action action, CNeroviaDev::Error error, const QString &details);

private:
    /// The row's picture (device, devicepassw, devicebootloader) and its meaning in words, for
    /// screen readers.
    void showState(const QString &icon);

    Q_DISABLE_COPY(CDeviceViewItem)
    std::unique_ptr<CDeviceViewItemPrivate> const d;
};

#endif // DEVICEVIEWITEM_H
