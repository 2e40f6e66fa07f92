#ifndef UPGRADECOMMAND_H
#define UPGRADECOMMAND_H

#include "bootloaderimage.h"
#include "configbackup.h"
#include "fleetcommand.h"
#include "neroviadev.h"
#include "upgradepreflight.h"

#include <QJsonObject>
#include <QStringList>

class CFleetUpgrade;

/// `nerovia-cli upgrade ID... IMAGE`: the wizard's whole upgrade on the console; also
/// `backup ID [DIR]` and `restore ID [DIR]`, its first and its last part.
///
/// Each device is found, given the credentials, checked against the image and then runs the
/// same upgrade session as the wizard's upgrade page (backup to disk, upgrade, restore,
/// languages): one after the other, or up to --parallel N at once; --all takes every
/// operational device that answers. Ctrl+C aborts every running device action, closes the
/// servers and ends with 130.
class CUpgradeCommand : public CFleetCommand
{
    Q_OBJECT

public:
    static constexpr int DefaultSearchSeconds = 10;
    /// How often a console run searches for a device that restarts.
    static constexpr int SearchIntervalMs = 250;

    enum Mode { ModeUpgrade, ModeBackup, ModeRestore };

    explicit CUpgradeCommand(
        CCliOutput *output, Mode mode = ModeUpgrade, QObject *parent = nullptr);
    ~CUpgradeCommand() override;

    QString name() const override;
    QString summary() const override;
    QString arguments() const override;
    QString details() const override;
    QList<ExitCode> exitCodes() const override;
    void addOptions(QCommandLineParser *parser) override;
    bool parse(const QCommandLineParser *parser, QString *error) override;
    void start() override;

    /// The pace of a console run: the wizard's steps without the pauses that let its page
    /// show each row done, and a restarting device searched for more often.
    static void setConsolePace(CFleetUpgrade *fleet);

    /// An image remark that the console takes only with --force ("Already installed",
    /// "Downgrade"), as the wizard asks for confirmation.
    static bool isVersionToConfirm(CUpgradePreflight::Remark remark);

protected:
    void entrySearching(int index) override;
    void entryFound(int index) override;
    void entryChecked(int index) override;
    void entryStep(int index, int step) override;
    void entryTask(int index) override;
    void entryEnded(int index) override;

private:
    bool loadBackup(QString *error);
    void reportRefusal(int index);
    void reportSession(int index);
    QString failedText(int index) const;

    CBootLoaderImage m_image;
    CConfigBackup m_backup;
    Mode m_mode = ModeUpgrade;
    QString m_folder;
    QStringList m_antIds;
    QString m_imageFile;
    QString m_user;
    QString m_passwordFile;
    bool m_noBackup = false;
    bool m_force = false;
    int m_searchSeconds = DefaultSearchSeconds;
};

#endif // UPGRADECOMMAND_H
