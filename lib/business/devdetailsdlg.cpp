/*
 * Shows the data of one device as rows of label and value in rich text and sizes the dialog to
 * them. setDevice() stores the device without touching the text; showing or activating the window
 * makes showDetails() build the HTML anew through detailsText() and then enlarge the dialog where
 * needed. The helpers at the top prepare cell text, some returning markup and some plain text, and
 * the row call has to match.
 */
#include "devdetailsdlg.h"

#include "deviceproperties.h"
#include "devwizard.h"
#include "richtexttable.h"

#include <QEvent>
#include <QPushButton>
#include <QScreen>
#include <QTextDocument>
#include <QTextEdit>
#include <QtMath>

class CDevDetailsDlgPrivate
{
public:
    CDevWizard device;
};

namespace {

const QString br = QStringLiteral("<br>");

// What the host and the device report is text: each value is escaped, the line breaks and
// the program's own words are the only markup.
QString esc(const QString &text)
{
    return CRichTextTable::escaped(text);
}

// Returns markup, so it must go into addMarkupRow(). The translated DHCP line carries its own line
// break tag, which a translation has to keep.
QString interfaceText(const CIpInterface &intf)
{
    QString text = esc(intf.description()) + br;
    if (intf.dhcpEnabled())
        text += CDevDetailsDlg::tr("Obtain an address automatically<br>");
    text += CDevDetailsDlg::tr("IP Address(es): ") + esc(intf.address(0).toString(true)) + br;
    if (intf.gatewayCount() > 0)
        text += CDevDetailsDlg::tr("Gateway Address(es): ")
            + esc(intf.gateways().toString(QStringLiteral("; "), false)) + br;
    if (intf.dnsServerCount() > 0)
        text += CDevDetailsDlg::tr("DNS Address(es): ")
            + esc(intf.dnsServers().toString(QStringLiteral("; "), false)) + br;
    return text;
}

QString addressesText(const CNeroviaDev &device)
{
    QString text;
    for (const CIpAddress &address : device.ipAddresses())
        text += esc(address.toString(true)) + br;
    return text;
}

QString configurationText(const CNeroviaDev &device)
{
    const auto property = [&device](QLatin1String key) { return device.property(key); };
    if (device.isFactoryConfig())
        return CDevDetailsDlg::tr("Factory Defaults") + br
            + esc(property(DeviceProperty::ConfigService)) + br;
    return CRichTextTable::escapedLines({property(DeviceProperty::ConfigDate),
        property(DeviceProperty::ConfigRegion), property(DeviceProperty::ConfigProvider),
        property(DeviceProperty::ConfigService), property(DeviceProperty::ConfigDescription)});
}

QString bootLoaderVersion(const CNeroviaDev &device)
{
    const QString version = device.property(DeviceProperty::InfoBootLoaderVersion);
    // The emptiness test has to come first, as at(0) needs a character. A value such as "1.2" is
    // shown as it is, while "n/a" becomes Unknown.
    if (version.isEmpty() || !version.at(0).isDigit())
        return CDevDetailsDlg::tr("Unknown");
    return version;
}

// Returns plain text for addRow(): board "B1" with fia "F2" gives "B1 ( F2 )".
QString boardText(const CNeroviaDev &device)
{
    const QString fia = device.property(DeviceProperty::Fia);
    if (fia.isEmpty())
        return device.boardName();
    return device.boardName() + QLatin1String(" ( ") + fia + QLatin1String(" )");
}

} // namespace

CDevDetailsDlg::CDevDetailsDlg(QWidget *parent, const char *name, bool modal)
    // Any title-bar button would bring the system menu back, and with it the close box.
    : CDevDetails(parent, name, modal, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint)
    , d(new CDevDetailsDlgPrivate)
{
    setSizeGripEnabled(true);
    // The text box takes the window's background colour, so that it looks like part of the dialog
    // and not like an input field.
    QPalette palette = editDetails->palette();
    palette.setColor(QPalette::Base, this->palette().color(QPalette::Window));
    editDetails->setPalette(palette);
}

CDevDetailsDlg::~CDevDetailsDlg() = default;

void CDevDetailsDlg::setDevice(const CNeroviaDev &device)
{
    d->device = device;
}

QString CDevDetailsDlg::detailsText() const
{
    const CDevWizard &device = d->device;
    const bool operational = device.isOperational();
    CRichTextTable table(45, 55);
    table.addMarkupRow(
        CDevDetailsDlg::tr("Computer Interface:"), interfaceText(device.interface()));
    table.addRow(CDevDetailsDlg::tr("Device Name:"), device.friendlyName());
    table.addRow(CDevDetailsDlg::tr("Serial Number:"), device.antId());
    table.addRow(CDevDetailsDlg::tr("Mode:"),
        operational ? CDevDetailsDlg::tr("Operational") : CDevDetailsDlg::tr("Bootloader"));
    if (operational) {
        table.addMarkupRow(CDevDetailsDlg::tr("IP Address(es):"), addressesText(device));
        table.addRow(
            CDevDetailsDlg::tr("Product code:"), device.property(DeviceProperty::ProductCode));
    }
    table.addRow(
        CDevDetailsDlg::tr("Physical Address:"), device.property(DeviceProperty::MacAddress));
    table.addRow(CDevDetailsDlg::tr("Firmware Version:"), device.build(false));
    table.addRow(CDevDetailsDlg::tr("TP Version:"), device.tpVersion());
    // The two modes read the bootloader version from different properties: here
    // InfoBootLoaderVersion, filtered by bootLoaderVersion(), and in the other branch
    // BootLoaderVersion, shown unfiltered.
    if (operational)
        table.addRow(CDevDetailsDlg::tr("Bootloader Version:"), bootLoaderVersion(device));
    table.addRow(CDevDetailsDlg::tr("Board type:"), boardText(device));
    if (operational) {
        table.addMarkupRow(CDevDetailsDlg::tr("Configuration"), configurationText(device));
    } else {
        table.addRow(
            CDevDetailsDlg::tr("SEA Version:"), device.property(DeviceProperty::SeaVersion));
        table.addRow(CDevDetailsDlg::tr("Bootloader Version:"),
            device.property(DeviceProperty::BootLoaderVersion));
        // The reasons are the program's own sentences.
        table.addMarkupRow(
            CDevDetailsDlg::tr("Info:"), device.bootLoaderReasons(QStringLiteral("<BR>")));
    }
    return table.html();
}

void CDevDetailsDlg::changeEvent(QEvent *event)
{
    // The event arrives after the state has changed, so the negated current state is the previous
    // one: on activation isActiveWindow() is true and false is passed on, which refreshes the
    // text.
    if (event->type() == QEvent::ActivationChange)
        windowActivationChange(!isActiveWindow());
    CDevDetails::changeEvent(event);
}

void CDevDetailsDlg::windowActivationChange(bool previousActive)
{
    if (!previousActive)
        showDetails();
    btnClose->setFocus();
}

void CDevDetailsDlg::showEvent(QShowEvent *event)
{
    CDevDetails::showEvent(event);
    // A window can be shown without becoming active, so the text is filled here too.
    showDetails();
}

// The table is a handful of lines; the dialog grows to show all of them rather than leave the
// last ones ("Board type", the configuration) behind a scroll bar, up to what the screen holds.
void CDevDetailsDlg::showDetails()
{
    editDetails->setHtml(detailsText());
    QTextDocument *document = editDetails->document();
    // The document's height depends on where lines wrap, so the width must be set before size() is
    // read.
    document->setTextWidth(editDetails->viewport()->width());
    const int frame = editDetails->height() - editDetails->viewport()->height();
    const int wanted = qCeil(document->size().height()) + frame;
    const int grow = wanted - editDetails->height();
    if (grow <= 0)
        return;
    // For example, a document 300.4 high rounds up to 301; with a frame of 2 and an editor of 240,
    // grow is 63, and a dialog of 320 asks for 383.
    int limit = height() + grow;
    if (const QScreen *where = screen())
        limit = qMin(limit, where->availableGeometry().height() * 9 / 10);
    // On a small screen the limit can lie below the present height; qMax() then keeps the dialog
    // from shrinking. The width stays, as the wrapping was measured for it.
    resize(width(), qMax(height(), limit));
}
