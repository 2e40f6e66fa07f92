#ifndef DEVICEVIEW_H
#define DEVICEVIEW_H

#include <QTreeWidget>

#include <memory>

class CDeviceViewItem;
class CDeviceViewPrivate;
class CNeroviaDev;

/// The live list of found devices: one row per device identifier, each row holding its own copy
/// of the device and refreshing itself from that copy's results.
class CDeviceView : public QTreeWidget
{
    Q_OBJECT

public:
    explicit CDeviceView(QWidget *parent = nullptr, const char *name = nullptr,
        Qt::WindowFlags flags = Qt::WindowFlags());
    ~CDeviceView() override;

    /// Adds a row for the device, or updates the row that has its identifier.
    CDeviceViewItem *addDevice(const CNeroviaDev &device);
    /// Removes the device's row and hands its device copy to the caller; null without a row.
    CNeroviaDev *takeDevice(const CNeroviaDev &device);
    CDeviceViewItem *findItem(const QString &antId) const;
    CDeviceViewItem *selectedItem() const;

Q_SIGNALS:
    void selectionChanged(CDeviceViewItem *item);
    void selectionUpdated(CDeviceViewItem *item);
    void doubleClicked(CDeviceViewItem *item);
    void devicePropertiesUpdated(CDeviceViewItem *item);
    /// A receiver may replace the version text "Unknown" before it is shown.
    void processUnknownVersion(QString &version);

public Q_SLOTS:
    virtual void slotSelectionChanged(QTreeWidgetItem *item);
    virtual void slotDoubleClicked(QTreeWidgetItem *item);
    virtual void slotClicked(QTreeWidgetItem *item);
    virtual void slotDevicePropertiesUpdated(CDeviceViewItem *item);
    virtual void slotSelectedDevicePropertiesUpdated(CDeviceViewItem *item);

protected:
    void mouseReleaseEvent(QMouseEvent *event) override;

private:
    Q_DISABLE_COPY(CDeviceView)
    std::unique_ptr<CDeviceViewPrivate> const d;
};

#endif // DEVICEVIEW_H
