#ifndef DEVICECOMMAND_H
#define DEVICECOMMAND_H

#include "clicommand.h"
#include "neroviadev.h"

#include <memory>

class CDeviceLookup;
class CDownloadPortCheck;

/// The commands that talk to one operational device: find it by identifier, give it the
/// credentials (password from a file, the environment or the terminal, never from the
/// command line), run one device action and turn its end into output and an exit code.
/// A device that refuses the credentials gets the password asked for on the terminal, up
/// to three times, when none was given otherwise.
class CDeviceCommand : public CCliCommand
{
    Q_OBJECT

public:
    static constexpr int DefaultSearchSeconds = 10;
    static constexpr int MaxPasswordPrompts = 3;

    explicit CDeviceCommand(CCliOutput *output, QObject *parent = nullptr);
    ~CDeviceCommand() override;

    QList<ExitCode> exitCodes() const override;
    void addOptions(QCommandLineParser *parser) override;
    bool parse(const QCommandLineParser *parser, QString *error) override;
    void start() override;
    void interrupt() override;

    /// The exit code of a failed device action.
    static ExitCode exitCodeFor(CNeroviaDev::Error error);
    /// The catalogue text of the error on one line, with the details when there are some.
    /// A file the device cannot open is named (fileName); an error the device answered
    /// is not told as a device that stopped answering.
    static QString failureText(
        CNeroviaDev::Error error, const QString &details, const QString &fileName = QString());
    /// Appended when a device refuses a password that came without a user name.
    static QString missingUserHint();
    /// Why command cannot work on a device found in its bootloader, with the bootloader's
    /// reasons and what to do instead.
    static QString bootLoaderModeText(
        const QString &antId, const QString &command, const CNeroviaDev *device);
    /// A device that went back to its bootloader instead of starting an image: its flags and
    /// the reasons they give ("Invalid system software transferred.").
    static QString backInBootLoaderText(const CNeroviaDev &device);
    /// A port without an IPv4 address got a temporary one for the run.
    static QString temporaryAddressText(const QString &port, const CIpAddress &address);
    /// After a search that found nothing: the ports without an IPv4 address it saw, with why
    /// each one got no temporary address (an empty reason where none was asked for); empty
    /// when there were none.
    static QString portsWithoutAddressText(const QList<QPair<QString, QString>> &ports);
    /// Why the device's bootloader cannot be answered on its interface (a port check that
    /// failed), with what to do; the device was left as it is.
    static QString downloadPortsText(const CDownloadPortCheck &check);

protected:
    /// The device file the action works on, named when the device cannot open it.
    virtual QString deviceFileName() const { return QString(); }
    /// The positional arguments after ID; false with *error on a usage error.
    virtual bool parseArguments(
        const QCommandLineParser *parser, const QStringList &arguments, QString *error)
        = 0;
    /// Starts the action on the device; false when the device refuses it (*error says why).
    virtual bool startAction(CNeroviaDev *device, QString *error) = 0;
    /// The action ended well: print, then return the exit code.
    virtual int actionSucceeded(CNeroviaDev *device, const QString &result, const QByteArray &data)
        = 0;

    QString antId() const { return m_antId; }

private:
    void slotFound();
    void slotNotFound();
    void slotActionFinished(
        CNeroviaDev::Action action, const QString &result, const QByteArray &data);
    void slotActionFailed(
        CNeroviaDev::Action action, CNeroviaDev::Error error, const QString &details);
    void runAction();

    std::unique_ptr<CDeviceLookup> m_lookup;
    std::unique_ptr<CNeroviaDev> m_device;
    QString m_antId;
    QString m_user;
    QString m_passwordFile;
    QString m_password;
    bool m_havePassword = false;
    int m_prompts = 0;
    int m_searchSeconds = DefaultSearchSeconds;
};

#endif // DEVICECOMMAND_H
