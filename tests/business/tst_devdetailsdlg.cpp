/*
 * Compares the HTML that the details dialog builds for a device with complete expected tables, and
 * checks how that table looks once the dialog is open. A test fills a CNeroviaDev from an INFO
 * reply with parseInfo() or property by property, gives it a computer interface from
 * hostInterface() and hands it to setDevice(). From then on detailsText() returns the table
 * without any window. The text edit is still empty at that point and is filled after the dialog
 * has been shown, so tests that read it show the dialog and wait first.
 */
#include "devdetailsdlg.h"
#include "neroviadev.h"

#include <QApplication>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextEdit>

class tst_DevDetailsDlg : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup();
    void form();
    void operationalDevice();
    void operationalDeviceWithUnknownBootloaderAndNoExtras();
    void bootLoaderDevice();
    void deviceTextStaysText();
    void tableShownWhenActivated();
    void everyLineInView();

private:
    // Stands outside the private slots, because Qt Test would run a slot as a test of its own.
    static CIpInterface hostInterface(bool dhcp, bool withServers);
};

// Qt Test runs this after each test function. The dialogs are locals and gone by then, so a window
// found here was left behind by the code under test.
void tst_DevDetailsDlg::cleanup()
{
    QVERIFY(QApplication::topLevelWidgets().isEmpty());
}

// Each flag decides about lines in the first row of the table: dhcp adds "Obtain an address
// automatically", withServers adds the gateway and DNS lines. With both false only the description
// and the address remain.
CIpInterface tst_DevDetailsDlg::hostInterface(bool dhcp, bool withServers)
{
    CIpInterface intf(3);
    intf.setDescription(QStringLiteral("USB Ethernet Adapter"));
    intf.setDhcp(dhcp);
    intf.addAddress(CIpAddress(QStringLiteral("10.0.0.1/24")));
    if (withServers) {
        intf.addGateway(CIpAddress(QStringLiteral("10.0.0.138")));
        intf.addGateway(CIpAddress(QStringLiteral("10.0.0.254")));
        intf.addDnsServer(CIpAddress(QStringLiteral("10.0.0.138")));
    }
    return intf;
}

void tst_DevDetailsDlg::form()
{
    CDevDetailsDlg dialog;
    QCOMPARE(dialog.objectName(), QStringLiteral("CDevDetails"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Device Details"));
    QCOMPARE(dialog.minimumSize(), QSize(350, 300));
    // Lower bounds only, since fonts and style may make the dialog larger.
    QVERIFY(dialog.width() >= 394 && dialog.height() >= 303);
    QVERIFY(dialog.isSizeGripEnabled());
    QVERIFY(!dialog.windowFlags().testFlag(Qt::WindowSystemMenuHint));
    QVERIFY(dialog.editDetails->isReadOnly());
    QCOMPARE(dialog.editDetails->minimumSize(), QSize(300, 250));
    // The text field takes the window's background colour, so the read-only table looks like part
    // of the dialog and not like an input field.
    QCOMPARE(dialog.editDetails->palette().color(QPalette::Base),
        dialog.palette().color(QPalette::Window));
    QCOMPARE(dialog.btnClose->text(), QStringLiteral("&Close"));
    // click() works on a dialog that was not shown. Closing this way has to count as Accepted, not
    // as Rejected.
    dialog.btnClose->click();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void tst_DevDetailsDlg::operationalDevice()
{
    CNeroviaDev device(QStringLiteral("Router"), QStringLiteral("CP0615JT1AB"), true);
    // The reply is made of KEY:value lines separated by CR LF. Only the first colon of a line
    // separates, as the physical address shows, whose value has colons of its own.
    QVERIFY(device.parseInfo(QStringLiteral(
        "_PROD_FRIENDLY_NAME:Nerovia Home Gateway\r\n_BUILD:6.1.7.2\r\n_TPVERSION:1.2.3\r\n"
        "_MACADDR:00:14:7f:01:02:03\r\n_PRL:NHG-580\r\n_BOOTLOADER_VERSION:1.0.3\r\n"
        "_BOARD_NAME:BANT-R\r\n_FIA:AB\r\nCONF_DATE:2024-02-01\r\nCONF_REGION:EU\r\n"
        "CONF_PROVIDER:Lab\r\nCONF_SERVICE:Routed PPPoE\r\nCONF_DESCRIPTION:Bench set-up\r\n"
        "IP_MAIN:10.0.0.138\r\nIPMASK_MAIN:255.255.255.0\r\nIP_LIST:10.0.0.138;192.168.1.254\r\n"
        "IPMASK_LIST:255.255.255.0;255.255.255.0")));
    device.setInterface(hostInterface(true, true));
    CDevDetailsDlg dialog;
    dialog.setDevice(device);
    const QString expected = QStringLiteral(
        "<table>"
        "<tr><td width=45%><b>Computer Interface:</b></td><td width=55%>USB Ethernet Adapter<br>"
        "Obtain an address automatically<br>IP Address(es): 10.0.0.1/24<br>"
        "Gateway Address(es): 10.0.0.138; 10.0.0.254<br>DNS Address(es): 10.0.0.138<br></td></tr>"
        "<tr><td><b>Device Name:</b></td><td>Nerovia Home Gateway</td></tr>"
        "<tr><td><b>Serial Number:</b></td><td>CP0615JT1AB</td></tr>"
        "<tr><td><b>Mode:</b></td><td>Operational</td></tr>"
        "<tr><td><b>IP Address(es):</b></td><td>10.0.0.138/24<br>192.168.1.254/24<br></td></tr>"
        "<tr><td><b>Product code:</b></td><td>NHG-580</td></tr>"
        "<tr><td><b>Physical Address:</b></td><td>00:14:7f:01:02:03</td></tr>"
        "<tr><td><b>Firmware Version:</b></td><td>6.1.7.2</td></tr>"
        "<tr><td><b>TP Version:</b></td><td>1.2.3</td></tr>"
        "<tr><td><b>Bootloader Version:</b></td><td>1.0.3</td></tr>"
        "<tr><td><b>Board type:</b></td><td>BANT-R ( AB )</td></tr>"
        "<tr><td><b>Configuration</b></td><td>2024-02-01<br>EU<br>Lab<br>Routed PPPoE<br>"
        "Bench set-up</td></tr>"
        "</table>");
    QCOMPARE(dialog.detailsText(), expected);
}

void tst_DevDetailsDlg::operationalDeviceWithUnknownBootloaderAndNoExtras()
{
    CNeroviaDev device(QStringLiteral("Router"), QStringLiteral("CP1"), true);
    // A sparse reply, to show what stands in for absent or odd values: "v1.0" is not accepted as a
    // bootloader version, _FIA is present but empty, and the service is the only configuration
    // value.
    QVERIFY(device.parseInfo(QStringLiteral("_BUILD:6.2\r\n_BOOTLOADER_VERSION:v1.0\r\n"
                                            "_BOARD_NAME:BANT-R\r\n_FIA:\r\n"
                                            "CONF_SERVICE:Bridged")));
    device.setInterface(hostInterface(false, false));
    CDevDetailsDlg dialog;
    dialog.setDevice(device);
    // Rows without a value keep their place with an empty cell. The name falls back to the one
    // from the constructor, the TP version to 1.0.0 and the bootloader version to Unknown. The
    // empty _FIA brings no parentheses, and the configuration opens with "Factory Defaults" in
    // place of a date.
    const QString expected = QStringLiteral(
        "<table>"
        "<tr><td width=45%><b>Computer Interface:</b></td><td width=55%>USB Ethernet Adapter<br>"
        "IP Address(es): 10.0.0.1/24<br></td></tr>"
        "<tr><td><b>Device Name:</b></td><td>Router</td></tr>"
        "<tr><td><b>Serial Number:</b></td><td>CP1</td></tr>"
        "<tr><td><b>Mode:</b></td><td>Operational</td></tr>"
        "<tr><td><b>IP Address(es):</b></td><td></td></tr>"
        "<tr><td><b>Product code:</b></td><td></td></tr>"
        "<tr><td><b>Physical Address:</b></td><td></td></tr>"
        "<tr><td><b>Firmware Version:</b></td><td>6.2</td></tr>"
        "<tr><td><b>TP Version:</b></td><td>1.0.0</td></tr>"
        "<tr><td><b>Bootloader Version:</b></td><td>Unknown</td></tr>"
        "<tr><td><b>Board type:</b></td><td>BANT-R</td></tr>"
        "<tr><td><b>Configuration</b></td><td>Factory Defaults<br>Bridged<br></td></tr>"
        "</table>");
    QCOMPARE(dialog.detailsText(), expected);
}

// What a device reports is shown as it is: markup in its name or configuration changes
// nothing of the table, and the user reads the characters.
void tst_DevDetailsDlg::deviceTextStaysText()
{
    CNeroviaDev device(QStringLiteral("Router"), QStringLiteral("CP<b>1</b>"), true);
    // The values try different things: tags in the name, a ready-made entity in the build, an
    // image in the region, a bare ampersand in the provider and the end of the table in the
    // service.
    QVERIFY(device.parseInfo(QStringLiteral(
        "_PROD_FRIENDLY_NAME:<h1><font color=red>Big</font></h1>\r\n_BUILD:6.2&amp;\r\n"
        "_BOARD_NAME:BANT-R\r\nCONF_DATE:2024-02-01\r\nCONF_REGION:<img src=x>\r\n"
        "CONF_PROVIDER:A & B\r\nCONF_SERVICE:</td></tr></table>x\r\nCONF_DESCRIPTION:d")));
    CIpInterface intf = hostInterface(false, false);
    // The description comes from the computer and not from the device, but it lands in the same
    // table and has to be escaped too.
    intf.setDescription(QStringLiteral("<i>eth0</i>"));
    device.setInterface(intf);
    CDevDetailsDlg dialog;
    dialog.setDevice(device);
    const QString html = dialog.detailsText();
    QVERIFY2(html.contains(
                 QStringLiteral("&lt;h1&gt;&lt;font color=red&gt;Big&lt;/font&gt;&lt;/h1&gt;")),
        qPrintable(html));
    // The table uses <b> for its own labels, so the serial number is searched for as "<b>1", which
    // no label contains.
    QVERIFY2(!html.contains(QLatin1String("<h1>")) && !html.contains(QLatin1String("<img"))
            && !html.contains(QLatin1String("<i>")) && !html.contains(QLatin1String("<b>1")),
        qPrintable(html));
    // One table of twelve rows, however the values try to end it.
    QCOMPARE(html.count(QLatin1String("<table>")), 1);
    QCOMPARE(html.count(QLatin1String("</table>")), 1);
    // The same twelve rows as in operationalDevice(), from the computer interface to the
    // configuration. A closing tag taken from the service value would not change this count, which
    // is why the table tags are counted as well.
    QCOMPARE(html.count(QLatin1String("<tr>")), 12);

    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    // The plain text is what the user reads, so escaping has to cancel out exactly. The build is
    // the sharpest case: unescaped, "6.2&amp;" would be shown as "6.2&".
    const QString shown = dialog.editDetails->toPlainText();
    QVERIFY2(
        shown.contains(QLatin1String("<h1><font color=red>Big</font></h1>")), qPrintable(shown));
    QVERIFY2(shown.contains(QLatin1String("6.2&amp;")), qPrintable(shown));
    QVERIFY2(shown.contains(QLatin1String("A & B")), qPrintable(shown));
    QVERIFY2(shown.contains(QLatin1String("CP<b>1</b>")), qPrintable(shown));
    dialog.close();
}

void tst_DevDetailsDlg::bootLoaderDevice()
{
    // The last argument, false, makes this a device in bootloader mode. Its data is set property
    // by property, and the bootloader version is under _VERSION_BOOTLOADER, not under
    // _BOOTLOADER_VERSION as in an INFO reply.
    CNeroviaDev device(QStringLiteral("Nerovia"), QStringLiteral("CP0615JT1AB"), false);
    device.setProperty(QStringLiteral("_BOARD_NAME"), QStringLiteral("BANT-R"));
    device.setProperty(QStringLiteral("_BUILD"), QStringLiteral("6.1.7.2"));
    device.setProperty(QStringLiteral("_MACADDR"), QStringLiteral("00:14:7f:01:02:03"));
    device.setProperty(QStringLiteral("_VERSION_SEA"), QStringLiteral("2.1"));
    device.setProperty(QStringLiteral("_VERSION_BOOTLOADER"), QStringLiteral("1.0.3"));
    // Each of these two flags contributes one sentence to the Info row; with both set, the
    // sentences are joined by a line break.
    device.setProperty(QStringLiteral("_BOOTL_NO_OPER_SOFTWARE"), QStringLiteral("1"));
    device.setProperty(QStringLiteral("_BOOTL_OPER_STARTUP_FAILED"), QStringLiteral("1"));
    device.setInterface(hostInterface(false, false));
    CDevDetailsDlg dialog;
    dialog.setDevice(device);
    // A different set of rows from the operational one: no IP addresses, product code or
    // configuration, but a SEA version and the Info row. A missing TP version is shown as "?"
    // here, not as 1.0.0. The comparison is exact, so the upper-case <BR> in the last row matters.
    const QString expected = QStringLiteral(
        "<table>"
        "<tr><td width=45%><b>Computer Interface:</b></td><td width=55%>USB Ethernet Adapter<br>"
        "IP Address(es): 10.0.0.1/24<br></td></tr>"
        "<tr><td><b>Device Name:</b></td><td>Nerovia</td></tr>"
        "<tr><td><b>Serial Number:</b></td><td>CP0615JT1AB</td></tr>"
        "<tr><td><b>Mode:</b></td><td>Bootloader</td></tr>"
        "<tr><td><b>Physical Address:</b></td><td>00:14:7f:01:02:03</td></tr>"
        "<tr><td><b>Firmware Version:</b></td><td>6.1.7.2</td></tr>"
        "<tr><td><b>TP Version:</b></td><td>?</td></tr>"
        "<tr><td><b>Board type:</b></td><td>BANT-R</td></tr>"
        "<tr><td><b>SEA Version:</b></td><td>2.1</td></tr>"
        "<tr><td><b>Bootloader Version:</b></td><td>1.0.3</td></tr>"
        "<tr><td><b>Info:</b></td><td>No system software.<BR>Failed to startup system "
        "software.</td></tr>"
        "</table>");
    QCOMPARE(dialog.detailsText(), expected);
}

void tst_DevDetailsDlg::tableShownWhenActivated()
{
    CNeroviaDev device(QStringLiteral("Router"), QStringLiteral("CP77"), true);
    CDevDetailsDlg dialog;
    dialog.setDevice(device);
    // setDevice() alone leaves the text edit empty; the table appears after the dialog has been
    // activated.
    QVERIFY(dialog.editDetails->toPlainText().isEmpty());
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Filling and focus may follow the activation with a delay, so QTRY_VERIFY keeps processing
    // events and checks again until its timeout.
    QTRY_VERIFY(dialog.editDetails->toPlainText().contains(QLatin1String("CP77")));
    // The keyboard starts on the Close button and not in the read-only text.
    QTRY_VERIFY(dialog.btnClose->hasFocus());
}

// The dialog opens tall enough for the whole table of a fully described device: nothing to
// scroll to, the board line and the configuration included.
void tst_DevDetailsDlg::everyLineInView()
{
    CNeroviaDev device(QStringLiteral("Router"), QStringLiteral("CP0615JT1AB"), true);
    QVERIFY(device.parseInfo(QStringLiteral(
        "_PROD_FRIENDLY_NAME:Nerovia Home Gateway 580\r\n_BUILD:6.1.7.2\r\n_TPVERSION:1.2.3\r\n"
        "_MACADDR:00:14:7f:01:02:03\r\n_PRL:NHG-580\r\n_BOOTLOADER_VERSION:1.0.3\r\n"
        "_BOARD_NAME:BANT-R\r\n_FIA:AB\r\nCONF_DATE:2024-02-01\r\nCONF_REGION:EU\r\n"
        "CONF_PROVIDER:Lab\r\nCONF_SERVICE:Routed PPPoE\r\nCONF_DESCRIPTION:Bench set-up\r\n"
        "IP_MAIN:10.0.0.138\r\nIPMASK_MAIN:255.255.255.0")));
    // Both flags set gives the computer interface cell its greatest number of lines, and with it
    // the tallest table.
    device.setInterface(hostInterface(true, true));
    CDevDetailsDlg dialog;
    dialog.setDevice(device);
    dialog.show();
    dialog.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    // Has to come before the scroll bar check: an empty text edit has nothing to scroll either, so
    // that check would pass before the table is there.
    QTRY_VERIFY(dialog.editDetails->toPlainText().contains(QLatin1String("Board type:")));
    QTRY_COMPARE(dialog.editDetails->verticalScrollBar()->maximum(), 0);
    // Growing to fit the table must not take the dialog beyond the usable area of its screen.
    QVERIFY(dialog.height() <= dialog.screen()->availableGeometry().height());
}

QTEST_MAIN(tst_DevDetailsDlg)
#include "tst_devdetailsdlg.moc"
