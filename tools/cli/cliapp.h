#ifndef CLIAPP_H
#define CLIAPP_H

#include <QObject>
#include <QStringList>

#include <memory>

class CCliCommand;
class CCliOutput;

/// The program nerovia-cli: picks the subcommand from the command line, gives it its
/// options (each with --help), runs it and reports its exit code.
///
///     CCliApp cli(&output);
///     const int rc = cli.start(QCoreApplication::arguments());
///     if (rc >= 0) return rc;                       // done already (help, usage error)
///     connect(&cli, &CCliApp::finished, &app, &QCoreApplication::exit);
///     return app.exec();
class CCliApp : public QObject
{
    Q_OBJECT

public:
    explicit CCliApp(CCliOutput *output, QObject *parent = nullptr);
    ~CCliApp() override;

    /// The exit code when the program is done already, -1 when a command runs.
    int start(const QStringList &arguments);
    /// Ctrl+C: the running command aborts.
    void interrupt();

    static QStringList commandNames();
    /// The program's --help text.
    static QString usage();

Q_SIGNALS:
    void finished(int exitCode);

private:
    static std::unique_ptr<CCliCommand> createCommand(const QString &name, CCliOutput *output);

    CCliOutput *m_output = nullptr;
    std::unique_ptr<CCliCommand> m_command;
};

#endif // CLIAPP_H
