/*
 * Searches for devices for a set time, asks the operational ones for their information meanwhile,
 * and prints one list at the end. Found devices enter m_devices and, if operational, m_pending;
 * queryMore() moves them on to m_querying, a limited number at a time, and queryEnded() makes room
 * for the next. When the search timer fires, a second timer bounds the wait for outstanding
 * answers. report() runs once nothing is pending or that time is up, and interrupt() ends the
 * command without a list.
 */
#include "listcommand.h"

#include "clioutput.h"
#include "cliusage.h"
#include "deviceproperties.h"
#include "devwizard.h"
#include "neroviadev.h"
#include "neroviadevfinder.h"
#include "sockethelper.h"

#include <QCommandLineParser>
#include <QJsonObject>
#include <QTimerEvent>

#include <cctype>

namespace {

constexpr int SearchIntervalMs = 1000;

// --json escapes what a terminal must not see and keeps the device's text, so that an
// identifier printed there can be given back to another command.
QString clean(const QString &text, bool json)
{
    return json ? text : CCliOutput::cleanPeerText(text, false);
}

} // namespace

CListCommand::CListCommand(CCliOutput *output, QObject *parent)
    : CCliCommand(output, parent)
{ }

CListCommand::~CListCommand()
{
    // Each device is cut loose before its abort, so that nothing it may signal meanwhile reaches a
    // command being destroyed.
    for (auto &entry : m_devices) {
        entry.second->disconnect(this);
        entry.second->abort();
    }
}

QString CListCommand::macNotation(const QString &text)
{
    // Operational devices and bootloaders write the same address differently.
    QString digits = text.trimmed();
    // Both 00-1a-2b-3c-4d-5e and 001a.2b3c.4d5e come out as 00:1A:2B:3C:4D:5E.
    digits.remove(QLatin1Char(':')).remove(QLatin1Char('-')).remove(QLatin1Char('.'));
    // Text that does not have twelve digits, an empty one included, is returned exactly as it
    // came, untrimmed.
    if (digits.size() != 12)
        return text;
    for (const QChar c : std::as_const(digits)) {
        if (!isxdigit(c.toLatin1()) || c.unicode() > 0x7f)
            return text;
    }
    digits = digits.toUpper();
    QStringList pairs;
    for (int i = 0; i < digits.size(); i += 2)
        pairs.append(digits.mid(i, 2));
    return pairs.join(QLatin1Char(':'));
}

QString CListCommand::summary() const
{
    return CCliUsage::summary(name());
}

QString CListCommand::details() const
{
    return tr("Searches for --seconds seconds, then prints each device once: identifier, "
              "name, mode (operational or bootloader), address, build, board and the host "
              "interface it answers on; a device in its bootloader with its reasons. A device "
              "that asks for a password shows \"locked\" as its build; one that does not answer "
              "within %1 s after the search is listed with the reason. Devices in their "
              "bootloader are only heard with the privilege to open the BOOTP port (see "
              "nerovia-cli check).")
        .arg(InfoTimeMs / 1000);
}

QList<CCliCommand::ExitCode> CListCommand::exitCodes() const
{
    return {ExitSuccess, ExitUsage, ExitNotFound};
}

void CListCommand::addOptions(QCommandLineParser *parser)
{
    parser->addOption(QCommandLineOption(QStringLiteral("seconds"),
        tr("Search for N seconds (default %1).").arg(DefaultSeconds), QStringLiteral("N")));
    parser->addOption(QCommandLineOption(QStringLiteral("filter"),
        tr("Only devices whose identifier contains TEXT."), QStringLiteral("TEXT")));
}

bool CListCommand::parse(const QCommandLineParser *parser, QString *error)
{
    if (!parser->positionalArguments().isEmpty()) {
        *error = tr("unexpected argument \"%1\"").arg(parser->positionalArguments().first());
        return false;
    }
    // Without the option m_seconds is left as it is. The upper limit of 3600 also keeps the later
    // conversion to milliseconds well inside an int.
    if (parser->isSet(QStringLiteral("seconds"))
        && !parseSeconds(parser->value(QStringLiteral("seconds")), 3600, &m_seconds)) {
        *error = tr("--seconds wants a number from 1 to 3600");
        return false;
    }
    m_filter = parser->value(QStringLiteral("filter"));
    return true;
}

void CListCommand::start()
{
    m_finder = std::make_unique<CNeroviaDevFinder>();
    m_finder->setSearchBootLoader(true);
    m_finder->setSearchMdap10(true);
    m_finder->setAntIdFilter(m_filter);
    connect(m_finder.get(), &CNeroviaDevFinder::deviceFound, this, &CListCommand::slotFound);
    connect(m_finder.get(), &CNeroviaDevFinder::deviceDied, this, &CListCommand::slotDied);
    connect(m_finder.get(), &CNeroviaDevFinder::warning, this,
        [this](CNeroviaDevFinder::Warning, const QString &details) {
            // The remedy is appended only when there is one, so the warning does not end in a bare
            // semicolon.
            const QString remedy = CSocketHelper::privilegeRemedy();
            output()->warning(tr("devices in their bootloader cannot be heard: %1 (see "
                                 "nerovia-cli check)")
                                  .arg(details)
                + (remedy.isEmpty() ? QString() : QStringLiteral("; ") + remedy));
        });
    connect(m_finder.get(), &CNeroviaDevFinder::portsWithoutAddressChanged, this, [this] {
        for (const CIpInterface &port : m_finder->portsWithoutAddress()) {
            // Each port is warned about once, however often the set of ports changes while it
            // still lacks an address.
            if (m_portsTold.contains(port.index()))
                continue;
            m_portsTold.append(port.index());
            output()->warning(tr("port %1 is up with a cable but has no IPv4 address: nothing is "
                                 "found on it until it has one (see nerovia-cli check)")
                                  .arg(port.adapterName()));
        }
    });
    // A coarse timer may end the search 5 % early: --seconds is the least it searches.
    m_timer = startTimer(m_seconds * 1000, Qt::PreciseTimer);
    output()->note(tr("searching for %1 s ...").arg(m_seconds));
    // Started last, when the connections and the timer that ends the search are in place.
    m_finder->start(SearchIntervalMs);
}

void CListCommand::interrupt()
{
    // A timer id of 0 stands for no timer running; queryMore() relies on it to tell whether the
    // search is over.
    if (m_timer)
        killTimer(m_timer);
    m_timer = 0;
    if (m_infoTimer)
        killTimer(m_infoTimer);
    m_infoTimer = 0;
    if (m_finder)
        m_finder->stop();
    // Disconnected before the abort: a failure signalled from inside abort() would call
    // queryEnded(), which removes from the very list this loop walks.
    for (CNeroviaDev *device : std::as_const(m_querying)) {
        device->disconnect(this);
        device->abort();
    }
    m_querying.clear();
    m_pending.clear();
    finish(ExitInterrupted);
}

void CListCommand::slotFound(const CNeroviaDev &device)
{
    // A device changing mode is reported as dying and found again: keep the latest.
    forget(device.antId());
    // The command keeps its own copy. m_pending refers to it by identifier and m_querying by plain
    // pointer, so the entry must stay until it has left both lists.
    m_devices[device.antId()] = std::make_unique<CNeroviaDev>(device);
    // Asked at once, while the search goes on: by its end most answers are in.
    if (device.isOperational()) {
        // A device in its bootloader is not asked for anything; it is listed with what the search
        // learned.
        m_pending.append(device.antId());
        queryMore();
    }
}

void CListCommand::slotDied(const CNeroviaDev &device)
{
    forget(device.antId());
}

// Removes a device from every list that refers to it, and does nothing for an unknown identifier.
// The order matters: a running request is disconnected and aborted first, and the entry goes last,
// because erasing it destroys the object m_querying points to.
void CListCommand::forget(const QString &id)
{
    const auto found = m_devices.find(id);
    if (found == m_devices.end())
        return;
    CNeroviaDev *device = found->second.get();
    if (m_querying.removeOne(device)) {
        device->disconnect(this);
        device->abort();
    }
    m_pending.removeAll(id);
    m_locked.removeAll(id);
    m_missing.erase(id);
    m_devices.erase(found);
}

void CListCommand::timerEvent(QTimerEvent *event)
{
    if (event->timerId() == m_infoTimer) {
        infoTimeUp();
        return;
    }
    if (event->timerId() != m_timer) {
        QObject::timerEvent(event);
        return;
    }
    // Timers started this way repeat, so the search timer is ended at its first event.
    killTimer(m_timer);
    m_timer = 0;
    // From here on the set of devices is fixed: late finds and losses no longer reach slotFound()
    // or slotDied().
    m_finder->disconnect(this);
    m_finder->stop();
    // The limit for answers still outstanding; report() cancels it when they all come sooner.
    m_infoTimer = startTimer(InfoTimeMs);
    // If every answer is already in, no further one will lead to the report, so this call has to.
    queryMore();
}

void CListCommand::queryMore()
{
    if (isFinished())
        return;
    while (!m_pending.isEmpty() && m_querying.size() < MaxParallelInfo) {
        // at() needs the entry to exist, and it does: forget() takes an identifier out of
        // m_pending whenever it erases the device.
        CNeroviaDev *device = m_devices.at(m_pending.takeFirst()).get();
        connect(device, &CNeroviaDev::actionFinished, this,
            [this, device](CNeroviaDev::Action, const QString &, const QByteArray &) {
                queryEnded(device, QString());
            });
        connect(device, &CNeroviaDev::actionFailed, this,
            [this, device](CNeroviaDev::Action, CNeroviaDev::Error error, const QString &) {
                // Being refused for want of a password is also an answer: the device is listed as
                // locked, without a note about missing information.
                if (error == CNeroviaDev::ErrorAuthentication) {
                    m_locked.append(device->antId());
                    queryEnded(device, QString());
                    return;
                }
                queryEnded(device, tr("no answer to the information request"));
            });
        // The signals are connected before the request, so that no answer can slip by. If the
        // request is not accepted, the connections are taken back and the loop goes on with the
        // next device.
        if (device->getInfo()) {
            m_querying.append(device);
            continue;
        }
        device->disconnect(this);
        m_missing[device->antId()] = tr("busy, not asked for its information");
    }
    // The list waits for the end of the search, and then for the answers still missing.
    if (m_timer == 0 && m_querying.isEmpty() && m_pending.isEmpty())
        QMetaObject::invokeMethod(this, &CListCommand::report, Qt::QueuedConnection);
}

void CListCommand::queryEnded(CNeroviaDev *device, const QString &missing)
{
    // The connections are made anew for each request, so they end with it. An empty missing
    // records nothing: the information arrived or the device is locked.
    device->disconnect(this);
    m_querying.removeOne(device);
    if (!missing.isEmpty())
        m_missing[device->antId()] = missing;
    // Started from the event loop: the device is still inside its signal.
    QMetaObject::invokeMethod(this, &CListCommand::queryMore, Qt::QueuedConnection);
}

void CListCommand::infoTimeUp()
{
    killTimer(m_infoTimer);
    m_infoTimer = 0;
    const QString late
        = tr("no answer to the information request within %1 s").arg(InfoTimeMs / 1000);
    // These were asked and stayed silent, while the ones in m_pending never had their turn; each
    // group gets its own reason in the list.
    for (CNeroviaDev *device : std::as_const(m_querying)) {
        device->disconnect(this);
        device->abort();
        m_missing[device->antId()] = late;
    }
    m_querying.clear();
    for (const QString &id : std::as_const(m_pending))
        m_missing[id] = tr("not asked for its information: the time was up");
    m_pending.clear();
    report();
}

// The list in its three forms (none found, JSON, table) from the same rows.
// NOLINTNEXTLINE(readability-function-cognitive-complexity)
void CListCommand::report()
{
    // The call can be queued more than once, and can arrive after infoTimeUp() has reported or the
    // command was interrupted. Only the first one may print and finish.
    if (isFinished())
        return;
    if (m_infoTimer)
        killTimer(m_infoTimer);
    m_infoTimer = 0;
    // Only an empty list is a failure. A device that is locked or did not answer still counts as
    // found.
    if (m_devices.empty()) {
        fail(ExitNotFound, tr("no device found within %1 s").arg(m_seconds));
        return;
    }
    struct Row
    {
        QString id, name, mode, address, build, board, intf, reasons, mac, missing;
    };
    QList<Row> rows;
    const bool json = output()->isJson();
    for (const auto &entry : m_devices) {
        const CNeroviaDev &d = *entry.second;
        Row r;
        r.id = clean(d.antId(), json);
        r.name = clean(d.friendlyName(), json);
        r.mode = d.isOperational() ? QStringLiteral("operational") : QStringLiteral("bootloader");
        // An invalid address becomes an empty text, which JSON keeps as it is and the table shows
        // as "-".
        r.address = d.ipAddress(0).isValid() ? d.ipAddress(0).toString() : QString();
        r.build
            = m_locked.contains(d.antId()) ? QStringLiteral("locked") : clean(d.build(true), json);
        r.board = clean(d.boardName(), json);
        r.intf = d.interface().adapterName();
        // Collected for every row but used only in the JSON form; the table has no column for it.
        r.mac = clean(macNotation(d.property(DeviceProperty::MacAddress)), json);
        r.reasons = CDevWizard(d).bootLoaderReasons(QStringLiteral(" "));
        const auto missing = m_missing.find(entry.first);
        if (missing != m_missing.end())
            r.missing = missing->second;
        rows.append(r);
    }
    if (output()->isJson()) {
        // One object a line, as every --json output: a script reads a device a line.
        for (const Row &r : std::as_const(rows)) {
            QJsonObject o {{QStringLiteral("id"), r.id}, {QStringLiteral("name"), r.name},
                {QStringLiteral("mode"), r.mode}, {QStringLiteral("address"), r.address},
                {QStringLiteral("build"), r.build}, {QStringLiteral("board"), r.board},
                {QStringLiteral("interface"), r.intf}};
            // The fields mac and info_missing appear only when they have a value, whereas reasons
            // is present for every bootloader device, even when empty.
            if (!r.mac.isEmpty())
                o.insert(QStringLiteral("mac"), r.mac);
            if (r.mode == QLatin1String("bootloader"))
                o.insert(QStringLiteral("reasons"), r.reasons);
            if (!r.missing.isEmpty())
                o.insert(QStringLiteral("info_missing"), r.missing);
            output()->printJson(o);
        }
        finish(ExitSuccess);
        return;
    }
    const QStringList headers = {
        tr("ID"), tr("NAME"), tr("MODE"), tr("ADDRESS"), tr("BUILD"), tr("BOARD"), tr("INTERFACE")};
    QList<int> widths;
    // Starting from the headers keeps a column at least as wide as its title, even if all its
    // values are shorter.
    for (const QString &h : headers)
        widths.append(h.size());
    // Used for measuring and for printing alike, so the "-" that stands for an empty value is
    // counted in the width too. The order must match the headers.
    auto cells = [](const Row &r) {
        return QStringList {r.id, r.name, r.mode,
            r.address.isEmpty() ? QStringLiteral("-") : r.address,
            r.build.isEmpty() ? QStringLiteral("-") : r.build,
            r.board.isEmpty() ? QStringLiteral("-") : r.board, r.intf};
    };
    for (const Row &r : std::as_const(rows)) {
        const QStringList c = cells(r);
        for (int i = 0; i < c.size(); ++i)
            widths[i] = qMax(widths[i], int(c.at(i).size()));
    }
    auto line = [&widths](const QStringList &c) {
        QString text;
        // Columns are padded to their width plus two: with values of at most 8 characters, BUILD
        // takes 10. The last column is not padded, which avoids trailing spaces.
        for (int i = 0; i < c.size(); ++i)
            text += i + 1 < c.size() ? c.at(i).leftJustified(widths.at(i) + 2) : c.at(i);
        return text;
    };
    QString text = line(headers) + QLatin1Char('\n');
    for (const Row &r : std::as_const(rows)) {
        text += line(cells(r)) + QLatin1Char('\n');
        // Reasons and missing information go on indented lines below the device, where their
        // length does not widen any column.
        if (r.mode == QLatin1String("bootloader") && !r.reasons.isEmpty())
            text += QStringLiteral("    %1 %2\n").arg(tr("reasons:"), r.reasons);
        if (!r.missing.isEmpty())
            text += QStringLiteral("    %1\n").arg(r.missing);
    }
    output()->print(text);
    finish(ExitSuccess);
}
