#ifndef FLEETCOMMAND_H
#define FLEETCOMMAND_H

#include "clicommand.h"
#include "fleetupgrade.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class CFleetDisplay;
class CProgressPrinter;
class CStartupProgress;

/// The commands that run devices through a CFleetUpgrade: upgrade, backup, restore and
/// recover. It holds the run, shows it and ends the command.
///
/// At most one device at a time (the default, --parallel 1), a device's progress is shown as
/// it always was: notes, a progress bar on a terminal or lines, JSON events. With more at once
/// the devices' rows stand one line each on a terminal (CFleetDisplay). A run of several
/// devices ends with a summary table (device, build before and after, result, backup folder)
/// and the exit code says whether all succeeded (0), some failed (4) or none could start (5);
/// a run of one device ends with that device's own exit code, as before.
class CFleetCommand : public CCliCommand
{
    Q_OBJECT

public:
    static constexpr int MaxParallel = 256;

    explicit CFleetCommand(CCliOutput *output, QObject *parent = nullptr);
    ~CFleetCommand() override;

    void interrupt() override;

    /// What a run of several devices ends with: none of the devices that were to be worked on
    /// failed (0, also when every device found was skipped), failed ones and not one session
    /// started (5), or some failed (4).
    static int fleetExitCode(int failed, int sessionsStarted);

protected:
    /// --parallel, and --all where the command offers it.
    void addFleetOptions(QCommandLineParser *parser, bool offerAll);
    bool parseFleet(const QCommandLineParser *parser, QString *error);
    bool isAll() const { return m_all; }
    int parallel() const { return m_parallel; }

    /// The run; the command sets it up before runFleet().
    CFleetUpgrade *fleet() const { return m_fleet.get(); }
    void runFleet();
    /// One device is worked on at a time: its progress is shown as for a single device.
    bool isTurnByTurn() const;
    /// More than one device takes part.
    bool isSeveral() const;
    CProgressPrinter *progress() const { return m_progress.get(); }
    CStartupProgress *startup() const { return m_startup.get(); }

    /// A note (--verbose) or a JSON event about the device of entry index.
    void tell(int index, const QString &name, const QString &text, QJsonObject fields = {});
    void warn(const QString &text);
    /// How the entry ended: exitCode 0 prints message as its result (or json, with --json),
    /// any other an error; result is its line in the summary.
    void report(int index, int exitCode, const QString &message, const QString &result,
        QJsonObject json = {});
    /// A device found by --all and left alone: a warning (a "skipped" event with --json) and
    /// its summary line.
    void skip(int index, const QString &reason, const QString &result);
    /// Found by --all and left alone for a reason of its own: no failure.
    bool isSkipped(int index) const;
    /// The password for the device of entry index, asked for on the terminal; false when
    /// none can be asked (or cancelled, then *cancelled).
    bool askPassword(int index, const QString &question, QString *error, bool *cancelled);

    // What the command tells of each event; the rows of several devices are the base's.
    virtual void entrySearching(int index) = 0;
    virtual void entryFound(int index) = 0;
    virtual void entryChecked(int index) = 0;
    virtual void entryStep(int index, int step) = 0;
    virtual void entryTask(int index);
    virtual void entryTransfer(int index, qint64 done, qint64 total);
    /// Must report() the entry.
    virtual void entryEnded(int index) = 0;
    /// The device refused its credentials before its session: ask (one at a time, on a
    /// terminal) or give up.
    virtual void accessRequired(int index);
    virtual void sessionAccessRequired(int index);
    /// The password given with --password-file or the environment, if any.
    void setGivenPassword(const QString &password, bool given);
    bool hasGivenPassword() const { return m_havePassword; }

private:
    void connectFleet();
    /// Asks for the device's password again; retry with it, or giveUp without one.
    void askAgain(int index, void (CFleetUpgrade::*retry)(int), void (CFleetUpgrade::*giveUp)(int));
    void showRow(int index, bool stepEntered = false);
    void slotFinished();
    QString summaryResult(int index) const;
    void printSummary(int exitCode);
    QJsonObject summaryJson(int exitCode) const;

    struct Told
    {
        int exitCode = -1;
        QString result;
        int prompts = 0;
    };

    std::unique_ptr<CFleetUpgrade> m_fleet;
    std::unique_ptr<CProgressPrinter> m_progress;
    std::unique_ptr<CStartupProgress> m_startup;
    std::unique_ptr<CFleetDisplay> m_display;
    QList<Told> m_told;
    QString m_password;
    bool m_havePassword = false;
    int m_parallel = 1;
    bool m_all = false;
};

#endif // FLEETCOMMAND_H
