#ifndef RECOVERCOMMAND_H
#define RECOVERCOMMAND_H

#include "bootloaderimage.h"
#include "clicommand.h"
#include "neroviadev.h"
#include "usblinksettings.h"

#include <QJsonObject>

#include <memory>

class CBootLoaderUsbRelay;
class CDeviceLookup;
class CProgressPrinter;
class CStartupProgress;
class CUpgradeSession;

/// `nerovia-cli recover ID IMAGE`: brings a device that is stuck in its bootloader back.
///
/// Finds the device in its bootloader, checks that the image fits its board, then runs the
/// upgrade session's bootloader part (CUpgradeSession::startRecovery()): a free address and
/// the image (BOOTP and TFTP), the wait for the new software, its INFO; reports the build it
/// then runs. Ctrl+C ends the session, which closes the BOOTP and TFTP servers.
class CRecoverCommand : public CCliCommand
{
    Q_OBJECT

public:
    static constexpr int DefaultSearchSeconds = 30;

    explicit CRecoverCommand(CCliOutput *output, QObject *parent = nullptr);
    ~CRecoverCommand() override;

    QString name() const override { return QStringLiteral("recover"); }
    QString summary() const override;
    QString arguments() const override { return QStringLiteral("ID IMAGE"); }
    QString details() const override;
    QList<ExitCode> exitCodes() const override;
    void addOptions(QCommandLineParser *parser) override;
    bool parse(const QCommandLineParser *parser, QString *error) override;
    void start() override;
    void interrupt() override;

    /// How long the device may take to write an image of that size and start it, at most an
    /// hour.
    static int startupWaitMs(qint64 imageBytes, int extraWaitMs);
    /// "VENDOR:PRODUCT,INTERFACE,IN,OUT" (hexadecimal identifiers, endpoint addresses such
    /// as 0x81 and 0x02); false on a bad part.
    static bool parseUsbDevice(const QString &text, CUsbLinkSettings *settings);

private:
    void slotFound();
    void slotNotFound();
    void slotStepEntered(int step);
    void slotSessionFinished(CNeroviaDev::Error error, int step);
    void reportBack(const QString &build);
    void tellTemporaryAddress(const QString &port, const CIpAddress &address);
    void tell(const QString &name, const QString &text, QJsonObject fields = {});
    void closeServers();

    std::unique_ptr<CDeviceLookup> m_lookup;
    std::unique_ptr<CNeroviaDev> m_device;
    std::unique_ptr<CUpgradeSession> m_session;
    CBootLoaderImage m_image;
    std::unique_ptr<CProgressPrinter> m_progress;
    std::unique_ptr<CStartupProgress> m_startup;
    // For a device attached by USB: relays its bootloader to the host's servers.
    std::unique_ptr<CBootLoaderUsbRelay> m_usbRelay;
    CUsbLinkSettings m_usbLink;
    bool m_overUsb = false;
    QString m_antId;
    QString m_imageFile;
    QString m_imageVersion;
    QString m_user;
    QString m_passwordFile;
    qint64 m_imageBytes = 0;
    int m_searchSeconds = DefaultSearchSeconds;
    int m_waitSeconds = 0;
    // How long the device may take to come back after the transfer.
    int m_waitMs = 0;
    bool m_force = false;
};

#endif // RECOVERCOMMAND_H
