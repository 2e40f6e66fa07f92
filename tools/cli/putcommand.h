/*
 * Declares the upload command as a set of overrides on CDeviceCommand, where parseArguments fills
 * the fields that startAction, deviceFileName and actionSucceeded read later.
 */
#ifndef PUTCOMMAND_H
#define PUTCOMMAND_H

#include "devicecommand.h"

#include <QByteArray>

/// `nerovia-cli put ID FILE [--name NAME] [--base64]`: uploads a file to the device.
class CPutCommand : public CDeviceCommand
{
    Q_OBJECT

public:
    using CDeviceCommand::CDeviceCommand;

    QString name() const override { return QStringLiteral("put"); }
    QString summary() const override;
    QString arguments() const override { return QStringLiteral("ID FILE"); }
    QString details() const override;
    void addOptions(QCommandLineParser *parser) override;

protected:
    bool parseArguments(
        const QCommandLineParser *parser, const QStringList &arguments, QString *error) override;
    bool startAction(CNeroviaDev *device, QString *error) override;
    QString deviceFileName() const override { return m_remoteName; }
    int actionSucceeded(
        CNeroviaDev *device, const QString &result, const QByteArray &data) override;

private:
    // As typed by the user, "-" for standard input; after parsing it serves only messages.
    QString m_localFile;
    QString m_remoteName;
    // The whole file, kept after the upload starts because the success report needs its size and
    // hash.
    QByteArray m_content;
    bool m_base64 = false;
};

#endif // PUTCOMMAND_H
