#ifndef CLICOMMAND_H
#define CLICOMMAND_H

#include <QObject>
#include <QString>
#include <QStringList>

class CCliOutput;
class QCommandLineParser;

/// One subcommand of nerovia-cli.
///
/// The program asks it for its options, lets the parser read the command line, hands the
/// parser to parse() and then calls start(), which only starts the work: exactly one
/// finished() follows, from the event loop, with the program's exit code. interrupt()
/// (Ctrl+C) aborts what runs, closes the servers and ends with ExitInterrupted.
class CCliCommand : public QObject
{
    Q_OBJECT

public:
    enum ExitCode {
        ExitSuccess = 0,
        ExitUsage = 1,
        ExitNotFound = 2,
        ExitAuthentication = 3,
        ExitTransfer = 4,
        ExitHost = 5,
        // The shell's convention for a program ended by SIGINT.
        ExitInterrupted = 130
    };
    Q_ENUM(ExitCode)

    explicit CCliCommand(CCliOutput *output, QObject *parent = nullptr);
    ~CCliCommand() override;

    virtual QString name() const = 0;
    /// One line for the command list.
    virtual QString summary() const = 0;
    /// The positional part of the usage line, e.g. "ID NAME".
    virtual QString arguments() const = 0;
    /// Paragraphs for --help after the summary; empty by default.
    virtual QString details() const;
    /// The exit codes this command can end with, for --help.
    virtual QList<ExitCode> exitCodes() const = 0;
    /// Whether options may follow the positional arguments (false for exec, whose command
    /// words may start with a dash).
    virtual bool optionsAfterArguments() const { return true; }
    virtual void addOptions(QCommandLineParser *parser) = 0;
    /// Reads the parsed command line; false with *error set on a usage error.
    virtual bool parse(const QCommandLineParser *parser, QString *error) = 0;
    virtual void start() = 0;
    virtual void interrupt() = 0;

    bool isFinished() const { return m_finished; }
    int exitCode() const { return m_exitCode; }

    /// The --help text of the exit codes.
    QString exitCodeHelp() const;
    static QString exitCodeText(ExitCode code);
    /// A whole number of seconds from 1 to max, from an option value.
    static bool parseSeconds(const QString &text, int max, int *seconds);

Q_SIGNALS:
    void finished(int exitCode);

protected:
    CCliOutput *output() const { return m_output; }
    /// Ends the command once, from the event loop; later calls are ignored.
    void finish(int exitCode);
    /// Prints the error (and its JSON form) and ends with exitCode.
    void fail(int exitCode, const QString &message);

private:
    CCliOutput *m_output = nullptr;
    bool m_finished = false;
    int m_exitCode = ExitSuccess;
};

#endif // CLICOMMAND_H
