/*
 * Declares the command that downloads one device file; parseArguments() fills the fields, which
 * are read again when the download starts and when it has ended.
 */
#ifndef GETCOMMAND_H
#define GETCOMMAND_H

#include "devicecommand.h"

/// `nerovia-cli get ID NAME [-o FILE] [--base64]`: downloads a device file.
class CGetCommand : public CDeviceCommand
{
    Q_OBJECT

public:
    using CDeviceCommand::CDeviceCommand;

    QString name() const override { return QStringLiteral("get"); }
    QString summary() const override;
    QString arguments() const override { return QStringLiteral("ID NAME"); }
    QString details() const override;
    void addOptions(QCommandLineParser *parser) override;

protected:
    bool parseArguments(
        const QCommandLineParser *parser, const QStringList &arguments, QString *error) override;
    bool startAction(CNeroviaDev *device, QString *error) override;
    // Empty until parseArguments() has accepted a name.
    QString deviceFileName() const override { return m_fileName; }
    int actionSucceeded(
        CNeroviaDev *device, const QString &result, const QByteArray &data) override;

private:
    QString m_fileName;
    // Empty stands for standard output.
    QString m_outputFile;
    // Decides which download is started and whether actionSucceeded() takes the content from data
    // or from result.
    bool m_base64 = false;
    bool m_followLinks = false;
};

#endif // GETCOMMAND_H
