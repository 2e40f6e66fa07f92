#ifndef RECOVERCOMMAND_H
#define RECOVERCOMMAND_H

#include "bootloaderimage.h"
#include "fleetcommand.h"
#include "neroviadev.h"
#include "usblinksettings.h"

#include <QJsonObject>
#include <QStringList>

#include <memory>

class CBootLoaderUsbRelay;

/// `nerovia-cli recover ID... IMAGE`: brings devices that are stuck in their bootloaders back.
///
/// Finds each device in its bootloader, checks that the image fits its board, then runs the
/// upgrade session's bootloader part (CUpgradeSession::startRecovery()): a free address and
/// the image (BOOTP and TFTP), the wait for the new software, its INFO; reports the build it
/// then runs. One device after the other, or up to --parallel N at once. Ctrl+C ends the
/// sessions, which closes the BOOTP and TFTP servers.
class CRecoverCommand : public CFleetCommand
{
    Q_OBJECT

public:
    static constexpr int DefaultSearchSeconds = 30;

    explicit CRecoverCommand(CCliOutput *output, QObject *parent = nullptr);
    ~CRecoverCommand() override;

    QString name() const override { return QStringLiteral("recover"); }
    QString summary() const override;
    QString arguments() const override { return QStringLiteral("ID... IMAGE"); }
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

protected:
    void entrySearching(int index) override;
    void entryFound(int index) override;
    void entryChecked(int index) override;
    void entryStep(int index, int step) override;
    void entryTransfer(int index, qint64 done, qint64 total) override;
    void entryEnded(int index) override;
    void accessRequired(int index) override;
    void sessionAccessRequired(int index) override;

private:
    void reportSession(int index);
    void reportBack(int index, const QString &build);
    // Several devices' messages name theirs.
    QString named(int index, const QString &message) const;

    CBootLoaderImage m_image;
    // For a device attached by USB: relays its bootloader to the host's servers.
    std::unique_ptr<CBootLoaderUsbRelay> m_usbRelay;
    CUsbLinkSettings m_usbLink;
    bool m_overUsb = false;
    QStringList m_antIds;
    QString m_imageFile;
    QString m_imageVersion;
    QString m_user;
    QString m_passwordFile;
    qint64 m_imageBytes = 0;
    int m_searchSeconds = DefaultSearchSeconds;
    int m_waitSeconds = 0;
    bool m_force = false;
};

#endif // RECOVERCOMMAND_H
