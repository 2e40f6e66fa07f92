/*
 * Turns configuration text into the settings of a USB link. fromConfiguration() drives the
 * parsers, keeps a field's default when its key is empty or unreadable, and notes a bad entry in
 * *problems instead of stopping. Unknown endpoints stay at -1 and unknown devices leave the list
 * empty, which is how isUsbComplete() tells whether enough was given.
 */
#include "usblinksettings.h"

#include "configuration.h"

#include <QRegularExpression>

bool CUsbLinkSettings::isUsbComplete() const
{
    return !ids.isEmpty() && endpointIn >= 0 && endpointOut >= 0;
}

// With max 255, "0x81" gives 129, while "300", "-1" and an empty text give -1, so a caller needs
// to test only the sign.
int CUsbLinkSettings::parseNumber(const QString &text, int max)
{
    const QString t = text.trimmed();
    bool ok = false;
    const int value = t.startsWith(QLatin1String("0x"), Qt::CaseInsensitive)
        ? t.mid(2).toInt(&ok, 16)
        : t.toInt(&ok, 10);
    return ok && value >= 0 && value <= max ? value : -1;
}

// The list is built aside, so *ids keeps its old content when an item fails. An empty text
// succeeds with an empty list, and "1a2b:3c4d,1A2B:3C4D" gives one entry.
bool CUsbLinkSettings::parseIds(const QString &text, QList<Id> *ids)
{
    static const QRegularExpression separators(QStringLiteral("[\\s,]+"));
    static const QRegularExpression pair(QStringLiteral("^([0-9a-fA-F]{1,4}):([0-9a-fA-F]{1,4})$"));
    QList<Id> result;
    for (const QString &item : text.split(separators, Qt::SkipEmptyParts)) {
        const QRegularExpressionMatch m = pair.match(item);
        if (!m.hasMatch())
            return false;
        const Id id {
            quint16(m.captured(1).toUInt(nullptr, 16)), quint16(m.captured(2).toUInt(nullptr, 16))};
        if (!result.contains(id))
            result.append(id);
    }
    *ids = result;
    return true;
}

QString CUsbLinkSettings::idText(const Id &id)
{
    return QStringLiteral("%1:%2")
        .arg(id.vendor, 4, 16, QLatin1Char('0'))
        .arg(id.product, 4, 16, QLatin1Char('0'));
}

CUsbLinkSettings CUsbLinkSettings::fromConfiguration(
    const CConfiguration &configuration, QStringList *problems)
{
    CUsbLinkSettings s;
    auto complain = [problems](const QString &key, const QString &value) {
        if (problems)
            problems->append(QStringLiteral("%1: \"%2\"").arg(key, value));
    };
    const QString ids = configuration.stringValue(QStringLiteral("UsbDevices"));
    if (!parseIds(ids, &s.ids))
        complain(QStringLiteral("UsbDevices"), ids);
    const struct
    {
        const char *key;
        int max;
        int *field;
    } numbers[] = {
        {"UsbInterface", 255, &s.interfaceNumber},
        {"UsbEndpointIn", 255, &s.endpointIn},
        {"UsbEndpointOut", 255, &s.endpointOut},
    };
    for (const auto &n : numbers) {
        const QString value = configuration.stringValue(QLatin1String(n.key));
        if (value.isEmpty())
            continue;
        const int v = parseNumber(value, n.max);
        if (v < 0)
            complain(QLatin1String(n.key), value);
        else
            *n.field = v;
    }
    // Bit 7 of a USB endpoint address is the direction, set for IN. An input endpoint of 0x02 is
    // refused and reported in decimal as "2"; going back to -1 keeps isUsbComplete() false.
    if (s.endpointIn >= 0 && !(s.endpointIn & 0x80)) {
        complain(QStringLiteral("UsbEndpointIn"), QString::number(s.endpointIn));
        s.endpointIn = -1;
    }
    if (s.endpointOut >= 0 && (s.endpointOut & 0x80)) {
        complain(QStringLiteral("UsbEndpointOut"), QString::number(s.endpointOut));
        s.endpointOut = -1;
    }
    s.frameSocketPath = configuration.stringValue(QStringLiteral("UsbFrameSocket"));
    return s;
}
