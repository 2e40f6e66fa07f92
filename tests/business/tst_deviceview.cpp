/*
 * Checks the device tree view, which keeps one row per device identifier and fills its columns and
 * icon from what the device reports. initTestCase() builds two linked network namespaces and
 * starts an emulator there that answers for twenty devices; all tests share it. openDevice()
 * fetches a real INFO reply from it, while lockedDevice() makes a device that has only a name and
 * an identifier. Once a row exists, several tests emit actionFinished or actionFailed on the row's
 * own device, so the reaction of the view can be checked without waiting for the network.
 */
#include "deviceview.h"
#include "deviceviewitem.h"
#include "netnslab.h"
#include "testsupport.h"

#include <QApplication>
#include <QFile>
#include <QHeaderView>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

// Lets the row pointer travel in a QVariant: QSignalSpy stores signal arguments that way, and
// value<CDeviceViewItem *>() reads them back.
Q_DECLARE_METATYPE(CDeviceViewItem *)

namespace {

// A device known only from its search reply: the row must ask it for INFO.
CNeroviaDev lockedDevice(const QString &antId)
{
    // The last argument marks the device as operational; bootLoaderRow() passes false.
    return CNeroviaDev(QStringLiteral("Router"), antId, true);
}

QStringList detailColumns(const QTreeWidgetItem *item)
{
    // Address, version, board: the expected lists in the tests are written in this order.
    return {item->text(CDeviceViewItem::AddressColumn), item->text(CDeviceViewItem::VersionColumn),
        item->text(CDeviceViewItem::BoardColumn)};
}

// The columns of a row filled from its emulated device, whose address is in the lab's subnet.
QStringList filled(const CDeviceViewItem *item)
{
    // The emulator's addresses are not written down in the tests, so the expected one is taken
    // from the device itself. Without the subnet check a device that got no address would make an
    // empty cell look right; the marker text matches no cell and fails the comparison.
    const QString address = item->device()->ipAddress(0).toString(false);
    if (!address.startsWith(QLatin1String("10.79.0.")))
        return {QStringLiteral("<no address from the emulator>")};
    // These are the --build and --board values given to the emulator in initTestCase() and have to
    // change together with them.
    return {address, QStringLiteral("6.1.7.2.0"), QStringLiteral("BANT-R")};
}

} // namespace

class tst_DeviceView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase();
    void cleanup();
    void columns();
    void rowShowsTheDevice();
    void sameIdentifierTwiceIsOneRow();
    void bootLoaderRow();
    void lockedDeviceAwaitsItsInfo();
    void secondReportOfALockedDeviceKeepsTheRow();
    void infoResults_data();
    void infoResults();
    void unknownVersionCanBeReplaced();
    void everyActionEndReportsTheRow();
    void takeSelectedRow();
    void takeUnknownDevice();
    void clickOnEmptySpace();
    void selectionUpdatedOnlyForTheSelectedRow();

private:
    // A device that told everything in its INFO reply, as an emulated device answers it.
    CNeroviaDev openDevice(const QString &antId, const QString &build = QString());

    std::unique_ptr<NeroviaTest::NetnsLab> lab;
    QTemporaryDir dir;
};

// Rows ask their devices for INFO: the test runs in a namespace of its own, linked to one that
// holds emulated devices.
void tst_DeviceView::initTestCase()
{
    qRegisterMetaType<CDeviceViewItem *>();
    NEROVIA_REQUIRE_ROOT();
    lab = std::make_unique<NeroviaTest::NetnsLab>();
    const QString host = lab->addNamespace(QStringLiteral("host"));
    const QString dev = lab->addNamespace(QStringLiteral("dev"));
    QVERIFY2(!host.isEmpty() && !dev.isEmpty(), qPrintable(lab->lastError()));
    QVERIFY(lab->addVeth(host, QStringLiteral("h0"), dev, QStringLiteral("d0")));
    QVERIFY(lab->addAddress(host, QStringLiteral("h0"), QStringLiteral("10.79.0.1/24")));
    QVERIFY(lab->addAddress(dev, QStringLiteral("d0"), QStringLiteral("10.79.0.2/24")));
    // From here on the test works on the host side and reaches the devices over the link.
    QVERIFY(lab->enter(host));
    const QString logPath = dir.filePath(QStringLiteral("events.jsonl"));
    // The tests use the identifiers CP0001 to CP0014, so the prefix and the count have to cover
    // these.
    QProcess *sim = lab->start(dev,
        {QStringLiteral(NEROVIA_DEVSIM_PATH), QStringLiteral("--interface"), QStringLiteral("d0"),
            QStringLiteral("--log"), logPath, QStringLiteral("--count"), QStringLiteral("20"),
            QStringLiteral("--id-prefix"), QStringLiteral("CP"), QStringLiteral("--build"),
            QStringLiteral("6.1.7.2.0"), QStringLiteral("--board"), QStringLiteral("BANT-R")});
    // Waits for the emulator to write "ready" to its log. The file may not exist yet, which only
    // means another round. An emulator that has ended also stops the waiting, so the next check
    // can report it without the full ten seconds.
    QVERIFY(QTest::qWaitFor(
        [&] {
            QFile log(logPath);
            return sim->state() == QProcess::NotRunning
                || (log.open(QIODevice::ReadOnly) && log.readAll().contains("\"ready\""));
        },
        10000));
    QVERIFY2(sim->state() == QProcess::Running, "the device emulator did not start");
}

CNeroviaDev tst_DeviceView::openDevice(const QString &antId, const QString &build)
{
    CNeroviaDev device(QStringLiteral("Router"), antId, true);
    // The spies are in place before getInfo(), so a quick result cannot be missed.
    QSignalSpy finished(&device, &CNeroviaDev::actionFinished);
    QSignalSpy failed(&device, &CNeroviaDev::actionFailed);
    // A request that does not start, a timeout and a reported failure all end in a warning only.
    // The device is returned anyway, and the test that uses it fails on its own comparison.
    if (!device.getInfo()
        || !QTest::qWaitFor([&] { return !finished.isEmpty() || !failed.isEmpty(); }, 15000)
        || finished.isEmpty())
        qWarning("no INFO from %s", qPrintable(antId));
    // Set after the INFO reply, which brings a build of its own that would otherwise replace this
    // one.
    if (!build.isEmpty())
        device.setProperty(QStringLiteral("_BUILD"), build);
    return device;
}

void tst_DeviceView::cleanup()
{
    // Each view is a local of its test and gone by now, so a widget found here was left over.
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

void tst_DeviceView::columns()
{
    CDeviceView view;
    QCOMPARE(view.columnCount(), 5);
    const QStringList labels {"Name", "Serial #", "IP Address", "Version", "Board"};
    // The order of the labels is the column order that text(0) and text(1) rely on in
    // rowShowsTheDevice().
    for (int i = 0; i < 5; ++i)
        QCOMPARE(view.headerItem()->text(i), labels.at(i));
    QCOMPARE(view.selectionMode(), QAbstractItemView::SingleSelection);
    QVERIFY(view.allColumnsShowFocus());
    QVERIFY(view.header()->isSortIndicatorShown());
    QVERIFY(view.header()->stretchLastSection());
}

void tst_DeviceView::rowShowsTheDevice()
{
    CDeviceView view;
    CDeviceViewItem *item = view.addDevice(openDevice(QStringLiteral("CP0001")));
    // The name is still the one from the constructor; the INFO reply filled the columns after the
    // serial number.
    QCOMPARE(item->text(0), QStringLiteral("Router"));
    QCOMPARE(item->text(1), QStringLiteral("CP0001"));
    QCOMPARE(detailColumns(item), filled(item));
    QCOMPARE(item->iconName(), QStringLiteral("device"));
    QVERIFY(!item->icon(0).isNull());
}

void tst_DeviceView::sameIdentifierTwiceIsOneRow()
{
    CDeviceView view;
    CDeviceViewItem *first = view.addDevice(openDevice(QStringLiteral("CP0001")));
    // The second report differs only in its build. It has to update the existing row, from
    // 6.1.7.2.0 to 6.2.0, and return the same item.
    CDeviceViewItem *second
        = view.addDevice(openDevice(QStringLiteral("CP0001"), QStringLiteral("6.2.0")));
    QCOMPARE(second, first);
    QCOMPARE(view.topLevelItemCount(), 1);
    QCOMPARE(first->text(CDeviceViewItem::VersionColumn), QStringLiteral("6.2.0"));
    view.addDevice(lockedDevice(QStringLiteral("cp0001")));
    QCOMPARE(view.topLevelItemCount(), 2); // identifiers compare case-sensitively
}

void tst_DeviceView::bootLoaderRow()
{
    CDeviceView view;
    CNeroviaDev device(QStringLiteral("Nerovia"), QStringLiteral("CP0002"), false);
    // The board is the only detail set, so it is the only detail column with text.
    device.setProperty(QStringLiteral("_BOARD_NAME"), QStringLiteral("BANT-R"));
    CDeviceViewItem *item = view.addDevice(device);
    QCOMPARE(item->iconName(), QStringLiteral("devicebootloader"));
    QCOMPARE(detailColumns(item), (QStringList {"", "", "BANT-R"}));
    // A screen reader says what the picture shows.
    QCOMPARE(item->data(CDeviceViewItem::NameColumn, Qt::AccessibleDescriptionRole).toString(),
        QStringLiteral("runs its bootloader"));
    // Only the end is compared, since the description follows other text of the row.
    QVERIFY(item->data(CDeviceViewItem::NameColumn, Qt::AccessibleTextRole)
                .toString()
                .endsWith(QStringLiteral(", runs its bootloader")));
}

void tst_DeviceView::lockedDeviceAwaitsItsInfo()
{
    CDeviceView view;
    // Adding the device is enough to start the INFO request. The checks follow without a return to
    // the event loop, so the columns are still empty and the action is still running.
    CDeviceViewItem *item = view.addDevice(lockedDevice(QStringLiteral("CP0003")));
    QCOMPARE(detailColumns(item), (QStringList {"", "", ""}));
    QCOMPARE(item->device()->action(), CNeroviaDev::ActionGetInfo);
}

void tst_DeviceView::secondReportOfALockedDeviceKeepsTheRow()
{
    CDeviceView view;
    CDeviceViewItem *item = view.addDevice(openDevice(QStringLiteral("CP0004")));
    // This report knows less than the row does. The row keeps its filled columns while the device
    // is asked for INFO again.
    view.addDevice(lockedDevice(QStringLiteral("CP0004")));
    QCOMPARE(detailColumns(item), filled(item));
    QCOMPARE(item->device()->action(), CNeroviaDev::ActionGetInfo);
}

void tst_DeviceView::infoResults_data()
{
    QTest::addColumn<bool>("succeeds");
    QTest::addColumn<int>("error");
    QTest::addColumn<QStringList>("columns");
    QTest::addColumn<QString>("icon");
    // A refusal puts "-" in the detail columns and changes the icon; another failure puts "?"
    // there and leaves the normal icon.
    QTest::newRow("refused") << false << int(CNeroviaDev::ErrorAuthentication)
                             << QStringList {"-", "-", "-"} << "devicepassw";
    QTest::newRow("failed") << false << int(CNeroviaDev::ErrorDeviceDied)
                            << QStringList {"?", "?", "?"} << "device";
    // The address is known only at run time, so "<filled>" is a marker that infoResults() replaces
    // with the result of filled(). The error value is not used in this row.
    QTest::newRow("answered") << true << 0 << QStringList {"<filled>"} << "device";
}

void tst_DeviceView::infoResults()
{
    QFETCH(bool, succeeds);
    QFETCH(int, error);
    QFETCH(QStringList, columns);
    QFETCH(QString, icon);
    CDeviceView view;
    CDeviceViewItem *item = view.addDevice(openDevice(QStringLiteral("CP0005")));
    CNeroviaDev *device = item->device();
    // The result is emitted by hand on the row's own device. The row was filled before, so "-" or
    // "?" in a column shows that the old values were replaced.
    if (succeeds)
        Q_EMIT device->actionFinished(CNeroviaDev::ActionGetInfo, QString(), QByteArray());
    else
        Q_EMIT device->actionFailed(
            CNeroviaDev::ActionGetInfo, CNeroviaDev::Error(error), QStringLiteral("details"));
    QCOMPARE(detailColumns(item), columns == QStringList {"<filled>"} ? filled(item) : columns);
    QCOMPARE(item->iconName(), icon);
    // The lock is told in words too.
    QCOMPARE(item->data(CDeviceViewItem::NameColumn, Qt::AccessibleDescriptionRole).toString(),
        icon == QLatin1String("devicepassw") ? QStringLiteral("locked, asks for a password")
                                             : QString());
}

void tst_DeviceView::unknownVersionCanBeReplaced()
{
    CDeviceView view;
    // The signal passes the version by reference, so the slot can rewrite it in place. That needs
    // a direct connection, which is what objects in the same thread get.
    connect(&view, &CDeviceView::processUnknownVersion, this,
        [](QString &version) { version = QStringLiteral("pre-release"); });
    CDeviceViewItem *item
        = view.addDevice(openDevice(QStringLiteral("CP0006"), QStringLiteral("Unknown")));
    // The version column has to hold the replaced text after a finished authentication too, not
    // only after INFO.
    Q_EMIT item->device()->actionFinished(CNeroviaDev::ActionAuthenticate, QString(), QByteArray());
    QCOMPARE(item->text(CDeviceViewItem::VersionColumn), QStringLiteral("pre-release"));
}

void tst_DeviceView::everyActionEndReportsTheRow()
{
    CDeviceView view;
    CDeviceViewItem *item = view.addDevice(openDevice(QStringLiteral("CP0007")));
    // Created after the row, so reports caused by adding the device are not counted.
    QSignalSpy updated(&view, &CDeviceView::devicePropertiesUpdated);
    // One success and one failure, neither of them INFO: each is reported once. The failed upload
    // must not put "?" in the columns, as a failed INFO does.
    Q_EMIT item->device()->actionFinished(CNeroviaDev::ActionExecCli, QString(), QByteArray());
    Q_EMIT item->device()->actionFailed(
        CNeroviaDev::ActionUploadFile, CNeroviaDev::ErrorConfigFile, QString());
    QCOMPARE(updated.count(), 2);
    QCOMPARE(updated.at(0).at(0).value<CDeviceViewItem *>(), item);
    // Neither changes the columns.
    QCOMPARE(detailColumns(item), filled(item));
}

void tst_DeviceView::takeSelectedRow()
{
    CDeviceView view;
    view.addDevice(openDevice(QStringLiteral("CP0008")));
    CDeviceViewItem *item = view.addDevice(openDevice(QStringLiteral("CP0009")));
    QSignalSpy selection(&view, &CDeviceView::selectionChanged);
    item->setSelected(true);
    QCOMPARE(selection.count(), 1);
    // takeFirst() also empties the spy, so the next count covers the removal alone.
    QCOMPARE(selection.takeFirst().at(0).value<CDeviceViewItem *>(), item);

    // Stays -1 if the signal does not come. The slot notes the number of rows at the moment of the
    // signal, which a check after takeDevice() could no longer tell.
    int rowsWhenReported = -1;
    connect(&view, &CDeviceView::selectionChanged, this,
        [&] { rowsWhenReported = view.topLevelItemCount(); });
    // The argument is a separate object with the same identifier; it only names the row to take.
    // The caller owns the returned device, so it is put in a unique_ptr.
    std::unique_ptr<CNeroviaDev> taken(view.takeDevice(openDevice(QStringLiteral("CP0009"))));
    QVERIFY(taken);
    QCOMPARE(taken->antId(), QStringLiteral("CP0009"));
    QCOMPARE(selection.count(), 1);
    // A null item tells listeners that nothing is selected any more.
    QCOMPARE(selection.at(0).at(0).value<CDeviceViewItem *>(), nullptr);
    QCOMPARE(rowsWhenReported, 2); // reported before the row disappears
    QCOMPARE(view.topLevelItemCount(), 1);
    // The taken device no longer reaches the view.
    QSignalSpy updated(&view, &CDeviceView::devicePropertiesUpdated);
    Q_EMIT taken->actionFinished(CNeroviaDev::ActionGetInfo, QString(), QByteArray());
    QCOMPARE(updated.count(), 0);
}

void tst_DeviceView::takeUnknownDevice()
{
    CDeviceView view;
    view.addDevice(openDevice(QStringLiteral("CP0010")));
    // An identifier without a row gives a null pointer and leaves the existing row alone.
    QCOMPARE(view.takeDevice(openDevice(QStringLiteral("CP0011"))), nullptr);
    QCOMPARE(view.topLevelItemCount(), 1);
}

void tst_DeviceView::clickOnEmptySpace()
{
    CDeviceView view;
    // With 300 pixels of height and a single row at the top, the point (200, 250) clicked below
    // lies in empty space.
    view.resize(400, 300);
    CDeviceViewItem *item = view.addDevice(openDevice(QStringLiteral("CP0012")));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QSignalSpy selection(&view, &CDeviceView::selectionChanged);
    // visualItemRect() is in viewport coordinates, so the click goes to the viewport and not to
    // the view.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, view.visualItemRect(item).center());
    QCOMPARE(selection.count(), 1);
    QCOMPARE(selection.takeFirst().at(0).value<CDeviceViewItem *>(), item);
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, QPoint(200, 250));
    // The number of signals for this click is left open; the last one has to say that nothing is
    // selected.
    QVERIFY(selection.count() >= 1);
    QCOMPARE(selection.last().at(0).value<CDeviceViewItem *>(), nullptr);
}

void tst_DeviceView::selectionUpdatedOnlyForTheSelectedRow()
{
    CDeviceView view;
    CDeviceViewItem *selected = view.addDevice(openDevice(QStringLiteral("CP0013")));
    CDeviceViewItem *other = view.addDevice(openDevice(QStringLiteral("CP0014")));
    // In single selection mode making an item current also selects it. The second call therefore
    // deselects the other row, which has been selected once and must no longer count.
    view.setCurrentItem(other);
    view.setCurrentItem(selected);
    QVERIFY(!other->isSelected());
    QSignalSpy updated(&view, &CDeviceView::selectionUpdated);
    // The same result is sent to both devices in turn, so the selection is the only difference
    // between the two counts.
    Q_EMIT other->device()->actionFinished(CNeroviaDev::ActionGetInfo, QString(), QByteArray());
    QCOMPARE(updated.count(), 0);
    Q_EMIT selected->device()->actionFinished(CNeroviaDev::ActionGetInfo, QString(), QByteArray());
    QCOMPARE(updated.count(), 1);
    QCOMPARE(updated.at(0).at(0).value<CDeviceViewItem *>(), selected);
}

// The view is a widget, so the test needs a full QApplication.
QTEST_MAIN(tst_DeviceView)
#include "tst_deviceview.moc"
