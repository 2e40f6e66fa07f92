/*
 * Asks one device for its information and prints the properties as JSON or as "key: value" lines.
 * startAction() only begins the request; actionSucceeded() reads the values from the device object
 * and ignores the text and bytes passed to it.
 */
#include "infocommand.h"

#include "clioutput.h"
#include "cliusage.h"

#include <QJsonObject>

QString CInfoCommand::summary() const
{
    return CCliUsage::summary(name());
}

bool CInfoCommand::parseArguments(
    const QCommandLineParser *, const QStringList &arguments, QString *error)
{
    if (!arguments.isEmpty()) {
        *error = tr("unexpected argument \"%1\"").arg(arguments.first());
        return false;
    }
    return true;
}

bool CInfoCommand::startAction(CNeroviaDev *device, QString *)
{
    return device->getInfo();
}

int CInfoCommand::actionSucceeded(CNeroviaDev *device, const QString &, const QByteArray &)
{
    const QMap<QString, QString> properties = device->properties();
    if (output()->isJson()) {
        QJsonObject values;
        // JSON keeps keys and values as the device sent them; QMap supplies them in key order.
        for (auto it = properties.cbegin(); it != properties.cend(); ++it)
            values.insert(it.key(), it.value());
        output()->printJson(
            {{QStringLiteral("id"), device->antId()}, {QStringLiteral("name"), device->name()},
                {QStringLiteral("interface"), device->interface().adapterName()},
                {QStringLiteral("properties"), values}});
        return ExitSuccess;
    }
    QString text;
    // Both parts come from the device, so both are cleaned before they can reach a terminal.
    for (auto it = properties.cbegin(); it != properties.cend(); ++it)
        text += CCliOutput::cleanPeerText(it.key(), false) + QLatin1String(": ")
            + CCliOutput::cleanPeerText(it.value(), false) + QLatin1Char('\n');
    output()->print(text);
    return ExitSuccess;
}
