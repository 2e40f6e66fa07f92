#ifndef UPGRADECOMMAND_H
#define UPGRADECOMMAND_H

#include "bootloaderimage.h"
#include "clicommand.h"
#include "configbackup.h"
#include "neroviadev.h"
#include "upgradepreflight.h"

#include <QJsonObject>
#include <QStringList>

#include <memory>

class CDeviceLookup;
class CProgressPrinter;
class CStartupProgress;
class CUpgradeSession;

/// `nerovia-cli upgrade ID... IMAGE`: the wizard's whole upgrade on the console; also
/// `backup ID [DIR]` and `restore ID [DIR]`, its first and its last part.
///
/// For each device in turn: find it, give it the credentials, check the image against it,
/// then run the same upgrade session as the wizard's upgrade page (backup to disk, upgrade,
/// restore, languages). Ctrl+C aborts the running device action and ends with 130.
class CUpgradeCommand : public CCliCommand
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
    void interrupt() override;

    /// The session of a console run: the wizard's steps, without the pauses that let its
    /// page show each row done, and a restarted device searched for more often.
    static std::unique_ptr<CUpgradeSession> makeSession();

    /// An image remark that the console takes only with --force ("Already installed",
    /// "Downgrade"), as the wizard asks for confirmation.
    static bool isVersionToConfirm(CUpgradePreflight::Remark remark);

private:
    bool loadBackup(QString *error);
    bool hostCanAnswerBootLoaders();
    void nextDevice();
    void slotFound();
    void slotNotFound();
    void tellTemporaryAddress(const QString &port, const CIpAddress &address);
    void slotAccessFinished();
    void slotAccessFailed(CNeroviaDev::Error error, const QString &details);
    void startSession();
    void slotStepEntered(int step);
    void slotTaskValue(int value);
    void slotAuthenticationRequired();
    void slotSessionFinished(CNeroviaDev::Error error, int step);
    void deviceFailed(int exitCode, const QString &message);
    void tell(const QString &name, const QString &text, QJsonObject fields = {});
    bool askPassword(QString *error, bool *cancelled);

    std::unique_ptr<CDeviceLookup> m_lookup;
    std::unique_ptr<CNeroviaDev> m_device;
    std::unique_ptr<CUpgradeSession> m_session;
    std::unique_ptr<CProgressPrinter> m_progress;
    std::unique_ptr<CStartupProgress> m_startup;
    CBootLoaderImage m_image;
    CConfigBackup m_backup;
    Mode m_mode = ModeUpgrade;
    QString m_folder;
    QStringList m_antIds;
    qsizetype m_next = 0;
    QString m_antId;
    QString m_imageFile;
    QString m_user;
    QString m_passwordFile;
    QString m_password;
    bool m_havePassword = false;
    bool m_noBackup = false;
    bool m_force = false;
    int m_prompts = 0;
    int m_searchSeconds = DefaultSearchSeconds;
    int m_exitCode = ExitSuccess;
};

#endif // UPGRADECOMMAND_H
