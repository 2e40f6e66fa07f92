#ifndef CHECKCOMMAND_H
#define CHECKCOMMAND_H

#include "clicommand.h"
#include "hostprobe.h"

#include <QHostAddress>
#include <QList>
#include <QPair>

#include <memory>

class CIcmp;

/// `nerovia-cli check`: can this computer upgrade a device? One verdict a line (interfaces,
/// the BOOTP and TFTP ports, ICMP probing, the device search groups) and, for each
/// failure, its remedy. Exit code 0 when everything passed, 5 otherwise.
class CCheckCommand : public CCliCommand
{
    Q_OBJECT

public:
    struct Item
    {
        QString check;
        QString subject;
        bool ok = false;
        QString verdict;
        QString remedy;
        /// A failure that does not keep the computer from upgrading (the BOOTP port held on
        /// one interface while another is free): shown as a warning.
        bool required = true;
        /// The interface a port verdict is about, 0 for none.
        int ifindex = 0;
    };

    explicit CCheckCommand(CCliOutput *output, QObject *parent = nullptr);
    ~CCheckCommand() override;

    QString name() const override { return QStringLiteral("check"); }
    QString summary() const override;
    QString arguments() const override { return QString(); }
    QString details() const override;
    QList<ExitCode> exitCodes() const override;
    void addOptions(QCommandLineParser *parser) override;
    bool parse(const QCommandLineParser *parser, QString *error) override;
    void start() override;
    void interrupt() override;

    /// The remedy for a missing privilege: the socket helper and its group.
    static QString privilegeRemedy();

private:
    void checkInterfaces();
    /// Ports that are up with a cable but have no IPv4 address, and whether they can get a
    /// temporary one.
    void checkPortsWithoutAddress();
    /// Whether the answers of a modem at an address of its own reach such a port.
    void checkReversePathFilter(const QString &port);
    /// ifindex > 0 checks the wildcard address tied to that interface; shown is the port as
    /// the verdict names it (the subject without the interface).
    void checkPort(const QString &check, const QString &service, const QHostAddress &address,
        quint16 port, const QString &subject, int ifindex = 0, const QString &shown = QString());
    void checkBootpPorts();
    /// A port held on some interfaces only is a warning while another interface has both
    /// ports free: the device can be connected there.
    void weighPorts();
    void checkGroups();
    /// The socket helper: present, given its capabilities, answering.
    void checkHelper();
    /// The interface that holds address (the first interface for 0.0.0.0), 0 for none.
    int interfaceFor(const QHostAddress &address) const;
    QString interfaceName(int ifindex) const;
    void startIcmp();
    /// How the probe went out: datagram or raw socket, or through the socket helper.
    QString icmpWay() const;
    void icmpDone(bool answered);
    void report();
    void add(const Item &item);

    QList<Item> m_items;
    QList<QPair<int, QString>> m_interfaces;
    /// Up, with a carrier, without an IPv4 address: index and name.
    QList<QPair<int, QString>> m_bare;
    // Some interface has a default route (a gateway).
    bool m_defaultRoute = false;
    QList<QHostAddress> m_addresses;
    std::unique_ptr<CIcmp> m_icmp;
    CHostProbe::IcmpKind m_icmpKind = CHostProbe::IcmpNone;
    QString m_icmpDetail;
};

#endif // CHECKCOMMAND_H
