/*
 * Declares the command that sends one command line to a device and handles its text reply.
 */
#ifndef EXECCOMMAND_H
#define EXECCOMMAND_H

#include "devicecommand.h"

/// `nerovia-cli exec ID COMMAND...`: runs a command line on the device, prints its output.
class CExecCommand : public CDeviceCommand
{
    Q_OBJECT

public:
    using CDeviceCommand::CDeviceCommand;

    QString name() const override { return QStringLiteral("exec"); }
    QString summary() const override;
    QString arguments() const override { return QStringLiteral("ID COMMAND..."); }
    QString details() const override;
    // False because COMMAND... may itself hold words that begin with a dash, and these belong to
    // the device's command line, not to this program.
    bool optionsAfterArguments() const override { return false; }

protected:
    bool parseArguments(
        const QCommandLineParser *parser, const QStringList &arguments, QString *error) override;
    bool startAction(CNeroviaDev *device, QString *error) override;
    int actionSucceeded(
        CNeroviaDev *device, const QString &result, const QByteArray &data) override;

private:
    QString m_command;
};

#endif // EXECCOMMAND_H
