/*
 * Shows a copy of a device as an HTML table in the inherited text box. setDevice() only stores the
 * copy; showing or activating the window runs showDetails(), which builds the text from the copy
 * through detailsText() and then enlarges the dialog to fit. The free helper functions each turn
 * one aspect of the device into the text of a cell, with line breaks as HTML. Which rows appear
 * depends on whether the device is operational.
 */
#include "devdetailsdlg.h"

#include "devwizard.h"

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

class Table
{
public:
    void addRow(const QString &label, const QString &value)
    {
        // Only the first row carries widths; they split the columns 45 to 55 for the whole table.
        if (rows == 0)
            text += QLatin1String("<tr><td width=45%><b>") + label
                + QLatin1String("</b></td><td width=55%>") + value + QLatin1String("</td></tr>");
        else
            text += QLatin1String("<tr><td><b>") + label + QLatin1String("</b></td><td>") + value
                + QLatin1String("</td></tr>");
        ++rows;
    }

    QString html() const { return QLatin1String("<table>") + text + QLatin1String("</table>"); }

private:
    QString text;
    int rows = 0;
};

const QString br = QStringLiteral("<br>");

QString interfaceText(const CIpInterface &intf)
{
    QString text = intf.description() + br;
    if (intf.dhcpEnabled())
        text += CDevDetailsDlg::tr("Obtain an address automatically<br>");
    text += CDevDetailsDlg::tr("IP Address(es): ") + intf.address(0).toString(true) + br;
    if (intf.gatewayCount() > 0)
        text += CDevDetailsDlg::tr("Gateway Address(es): ")
            + intf.gateways().toString(QStringLiteral("; "), false) + br;
    if (intf.dnsServerCount() > 0)
        text += CDevDetailsDlg::tr("DNS Address(es): ")
            + intf.dnsServers().toString(QStringLiteral("; "), false) + br;
    return text;
}

QString addressesText(const CNeroviaDev &device)
{
    QString text;
    for (const CIpAddress &address : device.ipAddresses())
        text += address.toString(true) + br;
    return text;
}

QString configurationText(const CNeroviaDev &device)
{
    const auto property
        = [&device](const char *key) { return device.property(QLatin1String(key)); };
    if (device.isFactoryConfig())
        return CDevDetailsDlg::tr("Factory Defaults") + br + property("CONF_SERVICE") + br;
    return property("CONF_DATE") + br + property("CONF_REGION") + br + property("CONF_PROVIDER")
        + br + property("CONF_SERVICE") + br + property("CONF_DESCRIPTION");
}

QString bootLoaderVersion(const CNeroviaDev &device)
{
    const QString version = device.property(QStringLiteral("_BOOTLOADER_VERSION"));
    // An empty value, or one that does not start with a digit, counts as no version: "2.1.0" is
    // shown as it is, "n/a" becomes "Unknown". The empty test must come first, since at(0) needs a
    // character.
    if (version.isEmpty() || !version.at(0).isDigit())
        return CDevDetailsDlg::tr("Unknown");
    return version;
}

QString boardText(const CNeroviaDev &device)
{
    const QString fia = device.property(QStringLiteral("_FIA"));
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
    // Painting the box's base in the window colour makes the text look like part of the dialog
    // rather than an input field.
    QPalette palette = editDetails->palette();
    palette.setColor(QPalette::Base, this->palette().color(QPalette::Window));
    editDetails->setPalette(palette);
}

CDevDetailsDlg::~CDevDetailsDlg() = default;

void CDevDetailsDlg::setDevice(const CNeroviaDev &device)
{
    // An open dialog keeps its old text until it is next shown or activated.
    d->device = device;
}

QString CDevDetailsDlg::detailsText() const
{
    const CDevWizard &device = d->device;
    const bool operational = device.isOperational();
    Table table;
    table.addRow(CDevDetailsDlg::tr("Computer Interface:"), interfaceText(device.interface()));
    table.addRow(CDevDetailsDlg::tr("Device Name:"), device.friendlyName());
    table.addRow(CDevDetailsDlg::tr("Serial Number:"), device.antId());
    table.addRow(CDevDetailsDlg::tr("Mode:"),
        operational ? CDevDetailsDlg::tr("Operational") : CDevDetailsDlg::tr("Kernel mode"));
    if (operational) {
        table.addRow(CDevDetailsDlg::tr("IP Address(es):"), addressesText(device));
        table.addRow(CDevDetailsDlg::tr("Product code:"), device.property(QStringLiteral("_PRL")));
    }
    table.addRow(
        CDevDetailsDlg::tr("Physical Address:"), device.property(QStringLiteral("_MACADDR")));
    table.addRow(CDevDetailsDlg::tr("Firmware Version:"), device.build(false));
    table.addRow(CDevDetailsDlg::tr("TP Version:"), device.tpVersion());
    if (operational)
        table.addRow(CDevDetailsDlg::tr("Bootloader Version:"), bootLoaderVersion(device));
    table.addRow(CDevDetailsDlg::tr("Board type:"), boardText(device));
    // In the other mode the bootloader version comes from a different property and is shown
    // unfiltered, and the reasons text takes the place of the configuration.
    if (operational) {
        table.addRow(CDevDetailsDlg::tr("Configuration"), configurationText(device));
    } else {
        table.addRow(
            CDevDetailsDlg::tr("SEA Version:"), device.property(QStringLiteral("_VERSION_SEA")));
        table.addRow(CDevDetailsDlg::tr("Bootloader Version:"),
            device.property(QStringLiteral("_VERSION_BOOTLOADER")));
        table.addRow(CDevDetailsDlg::tr("Info:"), device.bootLoaderReasons(QStringLiteral("<BR>")));
    }
    return table.html();
}

void CDevDetailsDlg::changeEvent(QEvent *event)
{
    // The event arrives after the change, so the state before it is the opposite of what
    // isActiveWindow() says now.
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
    showDetails();
}

// The table is a handful of lines; the dialog grows to show all of them rather than leave the
// last ones ("Board type", the configuration) behind a scroll bar, up to what the screen holds.
void CDevDetailsDlg::showDetails()
{
    editDetails->setHtml(detailsText());
    QTextDocument *document = editDetails->document();
    // The wrapping width has to be fixed before the height is read, as the height depends on it.
    document->setTextWidth(editDetails->viewport()->width());
    // Height the box needs around its text area. With a box of 250, a viewport of 248 and a
    // document of 400, frame is 2, wanted 402 and grow 152.
    const int frame = editDetails->height() - editDetails->viewport()->height();
    const int wanted = qCeil(document->size().height()) + frame;
    const int grow = wanted - editDetails->height();
    if (grow <= 0)
        return;
    int limit = height() + grow;
    // At most nine tenths of the usable screen height: a dialog 303 high that grows by 152 wants
    // 455, but gets 432 where 480 are available.
    if (const QScreen *where = screen())
        limit = qMin(limit, where->availableGeometry().height() * 9 / 10);
    // On a small screen the limit can fall below the present height; qMax keeps the dialog from
    // shrinking then.
    resize(width(), qMax(height(), limit));
}
