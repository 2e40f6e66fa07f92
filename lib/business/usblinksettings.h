#ifndef USBLINKSETTINGS_H
#define USBLINKSETTINGS_H

#include <QList>
#include <QString>
#include <QStringList>

class CConfiguration;

/// Which USB devices carry the modem link, and how to reach them. No identifiers are built
/// in: they come from the configuration file (or the command line), so an unconfigured
/// program finds no USB device at all. A frame socket path stands in for the USB device
/// (the device emulator offers one).
///
/// Configuration keys: "UsbDevices" (vendor:product pairs in hexadecimal, separated by
/// blanks or commas), "UsbInterface" (number, default 0), "UsbEndpointIn" and
/// "UsbEndpointOut" (endpoint addresses, e.g. 0x81 and 0x02) and "UsbFrameSocket" (path).
class CUsbLinkSettings
{
public:
    struct Id
    {
        quint16 vendor = 0;
        quint16 product = 0;
        bool operator==(const Id &other) const
        {
            return vendor == other.vendor && product == other.product;
        }
    };

    QList<Id> ids;
    int interfaceNumber = 0;
    int endpointIn = -1; // none known
    int endpointOut = -1;
    QString frameSocketPath;

    bool usesFrameSocket() const { return !frameSocketPath.isEmpty(); }
    /// Some link is named at all (identifiers or a frame socket): without one, no USB device
    /// is looked for.
    bool isConfigured() const { return usesFrameSocket() || !ids.isEmpty(); }
    /// Identifiers and both endpoints are known.
    bool isUsbComplete() const;

    /// Reads the keys above; a bad value is left out and named in *problems.
    static CUsbLinkSettings fromConfiguration(
        const CConfiguration &configuration, QStringList *problems = nullptr);
    /// "1a2b:3c4d" (several: separated by blanks or commas); false on a bad item.
    static bool parseIds(const QString &text, QList<Id> *ids);
    /// A number in decimal or 0x-hexadecimal within 0..max; -1 when it is not.
    static int parseNumber(const QString &text, int max);
    static QString idText(const Id &id);
};

#endif // USBLINKSETTINGS_H
