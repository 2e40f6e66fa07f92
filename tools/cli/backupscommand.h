#ifndef BACKUPSCOMMAND_H
#define BACKUPSCOMMAND_H

#include "clicommand.h"

/// `nerovia-cli backups [ID]`: the configuration backups on disk, newest first, with their
/// state. Needs no device and no network.
class CBackupsCommand : public CCliCommand
{
    Q_OBJECT

public:
    using CCliCommand::CCliCommand;

    QString name() const override { return QStringLiteral("backups"); }
    QString summary() const override;
    QString arguments() const override { return QStringLiteral("[ID]"); }
    QString details() const override;
    QList<ExitCode> exitCodes() const override;
    void addOptions(QCommandLineParser *parser) override;
    bool parse(const QCommandLineParser *parser, QString *error) override;
    void start() override;
    void interrupt() override;

private:
    QString m_antId;
};

#endif // BACKUPSCOMMAND_H
