/*
 * Checks whether this computer is ready to upgrade a device and prints a verdict for each point,
 * with a remedy where one is needed. start() gathers the interfaces first, because the later
 * checks work from m_interfaces, m_addresses and m_bare, and each check appends its items to
 * m_items. Once the port checks are in, weighPorts() turns some of their failures into warnings.
 * The ICMP probe comes last since its answer arrives by signal: icmpDone() adds the final item and
 * calls report(), which prints everything and ends the command.
 */
#include "checkcommand.h"

#include "clioutput.h"
#include "cliusage.h"
#include "hostprobe.h"
#include "icmp.h"
#include "ipconfig.h"
#include "mdapclient.h"
#include "portaccess.h"
#include "sockethelper.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <cerrno>

namespace {

// Both ports are below 1024, which Linux by default keeps for privileged processes; hence the
// second try through the socket helper in checkPort().
constexpr quint16 BootpPort = 67;
constexpr quint16 TftpPort = 69;
constexpr int IcmpTimeoutMs = 1000;

} // namespace

CCheckCommand::CCheckCommand(CCliOutput *output, QObject *parent)
    : CCliCommand(output, parent)
{ }

// CIcmp is a complete type in this file, which the unique_ptr m_icmp needs in order to delete it.
CCheckCommand::~CCheckCommand() = default;

QString CCheckCommand::summary() const
{
    return CCliUsage::summary(name());
}

QString CCheckCommand::details() const
{
    return tr("Checks the interfaces with a usable IPv4 address (and the ports that are up with a "
              "cable but have none: they get a temporary address), whether the BOOTP port 67 (on "
              "each interface) and the TFTP port 69 can be opened (and who holds them, on which "
              "interfaces, when not), whether ICMP "
              "probing works and whether the device search groups can be joined on each "
              "interface. Each line is a verdict; a failed one is followed by its remedy.");
}

// ExitHost is the result when a required check has failed, see report().
QList<CCliCommand::ExitCode> CCheckCommand::exitCodes() const
{
    return {ExitSuccess, ExitUsage, ExitHost};
}

void CCheckCommand::addOptions(QCommandLineParser *) { }

bool CCheckCommand::parse(const QCommandLineParser *parser, QString *error)
{
    if (!parser->positionalArguments().isEmpty()) {
        *error = tr("check takes no arguments");
        return false;
    }
    return true;
}

// Prefers what the socket helper last failed with, if that was a matter of privilege, since it
// describes the actual obstacle. Otherwise it builds a NotAllowed result for the helper program,
// so that the caller gets a remedy even when the helper was not tried.
QString CCheckCommand::privilegeRemedy()
{
    const CSocketHelper::Result failure = CSocketHelper::lastFailure();
    if (failure.status != CSocketHelper::Opened && CSocketHelper::isPrivilegeFailure(failure))
        return CSocketHelper::remedy(failure);
    CSocketHelper::Result missing;
    missing.status = CSocketHelper::NotAllowed;
    missing.program = CSocketHelper::program();
    return CSocketHelper::remedy(missing);
}

// Looks among the interfaces with an address and the ports without one. An index in neither list,
// such as that of an interface another server is tied to, is shown as a number, e.g. "#7".
QString CCheckCommand::interfaceName(int ifindex) const
{
    for (const auto &intf : m_interfaces + m_bare) {
        if (intf.first == ifindex)
            return intf.second;
    }
    return QStringLiteral("#%1").arg(ifindex);
}

int CCheckCommand::interfaceFor(const QHostAddress &address) const
{
    for (int i = 0; i < m_interfaces.size(); ++i) {
        if (address.toIPv4Address() == 0 || m_addresses.value(i) == address)
            return m_interfaces.at(i).first;
    }
    return 0;
}

void CCheckCommand::add(const Item &item)
{
    m_items.append(item);
}

void CCheckCommand::start()
{
    checkInterfaces();
    checkPortsWithoutAddress();
    checkBootpPorts();
    for (const QHostAddress &address : std::as_const(m_addresses))
        checkPort(QStringLiteral("tftp-port"), tr("TFTP port"), address, TftpPort,
            QStringLiteral("%1:%2").arg(address.toString()).arg(TftpPort));
    // Has to follow the last port check, as it compares the results of all interfaces, and to come
    // before report(), which reads the required flags it changes.
    weighPorts();
    checkGroups();
    checkHelper();
    startIcmp();
}

// Destroying the probe first means that no late answer or timeout can reach icmpDone() and finish
// the command a second time. The items gathered so far are not printed.
void CCheckCommand::interrupt()
{
    m_icmp.reset();
    finish(ExitInterrupted);
}

void CCheckCommand::checkInterfaces()
{
    const CIpHostConfig config = CIpConfig().readHostConfig();
    for (const CIpInterface &intf : config.interfaces()) {
        if (intf.type() == CIpInterface::TypeLoopback)
            continue;
        const CIpAddress &address = intf.address(0);
        if (!address.isValid() || address.toIPv4Address() == 0)
            continue;
        const QString name = intf.adapterName().isEmpty() ? intf.description() : intf.adapterName();
        // The two lists are appended to together: interfaceFor() finds the interface of an address
        // by its position, so an entry in just one of them would shift all that follow.
        m_interfaces.append({intf.index(), name});
        m_addresses.append(QHostAddress(address.toIPv4Address()));
        Item item;
        item.check = QStringLiteral("interface");
        item.subject = name;
        item.ok = true;
        item.verdict = tr("interface %1: %2%3")
                           .arg(name, address.toString(true),
                               intf.dhcpEnabled() ? tr(" (DHCP)") : QString());
        add(item);
    }
    // A second pass over all interfaces, including those skipped above: it collects the ports
    // without an address and notes whether any interface has a gateway, which
    // checkReversePathFilter() needs later.
    for (const CIpInterface &intf : config.interfaces()) {
        if (intf.isPortWithoutAddress())
            m_bare.append({intf.index(), intf.adapterName()});
        m_defaultRoute = m_defaultRoute || intf.gatewayCount() > 0;
    }
    // A port without an address is enough to go on with, as it may get a temporary one;
    // checkPortsWithoutAddress() gives the verdict on it.
    if (m_interfaces.isEmpty() && m_bare.isEmpty()) {
        Item item;
        item.check = QStringLiteral("interface");
        item.verdict = tr("no interface with a usable IPv4 address");
        item.remedy = tr("connect the device and give the interface it is on an address, e.g. "
                         "sudo ip addr add 192.168.1.64/24 dev eth0");
        add(item);
    }
}

void CCheckCommand::checkPortsWithoutAddress()
{
    // A device on a cable straight into the port, no DHCP server on that link: recover and
    // upgrade give the port a temporary address while they run.
    const CPortAccess access = CPortAccess::query();
    // Each port gets an item of its own, followed by the reverse-path filter item where that
    // applies.
    for (const auto &port : std::as_const(m_bare)) {
        Item item;
        item.check = QStringLiteral("port-without-address");
        item.subject = port.second;
        item.ok = access.canLeaseAddresses();
        if (item.ok) {
            item.verdict = tr("port %1 is up with a cable but has no IPv4 address: recover and "
                              "upgrade will give it a temporary address while they run")
                               .arg(port.second);
        } else {
            item.verdict = tr("port %1 is up with a cable but has no IPv4 address, and this user "
                              "cannot give it a temporary one")
                               .arg(port.second);
            // The parentheses matter: the advice to set an address by hand is added to whichever
            // remedy was chosen, not just to the second one.
            item.remedy = (access.isAvailable() ? access.remedy() : privilegeRemedy())
                + tr("; or give the port an address: sudo ip addr add 192.168.1.64/24 dev %1")
                      .arg(port.second);
            // Another interface with an address may be the device's.
            item.required = m_interfaces.isEmpty();
        }
        add(item);
        checkReversePathFilter(port.second);
    }
}

void CCheckCommand::checkReversePathFilter(const QString &port)
{
    // The temporary address is in a network of its own; a modem that runs its software
    // answers from its own address (often 192.168.1.1), which the kernel's reverse-path filter
    // takes for a forged one where it is strict, or loose without any route to it. Its
    // bootloader asks from 0.0.0.0 and gets an address in the port's network: not affected.
    const int filter = CHostProbe::reversePathFilter(port);
    // Goes on to a warning for 1 (strict), and for 2 (loose) when no interface has a gateway. With
    // 2 and a default route the modem's address counts as reachable, so its answers pass.
    if (filter != 1 && (filter != 2 || m_defaultRoute))
        return;
    Item item;
    item.check = QStringLiteral("reverse-path-filter");
    item.subject = port;
    // Concerns modems that run their software, not those in the bootloader, so it is shown as a
    // warning and leaves the exit code alone.
    item.required = false;
    item.verdict = tr("the kernel's reverse-path filter on %1 (rp_filter %2) drops the answers of "
                      "a modem there that runs its software at an address outside the port's "
                      "temporary network; one in its bootloader is not affected")
                       .arg(port)
                       .arg(filter);
    item.remedy = tr("to upgrade such a modem, give the port an address in the modem's network "
                     "instead, e.g. sudo ip addr add 192.168.1.64/24 dev %1")
                      .arg(port);
    add(item);
}

void CCheckCommand::checkBootpPorts()
{
    // The BOOTP server listens on each interface apart, tied to it: a DHCP server tied to
    // other interfaces (dnsmasq --bind-interfaces) leaves this one free.
    const QString port = QStringLiteral("0.0.0.0:%1").arg(BootpPort);
    // With no interface to tie the socket to, a single untied bind still tells whether the port is
    // free. The loop below then has nothing to go through.
    if (m_interfaces.isEmpty() && m_bare.isEmpty())
        checkPort(QStringLiteral("bootp-port"), tr("BOOTP port"),
            QHostAddress(QHostAddress::AnyIPv4), BootpPort, port);
    for (const auto &intf : m_interfaces + m_bare)
        checkPort(QStringLiteral("bootp-port"), tr("BOOTP port"),
            QHostAddress(QHostAddress::AnyIPv4), BootpPort,
            QStringLiteral("%1@%2").arg(port, intf.second), intf.first,
            tr("%1 on %2").arg(port, intf.second));
}

// Turns port failures into warnings when another interface can do the job. Say the BOOTP port is
// held on eth0 and both ports are free on eth1: eth0 drops out of the list, eth1 stays, and the
// failure on eth0 is no longer required. If both interfaces have a failure, the list ends up empty
// and each failure keeps its weight.
void CCheckCommand::weighPorts()
{
    const auto isPortItem = [](const Item &item) {
        return item.check == QLatin1String("bootp-port")
            || item.check == QLatin1String("tftp-port");
    };
    // Starts from the interfaces that have an address; a free port in m_bare does not excuse a
    // failure elsewhere.
    QList<int> usable;
    for (const auto &intf : std::as_const(m_interfaces))
        usable.append(intf.first);
    // This pass must be complete before any item is changed, because one failed port, BOOTP or
    // TFTP, is enough to rule the interface out.
    for (const Item &item : std::as_const(m_items)) {
        if (isPortItem(item) && !item.ok)
            usable.removeAll(item.ifindex);
    }
    if (usable.isEmpty())
        return;
    for (Item &item : m_items) {
        // Index 0 means that the failure belongs to no known interface, so connecting the device
        // elsewhere would not help and the item stays required.
        if (!isPortItem(item) || item.ok || item.ifindex == 0)
            continue;
        item.required = false;
        item.remedy += tr("; or connect the device to an interface where the port is free");
    }
}

// One port's verdict and its remedy, built from every way the port can be held.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void CCheckCommand::checkPort(const QString &check, const QString &service,
    const QHostAddress &address, quint16 port, const QString &subject, int tiedTo,
    const QString &shown)
{
    Item item;
    item.check = check;
    item.subject = subject;
    // weighPorts() matches failures to interfaces by this index, so it is set even when the bind
    // is not tied to an interface.
    item.ifindex = tiedTo > 0 ? tiedTo : interfaceFor(address);
    const QString where = shown.isEmpty() ? subject : shown;
    QString detail;
    // A tied check binds on that interface alone, so a server tied to another one does not count
    // against it.
    CHostProbe::BindResult result = tiedTo > 0
        ? CHostProbe::tryBindUdpOnInterface(tiedTo, port, &detail)
        : CHostProbe::tryBindUdp(address, port, &detail);
    if (result == CHostProbe::BindOk) {
        item.ok = true;
        item.verdict = tr("%1 %2 can be opened").arg(service, where);
        add(item);
        return;
    }
    // The programs hold no privilege: the socket helper opens the port for them.
    const int ifindex = tiedTo > 0 ? tiedTo : interfaceFor(address);
    // The helper opens a port for a given interface, so it is not asked when none is known.
    if (result == CHostProbe::BindNoPrivilege && ifindex > 0) {
        const CSocketHelper::Result helped = CSocketHelper::openUdp(port, ifindex);
        if (helped.status == CSocketHelper::Opened) {
            // This was just a trial. The descriptor belongs to this process now, and left open it
            // would hold the very port that was found free.
            CHostProbe::closeSocket(helped.fd);
            item.ok = true;
            item.verdict = tr("%1 %2 can be opened through the socket helper").arg(service, where);
            add(item);
            return;
        }
        // The helper had the privilege and still could not open the port, so this is treated as a
        // port in use and the remedy below speaks of the holder, not of missing rights.
        if (!CSocketHelper::isPrivilegeFailure(helped)) {
            result = CHostProbe::BindInUse;
            detail = helped.detail;
        }
    }
    const QList<CHostProbe::UdpSocket> sockets = CHostProbe::udpSockets(port);
    const QList<CHostProbe::UdpSocket> clashing = CUdpPortUsers::clashing(sockets, tiedTo, address);
    QStringList covered;
    QStringList bound;
    bool everywhere = false;
    for (const CHostProbe::UdpSocket &s : clashing) {
        if (s.ifindex > 0)
            covered.append(interfaceName(s.ifindex));
        else if (s.address.toIPv4Address() != 0)
            bound.append(s.address.toString());
        else
            everywhere = true;
    }
    const QList<CHostProbe::PortHolder> holders = CHostProbe::holders(clashing);
    QString holderText = CUdpPortUsers::describe(holders, clashing);
    // Which interfaces the holder covers: a server tied to one interface, or bound to one
    // address, leaves the others free.
    if (!holderText.isEmpty()) {
        // A server can have several sockets on one interface or address; each is named once.
        covered.removeDuplicates();
        bound.removeDuplicates();
        // The widest reach wins: one socket on every interface makes the narrower ones irrelevant
        // to the reader.
        if (everywhere)
            holderText += tr(", on every interface");
        else if (!covered.isEmpty())
            holderText += tr(", tied to %1").arg(covered.join(QLatin1String(", ")));
        else if (!bound.isEmpty())
            holderText += tr(", bound to %1 only").arg(bound.join(QLatin1String(", ")));
    }

    // The kernel refuses a privileged port before it looks for a clash, so the port may be held as
    // well. Both are told, or the user would fix the rights and then meet the second obstacle.
    if (result == CHostProbe::BindNoPrivilege) {
        item.verdict
            = tr("%1 %2 cannot be opened: missing privilege (%3)").arg(service, where, detail);
        if (!holderText.isEmpty())
            item.verdict += tr("; it is also held by %1").arg(holderText);
        item.remedy = privilegeRemedy();
    } else if (result == CHostProbe::BindInUse) {
        const QString kind
            = port == BootpPort ? tr("another BOOTP/DHCP server") : tr("another TFTP server");
        item.verdict = tr("%1 %2 is held by %3: %4")
                           .arg(service, where, kind,
                               holderText.isEmpty() ? tr("unknown program") : holderText);
        // Names the first holder, and arg() puts it in both places of the text. Without a known
        // holder the wording stays general.
        const QString program = holders.isEmpty() ? tr("that server") : holders.first().program;
        item.remedy = tr("stop %1 while upgrading (a system service: sudo systemctl stop %1), "
                         "or keep it off the device's interface")
                          .arg(program);
        // The clashing sockets are known but not their program. Linux hides the descriptors of
        // other users' processes from an ordinary user, so root may see more; for root itself the
        // hint would be pointless.
        if (holders.isEmpty() && !clashing.isEmpty() && CHostProbe::userId() != 0)
            item.remedy += tr("; run this check as root to name the program");
    } else {
        item.verdict = tr("%1 %2 cannot be opened: %3").arg(service, where, detail);
        item.remedy = tr("check the interface's address and the firewall");
    }
    add(item);
}

void CCheckCommand::checkGroups()
{
    // The two clients serve here to supply the group addresses.
    const CMdapClient current(11);
    const CMdapClient old(10);
    const QHostAddress groups[] = {current.groupAddress(), old.groupAddress()};
    // Each interface is tried with both groups, so two interfaces give four items. A failure in
    // any of them is a separate line with its own remedy.
    for (const auto &intf : std::as_const(m_interfaces)) {
        for (const QHostAddress &group : groups) {
            Item item;
            item.check = QStringLiteral("search-group");
            item.subject = QStringLiteral("%1@%2").arg(group.toString(), intf.second);
            QString detail;
            item.ok = CHostProbe::joinGroup(group, intf.first, &detail);
            if (item.ok) {
                item.verdict = tr("device search group %1 can be joined on %2")
                                   .arg(group.toString(), intf.second);
            } else {
                item.verdict = tr("device search group %1 cannot be joined on %2: %3")
                                   .arg(group.toString(), intf.second, detail);
                item.remedy = tr("turn multicast on for the interface: sudo ip link set %1 "
                                 "multicast on")
                                  .arg(intf.second);
            }
            add(item);
        }
    }
}

// Goes from the simplest obstacle to the last one and returns at the first that settles the
// matter, so exactly one item is added per run. The request at the end is made when the file
// exists and is either started through pkexec or has its capabilities.
void CCheckCommand::checkHelper()
{
    Item item;
    item.check = QStringLiteral("socket-helper");
    item.subject = CSocketHelper::program();
    if (CHostProbe::userId() == 0) {
        item.ok = true;
        item.verdict = tr("running as root: the socket helper is not needed");
        add(item);
        return;
    }
    if (!CHostProbe::fileExists(item.subject)) {
        // The helper was not called, so the result that remedy() takes is filled in by hand.
        CSocketHelper::Result missing;
        missing.status = CSocketHelper::Missing;
        missing.program = item.subject;
        item.verdict = tr("socket helper %1 is missing").arg(item.subject);
        item.remedy = CSocketHelper::remedy(missing);
        add(item);
        return;
    }
    // Through pkexec it runs as root: the file's capabilities do not matter then.
    const bool polkit = CPortAccess::query().route() == CPortAccess::HelperPolkit;
    QString detail;
    if (!polkit && !CHostProbe::hasFileCapabilities(item.subject, &detail)) {
        item.verdict = tr("socket helper %1 lacks its capabilities: %2").arg(item.subject, detail);
        // Again nothing was run; EPERM is entered as the error of a helper without its rights.
        CSocketHelper::Result failed;
        failed.status = CSocketHelper::Failed;
        failed.error = EPERM;
        failed.program = item.subject;
        item.remedy = CSocketHelper::remedy(failed);
        add(item);
        return;
    }
    // A request it must refuse shows that it runs and answers, and opens nothing.
    const CSocketHelper::Result r = CSocketHelper::exchange({QByteArrayLiteral("udp 22 lo")});
    // Refused is the good outcome here. Any other status, even Opened, counts as a failure.
    item.ok = r.status == CSocketHelper::Refused;
    if (item.ok && polkit) {
        item.verdict = tr("socket helper %1 is set up and answers, started through pkexec (polkit "
                          "lets this session start it)")
                           .arg(item.subject);
    } else if (item.ok) {
        item.verdict = tr("socket helper %1 is set up and answers").arg(item.subject);
    } else {
        // Falls back to the program name, so that the verdict does not end in nothing after the
        // colon.
        item.verdict = tr("socket helper %1 does not answer: %2")
                           .arg(item.subject, r.detail.isEmpty() ? r.program : r.detail);
        item.remedy = CSocketHelper::remedy(r);
    }
    add(item);
}

void CCheckCommand::startIcmp()
{
    // Keeps the kind of socket this process can open itself, and the reason if it can open none;
    // icmpDone() uses both to tell missing rights from a missing answer.
    m_icmpKind = CHostProbe::icmpSocketKind(&m_icmpDetail);
    // The own address answers without any traffic leaving the computer.
    const CIpAddress target = m_addresses.isEmpty()
        ? CIpAddress(QHostAddress(QHostAddress::LocalHost))
        : CIpAddress(m_addresses.first());
    // Drops failures left over from the port and helper checks. icmpDone() reads lastFailure() and
    // would otherwise blame the ICMP probe for them, so this has to come before ping().
    CSocketHelper::forgetLastFailure();
    m_icmp = std::make_unique<CIcmp>();
    connect(m_icmp.get(), &CIcmp::echoReply, this, [this]() { icmpDone(true); });
    connect(m_icmp.get(), &CIcmp::timeout, this, [this]() { icmpDone(false); });
    // If the probe cannot be started, icmpDone() is called directly; without that the command
    // would neither report nor end.
    if (!m_icmp->ping(target, IcmpTimeoutMs))
        icmpDone(false);
}

QString CCheckCommand::icmpWay() const
{
    // Without a probe object the kind is NoSocket and the text stays empty. The switch has no
    // default label, so a compiler that warns about unhandled enum values points out a new kind.
    switch (m_icmp ? m_icmp->socketKind() : CIcmp::NoSocket) {
    case CIcmp::DatagramSocket:
        return tr("datagram socket");
    case CIcmp::RawSocket:
        return tr("raw socket");
    case CIcmp::HelperProbe:
        return tr("probes through the socket helper");
    case CIcmp::NoSocket:
        break;
    }
    return QString();
}

// Three outcomes: an answer; no way to send, when this process has no ICMP socket and the helper
// failed or there is no probe; and otherwise a probe that went unanswered, which points to the
// firewall.
void CCheckCommand::icmpDone(bool answered)
{
    Item item;
    item.check = QStringLiteral("icmp");
    item.subject = m_icmp ? m_icmp->target().toString() : QString();
    item.ok = answered;
    const CSocketHelper::Result helper = CSocketHelper::lastFailure();
    // A recorded helper failure counts here when the probe went through the helper; with a socket
    // of its own the probe does not depend on it.
    const bool helperFailed = m_icmp && m_icmp->socketKind() == CIcmp::HelperProbe
        && helper.status != CSocketHelper::Opened;
    if (answered) {
        item.verdict = tr("ICMP probing works (%1)").arg(icmpWay());
    } else if (m_icmpKind == CHostProbe::IcmpNone && (helperFailed || !m_icmp)) {
        // The probe was not possible at all, so no address is given as the subject of the failure.
        item.subject.clear();
        item.verdict = tr("ICMP probing does not work: %1").arg(m_icmpDetail);
        item.remedy = privilegeRemedy()
            + tr("; or let the user's group send pings: sudo sysctl "
                 "net.ipv4.ping_group_range=\"0 2147483647\"");
    } else {
        item.verdict = tr("ICMP probing got no answer from this computer's own address %1")
                           .arg(item.subject);
        item.remedy = tr("let ICMP echo through the firewall (free addresses are found by "
                         "ICMP probes)");
    }
    add(item);
    // This method may be running inside a signal of m_icmp, so deleting the object at once would
    // destroy the sender while it is still emitting. It is handed to the event loop instead, and
    // m_icmp is null from here on, which is why icmpWay() has to be called earlier.
    if (m_icmp)
        m_icmp.release()->deleteLater();
    report();
}

// Prints text items one by one, but collects JSON items into a single object that is written at
// the end, when the overall result is known.
void CCheckCommand::report()
{
    bool allOk = true;
    QJsonArray checks;
    for (const Item &item : std::as_const(m_items)) {
        // A failed item that is not required leaves the result as it is: one [WARN] among [ OK ]
        // lines still ends in ExitSuccess, one [FAIL] gives ExitHost.
        allOk = allOk && (item.ok || !item.required);
        if (output()->isJson()) {
            QJsonObject o {{QStringLiteral("check"), item.check},
                {QStringLiteral("subject"), item.subject}, {QStringLiteral("ok"), item.ok},
                {QStringLiteral("verdict"), item.verdict}};
            if (!item.remedy.isEmpty())
                o.insert(QStringLiteral("remedy"), item.remedy);
            // Written when false and left out otherwise, so a reader of the JSON has to take a
            // missing "required" as true. In the same way "remedy" is absent when there is none.
            if (!item.required)
                o.insert(QStringLiteral("required"), false);
            checks.append(o);
            continue;
        }
        output()->print(QStringLiteral("%1 %2").arg(item.ok
                ? QStringLiteral("[ OK ]")
                : (item.required ? QStringLiteral("[FAIL]") : QStringLiteral("[WARN]")),
            item.verdict));
        // The seven spaces match the six characters of the tag and the space after it, so the
        // remedy lines up under the verdict.
        if (!item.remedy.isEmpty())
            output()->print(QStringLiteral("       %1 %2").arg(tr("remedy:"), item.remedy));
    }
    if (output()->isJson())
        output()->printJson({{QStringLiteral("ok"), allOk}, {QStringLiteral("checks"), checks}});
    else if (!allOk)
        output()->warning(tr("this computer cannot upgrade a device yet (see the remedies)"));
    // The exit code follows the same flag as the JSON "ok" and the warning, so the three agree.
    finish(allOk ? ExitSuccess : ExitHost);
}
