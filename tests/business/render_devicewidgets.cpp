// Renders the device list and the device details dialog to PNG files, for reviewing their look:
//   render_devicewidgets <folder>
// Runs without a display (offscreen) unless QT_QPA_PLATFORM says otherwise. The devices are
// made up on the spot; nothing is sent on the network.

#include "devdetailsdlg.h"
#include "deviceview.h"
#include "deviceviewitem.h"

#include <QApplication>
#include <QDir>
#include <QTest>
#include <QTextEdit>

#include <cstdio>

namespace {

// Shows the widget before grabbing it, so that it is laid out as on a screen. A window that is not
// exposed in time gives just a warning and is still grabbed; false means that the PNG could not be
// written. The path of a written file goes to stdout, complaints go to stderr.
bool save(QWidget *widget, const QDir &target, const QString &name)
{
    widget->show();
    if (!QTest::qWaitForWindowExposed(widget))
        std::fprintf(stderr, "%s: window not exposed\n", qPrintable(name));
    QApplication::processEvents();
    const QString path = target.filePath(name + QStringLiteral(".png"));
    if (!widget->grab().save(path)) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        return false;
    }
    std::printf("%s\n", qPrintable(path));
    return true;
}

CIpInterface hostInterface()
{
    CIpInterface intf(2);
    intf.setDescription(QStringLiteral("Intel Ethernet Connection I219-LM"));
    intf.setDhcp(true);
    intf.addAddress(CIpAddress(QStringLiteral("192.168.1.10/24")));
    intf.addGateway(CIpAddress(QStringLiteral("192.168.1.254")));
    intf.addDnsServer(CIpAddress(QStringLiteral("192.168.1.254")));
    return intf;
}

// A device in its bootloader, as its BOOTP request describes it: everything known, no request
// needed, so the rows fill at once.
CNeroviaDev bootLoaderDevice(const QString &antId)
{
    CNeroviaDev device(QStringLiteral("Nerovia"), antId, false);
    device.setProperty(QStringLiteral("_BOARD_NAME"), QStringLiteral("BANT-R"));
    device.setProperty(QStringLiteral("_BUILD"), QStringLiteral("6.1.7.2.0"));
    device.setProperty(QStringLiteral("_MACADDR"), QStringLiteral("00-14-7F-01-02-03"));
    device.setProperty(QStringLiteral("_VERSION_SEA"), QStringLiteral("2"));
    device.setProperty(QStringLiteral("_VERSION_BOOTLOADER"), QStringLiteral("1.0.3"));
    device.setProperty(QStringLiteral("_BOOTL_NO_OPER_SOFTWARE"), QStringLiteral("1"));
    device.setInterface(hostInterface());
    return device;
}

// The counterpart in running state: its details arrive as one INFO text of KEY:value lines
// separated by CRLF, which parseInfo() takes apart, where bootLoaderDevice() sets its properties
// one by one.
CNeroviaDev operationalDevice(const QString &antId)
{
    CNeroviaDev device(QStringLiteral("Home Gateway"), antId, true);
    device.parseInfo(QStringLiteral(
        "_PROD_FRIENDLY_NAME:Nerovia Home Gateway 580\r\n_BUILD:6.1.7.2.0\r\n_TPVERSION:1.2.3\r\n"
        "_MACADDR:00-14-7F-0A-0B-0C\r\n_PRL:NHG-580\r\n_BOOTLOADER_VERSION:1.0.3\r\n"
        "_BOARD_NAME:BANT-R\r\n_FIA:AB\r\nCONF_DATE:2026-02-01\r\nCONF_REGION:EU\r\n"
        "CONF_PROVIDER:Lab\r\nCONF_SERVICE:Routed PPPoE\r\nCONF_DESCRIPTION:Bench set-up\r\n"
        "IP_MAIN:192.168.1.254\r\nIPMASK_MAIN:255.255.255.0"));
    device.setInterface(hostInterface());
    return device;
}

} // namespace

int main(int argc, char **argv)
{
    // QApplication picks its platform plugin while it is constructed, so the variable has to be
    // set before that.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s <folder>\n", argv[0]);
        return 1;
    }
    QDir target(QString::fromLocal8Bit(argv[1]));
    // Creates the target folder itself, with any missing parents; an existing folder is fine.
    target.mkpath(QStringLiteral("."));
    bool ok = true;

    CDeviceView view;
    view.resize(560, 180);
    view.addDevice(bootLoaderDevice(QStringLiteral("CP0615JT1AB")));
    view.addDevice(bootLoaderDevice(QStringLiteral("CP0615JT1AC")));
    // The last row is kept so that it can be selected, and the picture shows a selected row next
    // to plain ones.
    CDeviceViewItem *row = view.addDevice(bootLoaderDevice(QStringLiteral("CP0615JT1AD")));
    view.setCurrentItem(row);
    // &= calls save() whatever the earlier result was, so one failed picture does not keep the
    // others from being written.
    ok &= save(&view, target, QStringLiteral("deviceview"));

    for (const auto &[name, device] : {std::pair {QStringLiteral("devdetails-operational"),
                                           operationalDevice(QStringLiteral("CP0615JT1AB"))},
             std::pair {QStringLiteral("devdetails-bootloader"),
                 bootLoaderDevice(QStringLiteral("CP0615JT1AC"))}}) {
        CDevDetailsDlg dialog;
        dialog.setDevice(device);
        // The text is put into the pane directly, so the picture does not depend on when the
        // dialog would fill it.
        dialog.editDetails->setHtml(dialog.detailsText());
        ok &= save(&dialog, target, name);
    }
    // One failed picture is enough for exit code 1, the same code as for a missing folder
    // argument.
    return ok ? 0 : 1;
}
