#ifndef LISTCOMMAND_H
#define LISTCOMMAND_H

#include "clicommand.h"

#include <QStringList>

#include <map>
#include <memory>

class CNeroviaDev;
class CNeroviaDevFinder;

/// `nerovia-cli list`: searches for N seconds (both protocol versions and the bootloaders),
/// asks every operational device for its information, then prints each device once.
///
/// The information is asked of a device as soon as it is found, while the search goes on, of
/// MaxParallelInfo devices at a time; whatever the devices do the list is printed at most
/// InfoTimeMs after the search: a device that did not answer by then is listed with the
/// reason its information is missing.
class CListCommand : public CCliCommand
{
    Q_OBJECT

public:
    /// A MAC address in one notation, "00:0E:50:4E:56:01", however the device wrote it
    /// (colons, dashes, dots, either case); text that is no MAC address stays as it is.
    static QString macNotation(const QString &text);

    static constexpr int DefaultSeconds = 5;
    static constexpr int MaxParallelInfo = 16;
    static constexpr int InfoTimeMs = 8000;

    explicit CListCommand(CCliOutput *output, QObject *parent = nullptr);
    ~CListCommand() override;

    QString name() const override { return QStringLiteral("list"); }
    QString summary() const override;
    QString arguments() const override { return QString(); }
    QString details() const override;
    QList<ExitCode> exitCodes() const override;
    void addOptions(QCommandLineParser *parser) override;
    bool parse(const QCommandLineParser *parser, QString *error) override;
    void start() override;
    void interrupt() override;

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    void slotFound(const CNeroviaDev &device);
    void slotDied(const CNeroviaDev &device);
    /// Drops a device's record and, when it is being asked, its request.
    void forget(const QString &id);
    void queryMore();
    void queryEnded(CNeroviaDev *device, const QString &missing);
    void infoTimeUp();
    void report();

    std::unique_ptr<CNeroviaDevFinder> m_finder;
    std::map<QString, std::unique_ptr<CNeroviaDev>> m_devices;
    QStringList m_pending;
    QList<CNeroviaDev *> m_querying;
    QStringList m_locked;
    // Why a device's information is missing, by identifier.
    std::map<QString, QString> m_missing;
    int m_infoTimer = 0;
    QString m_filter;
    /// The ports without an address already told about.
    QList<int> m_portsTold;
    int m_seconds = DefaultSeconds;
    int m_timer = 0;
};

#endif // LISTCOMMAND_H
