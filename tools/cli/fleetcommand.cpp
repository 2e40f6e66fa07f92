/*
 * Drives a CFleetUpgrade over one or more devices and turns its signals into terminal lines, JSON
 * events, a summary and the exit code. Options are parsed first; runFleet() then chooses between a
 * progress printer for one device after the other and a CFleetDisplay for several at once, and the
 * helpers tell the two cases apart by which pointer is set. Signals reach the entry hooks by
 * device index. The hooks hand results back through report() and skip(), which keep them in m_told
 * under the same index. Rows, summary and final code are all read from m_told, where an exit code
 * below zero means that nothing was told yet.
 */
#include "fleetcommand.h"

#include "clioutput.h"
#include "devicecommand.h"
#include "fleetdisplay.h"
#include "passwordsource.h"
#include "progressprinter.h"
#include "startupprogress.h"

#include <QCommandLineParser>
#include <QJsonArray>

CFleetCommand::CFleetCommand(CCliOutput *output, QObject *parent)
    : CCliCommand(output, parent)
    , m_fleet(std::make_unique<CFleetUpgrade>())
{ }

CFleetCommand::~CFleetCommand()
{
    // When this destructor runs, the derived command is already destroyed. The signals are cut
    // first so that nothing abort() emits can reach a hook of the part that is gone.
    m_fleet->disconnect(this);
    m_fleet->abort();
}

// With offerAll false the option "all" is not defined at all, which parseFleet() has to allow for.
void CFleetCommand::addFleetOptions(QCommandLineParser *parser, bool offerAll)
{
    parser->addOption(QCommandLineOption(QStringLiteral("parallel"),
        tr("Work on up to N devices at once (default 1: one after the other)."),
        QStringLiteral("N")));
    if (offerAll)
        parser->addOption(QCommandLineOption(QStringLiteral("all"),
            tr("Every operational device found within the search time whose board IMAGE fits; "
               "the others are listed as skipped, with the reason.")));
}

// Without --parallel the member keeps the value it had. After a false return m_parallel may hold
// the rejected number and must not be used.
bool CFleetCommand::parseFleet(const QCommandLineParser *parser, QString *error)
{
    if (parser->isSet(QStringLiteral("parallel"))) {
        bool ok = false;
        // Text that is no whole number, such as "2x", gives 0 with ok false, so ok is tested as
        // well as the range.
        m_parallel = parser->value(QStringLiteral("parallel")).toInt(&ok);
        if (!ok || m_parallel < 1 || m_parallel > MaxParallel) {
            *error = tr("--parallel wants a number of devices from 1 to %1").arg(MaxParallel);
            return false;
        }
    }
    // QCommandLineParser warns when isSet() is asked about an option that was not defined. Looking
    // through the names given on the command line first avoids that for commands without --all.
    m_all = parser->optionNames().contains(QStringLiteral("all"))
        && parser->isSet(QStringLiteral("all"));
    return true;
}

void CFleetCommand::setGivenPassword(const QString &password, bool given)
{
    m_password = password;
    m_havePassword = given;
}

// True when no two devices can be at work at once: --parallel 4 with one named device still
// counts, --parallel 4 with --all does not, since its devices are added during the run. This
// decides the kind of display and whether a password may be asked for.
bool CFleetCommand::isTurnByTurn() const
{
    return m_parallel == 1 || (!m_all && m_fleet->count() <= 1);
}

// With --all this holds even if one device or none turns up, so such a run still ends with a
// summary or the "no device answered" failure.
bool CFleetCommand::isSeveral() const
{
    return m_all || m_fleet->count() > 1;
}

void CFleetCommand::runFleet()
{
    m_fleet->setParallel(m_parallel);
    // A false answer here implies isSeveral(), so a run with m_display closes with a summary.
    // report() relies on that when it leaves successes out.
    if (isTurnByTurn()) {
        m_progress = std::make_unique<CProgressPrinter>(output());
        m_startup = std::make_unique<CStartupProgress>(m_progress.get());
    } else {
        m_display = std::make_unique<CFleetDisplay>(output());
    }
    // Connected before start(), so that signals emitted while starting are not lost.
    connectFleet();
    m_fleet->start();
}

void CFleetCommand::connectFleet()
{
    CFleetUpgrade *f = m_fleet.get();
    connect(f, &CFleetUpgrade::entryAdded, this, [this](int index) { showRow(index); });
    connect(f, &CFleetUpgrade::statusChanged, this, [this](int index) {
        if (m_fleet->status(index) == CFleetUpgrade::StatusSearching)
            entrySearching(index);
        showRow(index);
    });
    connect(f, &CFleetUpgrade::found, this, [this](int index) { entryFound(index); });
    connect(f, &CFleetUpgrade::checked, this, [this](int index) { entryChecked(index); });
    connect(f, &CFleetUpgrade::stepEntered, this, [this](int index, int step) {
        entryStep(index, step);
        showRow(index, true);
    });
    connect(f, &CFleetUpgrade::taskChanged, this, [this](int index) {
        entryTask(index);
        showRow(index);
    });
    connect(f, &CFleetUpgrade::transferProgress, this,
        [this](int index, qint64 done, qint64 total) { entryTransfer(index, done, total); });
    connect(f, &CFleetUpgrade::authenticationRequired, this,
        [this](int index) { accessRequired(index); });
    connect(f, &CFleetUpgrade::sessionAuthenticationRequired, this,
        [this](int index) { sessionAccessRequired(index); });
    // The hook has to come first: showRow() draws an ended device once m_told holds its exit code,
    // and that is written by report() or skip().
    connect(f, &CFleetUpgrade::entryEnded, this, [this](int index) {
        entryEnded(index);
        showRow(index);
    });
    connect(f, &CFleetUpgrade::temporaryAddressGiven, this,
        [this](int index, const QString &port, const CIpAddress &address) {
            const QJsonObject fields {{QStringLiteral("interface"), port},
                {QStringLiteral("address"), address.toString(true)}};
            const QString text = CDeviceCommand::temporaryAddressText(port, address);
            // The search's belongs to the one device looked for, if there is one.
            if (index < 0 && !isSeveral() && m_fleet->count() == 1)
                index = 0;
            if (index >= 0) {
                tell(index, QStringLiteral("temporary_address"), text, fields);
                return;
            }
            // An index still below zero belongs to no device, so tell() cannot be used, as it
            // looks up an identifier. The JSON event goes out without an "id".
            if (output()->isJson()) {
                QJsonObject event = fields;
                event.insert(QStringLiteral("event"), QStringLiteral("temporary_address"));
                output()->printJson(event);
            } else if (output()->isVerbose()) {
                if (m_display)
                    m_display->printAbove([&] { output()->note(text); });
                else
                    output()->note(text);
            }
        });
    connect(f, &CFleetUpgrade::finished, this, &CFleetCommand::slotFinished);
}

// Empty by default. The percentage in the row moves all the same, because the taskChanged handler
// calls showRow() after this hook.
void CFleetCommand::entryTask(int) { }

void CFleetCommand::entryTransfer(int, qint64, qint64) { }

// The three long steps show how far they are; the others pass in a moment.
void CFleetCommand::showRow(int index, bool stepEntered)
{
    if (!m_display)
        return;
    QString state;
    // Stays at -1 for every state without a measurable share, including a long step that was just
    // entered.
    int percent = -1;
    const bool table = m_display->mode() == CFleetDisplay::ModeTable;
    switch (m_fleet->status(index)) {
    case CFleetUpgrade::StatusWaiting:
        state = tr("waiting");
        break;
    case CFleetUpgrade::StatusSearching:
        state = tr("looking for it");
        break;
    case CFleetUpgrade::StatusReading:
        state = tr("reading its information");
        break;
    case CFleetUpgrade::StatusRunning:
        // Without a session the state stays empty: a table still shows the row, line mode drops it
        // below.
        if (const CUpgradeSession *session = m_fleet->session(index)) {
            const int step = session->currentStep();
            state = CUpgradeSession::stepName(step);
            // Just entered, the task bar still holds the step before.
            if (!stepEntered
                && (step == CUpgradeSession::StepStartUpgrade
                    || step == CUpgradeSession::StepTransfer
                    || step == CUpgradeSession::StepStartup))
                percent = CProgressPrinter::percent(session->taskValue(), session->taskTotal());
        }
        break;
    case CFleetUpgrade::StatusEnded:
        // Ended but not reported yet: there is no result to show, so the row stays as it was.
        if (index >= m_told.size() || m_told.at(index).exitCode < 0)
            return;
        state = m_told.at(index).result;
        break;
    }
    // Lines tell the steps and the end; the states before a session are for the rows.
    if (!table && state.isEmpty())
        return;
    if (!table && m_fleet->status(index) != CFleetUpgrade::StatusRunning
        && m_fleet->status(index) != CFleetUpgrade::StatusEnded)
        return;
    m_display->show(index, m_fleet->antId(index), state, percent);
}

// JSON events are printed whatever the verbosity, while the plain text needs verbose output. An
// "id" already in fields wins over the fleet's identifier.
void CFleetCommand::tell(int index, const QString &name, const QString &text, QJsonObject fields)
{
    if (output()->isJson()) {
        fields.insert(QStringLiteral("event"), name);
        if (!fields.contains(QStringLiteral("id")))
            fields.insert(QStringLiteral("id"), m_fleet->antId(index));
        output()->printJson(fields);
        return;
    }
    if (!output()->isVerbose())
        return;
    // With live rows on the terminal the note has to go through the display, which places it above
    // them.
    if (m_display)
        m_display->printAbove([&] { output()->note(text); });
    else
        output()->note(text);
}

// Unlike tell(), this does not ask for verbose output, so a skipped device is mentioned in a
// normal run too.
void CFleetCommand::warn(const QString &text)
{
    if (m_display)
        m_display->printAbove([&] { output()->warning(text); });
    else
        output()->warning(text);
}

// Records how one device ended and prints it. The json object is used for a success in JSON mode;
// a failure goes through error() with its code in either mode.
void CFleetCommand::report(
    int index, int exitCode, const QString &message, const QString &result, QJsonObject json)
{
    // Devices working in parallel may end in any order. If index 2 reports first, entries 0 and 1
    // are created as placeholders that are filled in later.
    while (m_told.size() <= index)
        m_told.append(Told());
    m_told[index].exitCode = exitCode;
    m_told[index].result = result;
    // The startup progress was built on the progress printer, so it is stopped before the printer
    // is ended, and both before the result is printed.
    if (m_startup)
        m_startup->stop();
    if (m_progress)
        m_progress->end();
    const auto print = [&] {
        if (exitCode != ExitSuccess)
            output()->error(message, exitCode);
        else if (output()->isJson())
            output()->printJson(json);
        else
            output()->print(message);
    };
    // Several devices at once: the results stand in the summary, the failures above the rows.
    if (m_display && !output()->isJson()) {
        if (exitCode != ExitSuccess)
            m_display->printAbove(print);
        return;
    }
    print();
}

// Stores ExitUsage for the device's own record. Whether that counts as a failure of the run is
// decided by isSkipped(), which looks at the fleet's outcome and not at this code.
void CFleetCommand::skip(int index, const QString &reason, const QString &result)
{
    while (m_told.size() <= index)
        m_told.append(Told());
    m_told[index].exitCode = ExitUsage;
    m_told[index].result = result;
    const QString antId = m_fleet->antId(index);
    if (output()->isJson()) {
        output()->printJson({{QStringLiteral("event"), QStringLiteral("skipped")},
            {QStringLiteral("id"), antId}, {QStringLiteral("reason"), reason}});
        return;
    }
    warn(tr("%1 skipped: %2").arg(antId, reason));
}

// Returns true once the device has a new password. False with *cancelled unset means give up,
// which covers a prompt that was not allowed as well as one that failed.
bool CFleetCommand::askPassword(int index, const QString &question, QString *error, bool *cancelled)
{
    *cancelled = false;
    while (m_told.size() <= index)
        m_told.append(Told());
    // Only one device at a time can ask on the terminal, and only when nothing else was given.
    if (m_havePassword || !isTurnByTurn()
        || m_told.at(index).prompts >= CDeviceCommand::MaxPasswordPrompts)
        return false;
    // Counted before asking, so a failed prompt uses up a try too. With a limit of 3, the calls
    // that find 0, 1 and 2 ask, and the fourth is turned down. Each device has its own count.
    ++m_told[index].prompts;
    if (m_startup)
        m_startup->stop();
    if (m_progress)
        m_progress->end();
    QString password;
    switch (CPasswordSource::prompt(question, &password, error)) {
    case CPasswordSource::Found:
        m_fleet->device(index)->setPassword(password);
        password.fill(QLatin1Char('\0'));
        return true;
    case CPasswordSource::Cancelled:
        *cancelled = true;
        return false;
    default:
        return false;
    }
}

void CFleetCommand::accessRequired(int index)
{
    askAgain(index, &CFleetUpgrade::retryAccess, &CFleetUpgrade::giveUpAccess);
}

void CFleetCommand::sessionAccessRequired(int index)
{
    // The restored configuration changed the password.
    askAgain(index, &CFleetUpgrade::retryStep, &CFleetUpgrade::failAuthentication);
}

// Shared by refusals before and during a session, which differ in the two fleet methods passed in.
// Exactly one of three things follows: the retry, the end of the whole run, or giving up on this
// device.
void CFleetCommand::askAgain(
    int index, void (CFleetUpgrade::*retry)(int), void (CFleetUpgrade::*giveUp)(int))
{
    const CNeroviaDev *device = m_fleet->device(index);
    const QString user = device->userId().isEmpty() ? QString() : device->userId() + '@';
    QString error;
    bool cancelled = false;
    // User "admin" gives "admin@" before the identifier; without a user the identifier stands
    // alone. Both go into one arg() call, so a "%2" inside the user name is not taken for a
    // placeholder.
    if (askPassword(index, tr("Password for %1%2: ").arg(user, m_fleet->antId(index)), &error,
            &cancelled)) {
        (m_fleet.get()->*retry)(index);
        return;
    }
    // Cancelling the prompt stops the run for all devices, not just for the one that asked.
    if (cancelled) {
        interrupt();
        return;
    }
    (m_fleet.get()->*giveUp)(index);
}

// Two failures with no session started give ExitHost; the same two after at least one started
// session give ExitTransfer. Skipped devices are not in failed, so a run in which all were skipped
// is a success.
int CFleetCommand::fleetExitCode(int failed, int sessionsStarted)
{
    if (failed == 0)
        return ExitSuccess;
    return sessionsStarted == 0 ? ExitHost : ExitTransfer;
}

void CFleetCommand::slotFinished()
{
    if (m_display)
        m_display->end();
    if (!isSeveral()) {
        // A single device passes its own exit code on. If it ended without a report, the run
        // counts as a failed transfer.
        finish(m_told.isEmpty() || m_told.first().exitCode < 0 ? ExitTransfer
                                                               : m_told.first().exitCode);
        return;
    }
    // Reached with --all alone, since isSeveral() otherwise needs more than one entry. The search
    // time is in milliseconds, hence the division.
    if (m_fleet->count() == 0) {
        fail(ExitNotFound,
            tr("no device answered within %1 s (is one connected and running? see nerovia-cli "
               "list)")
                .arg(m_fleet->searchTime() / 1000));
        return;
    }
    int failed = 0;
    for (int i = 0; i < m_fleet->count(); ++i) {
        // A device without a usable record counts as failed unless the fleet's outcome makes it a
        // skipped one.
        const int code = i < m_told.size() ? m_told.at(i).exitCode : ExitTransfer;
        failed += code != ExitSuccess && !isSkipped(i) ? 1 : 0;
    }
    const int exitCode = fleetExitCode(failed, m_fleet->sessionsStarted());
    printSummary(exitCode);
    finish(exitCode);
}

// The device must have been found: one that never answered is a failure, whatever its outcome
// says.
bool CFleetCommand::isSkipped(int index) const
{
    const CFleetUpgrade::Outcome outcome = m_fleet->outcome(index);
    return m_fleet->wasFound(index)
        && (outcome == CFleetUpgrade::OutcomeRefused || outcome == CFleetUpgrade::OutcomeOtherMode);
}

void CFleetCommand::interrupt()
{
    // A second interrupt, or one after the regular end, must not print another summary or finish
    // again.
    if (isFinished())
        return;
    // Disconnected before abort(), so that signals from the abort cannot run slotFinished() and
    // finish the command with another exit code.
    m_fleet->disconnect(this);
    m_fleet->abort();
    if (m_startup)
        m_startup->stop();
    if (m_progress)
        m_progress->end();
    if (m_display) {
        // Devices already reported keep their last row. The others are drawn once more with the
        // state they have after abort().
        for (int i = 0; i < m_fleet->count(); ++i) {
            if (i >= m_told.size() || m_told.at(i).exitCode < 0)
                showRow(i);
        }
        m_display->end();
    }
    if (isSeveral())
        printSummary(ExitInterrupted);
    finish(ExitInterrupted);
}

// Gives the reported result or, for a device without one, where the interrupt caught it. A failed
// step of 0 or less means that no step is known.
QString CFleetCommand::summaryResult(int index) const
{
    if (index < m_told.size() && m_told.at(index).exitCode >= 0)
        return m_told.at(index).result;
    // Ended by Ctrl+C.
    const int step = m_fleet->failedStep(index);
    return step > 0 ? tr("interrupted in step \"%1\"").arg(CUpgradeSession::stepName(step))
                    : tr("interrupted");
}

void CFleetCommand::printSummary(int exitCode)
{
    if (output()->isJson()) {
        output()->printJson(summaryJson(exitCode));
        return;
    }
    const QStringList head {tr("device"), tr("before"), tr("after"), tr("result"), tr("backup")};
    QList<QStringList> rows;
    for (int i = 0; i < m_fleet->count(); ++i) {
        const CConfigBackup backup = m_fleet->backup(i);
        QString folder = backup.isValid() ? backup.folder() : QStringLiteral("-");
        if (backup.isValid() && backup.state == CConfigBackup::StatePending)
            folder += tr(" (not restored)");
        const QString before = m_fleet->buildBefore(i);
        const QString after = m_fleet->buildAfter(i);
        // Identifier and build texts go through cleanPeerText() because they end up on the
        // terminal; summaryJson() passes them on unchanged.
        rows.append({CCliOutput::cleanPeerText(m_fleet->antId(i), false),
            before.isEmpty() ? QStringLiteral("-") : CCliOutput::cleanPeerText(before, false),
            after.isEmpty() ? QStringLiteral("-") : CCliOutput::cleanPeerText(after, false),
            summaryResult(i), folder});
    }
    // Each column is as wide as its longest cell, title included.
    QList<int> widths;
    for (const QString &title : head)
        widths.append(int(title.size()));
    for (const QStringList &row : std::as_const(rows)) {
        for (int c = 0; c < row.size(); ++c)
            widths[c] = qMax(widths.at(c), int(row.at(c).size()));
    }
    const auto line = [&](const QStringList &cells) {
        QString text;
        // Cells are padded to the column width plus two: with a longest identifier of 12
        // characters, "device" is filled up to 14. The last column is not padded, so lines have no
        // trailing blanks from it.
        for (int c = 0; c < cells.size(); ++c)
            text
                += c + 1 < cells.size() ? cells.at(c).leftJustified(widths.at(c) + 2) : cells.at(c);
        return text;
    };
    QString table = line(head);
    for (const QStringList &row : std::as_const(rows))
        table += QLatin1Char('\n') + line(row);
    output()->print(table);
}

// Unknown builds stay empty strings here instead of the table's "-". "backup_state" and "address"
// are left out when there is no valid value, so a reader must treat both as optional.
QJsonObject CFleetCommand::summaryJson(int exitCode) const
{
    QJsonArray devices;
    for (int i = 0; i < m_fleet->count(); ++i) {
        const CConfigBackup backup = m_fleet->backup(i);
        QJsonObject device {{QStringLiteral("id"), m_fleet->antId(i)},
            {QStringLiteral("before"), m_fleet->buildBefore(i)},
            {QStringLiteral("after"), m_fleet->buildAfter(i)},
            {QStringLiteral("result"), summaryResult(i)},
            {QStringLiteral("exit_code"),
                i < m_told.size() && m_told.at(i).exitCode >= 0 ? m_told.at(i).exitCode
                                                                : int(ExitInterrupted)},
            {QStringLiteral("skipped"), isSkipped(i)}, {QStringLiteral("backup"), backup.folder()}};
        if (backup.isValid())
            device.insert(QStringLiteral("backup_state"),
                backup.state == CConfigBackup::StatePending        ? QStringLiteral("pending")
                    : backup.state == CConfigBackup::StateRestored ? QStringLiteral("restored")
                                                                   : QStringLiteral("saved"));
        if (m_fleet->address(i).isValid())
            device.insert(QStringLiteral("address"), m_fleet->address(i).toString());
        devices.append(device);
    }
    return {{QStringLiteral("event"), QStringLiteral("summary")},
        {QStringLiteral("devices"), devices}, {QStringLiteral("exit_code"), exitCode}};
}
