/*
 * Declares the command that queries a device's properties; it has no members of its own, since the
 * command line leaves nothing to remember and the answer is read from the device object.
 */
#ifndef INFOCOMMAND_H
#define INFOCOMMAND_H

#include "devicecommand.h"

/// `nerovia-cli info ID`: the properties the device reports.
class CInfoCommand : public CDeviceCommand
{
    Q_OBJECT

public:
    using CDeviceCommand::CDeviceCommand;

    QString name() const override { return QStringLiteral("info"); }
    QString summary() const override;
    QString arguments() const override { return QStringLiteral("ID"); }

protected:
    // Refuses whatever is given beyond ID.
    bool parseArguments(
        const QCommandLineParser *parser, const QStringList &arguments, QString *error) override;
    bool startAction(CNeroviaDev *device, QString *error) override;
    int actionSucceeded(
        CNeroviaDev *device, const QString &result, const QByteArray &data) override;
};

#endif // INFOCOMMAND_H
