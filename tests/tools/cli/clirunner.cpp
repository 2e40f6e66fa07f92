#include "clirunner.h"

#include <QJsonDocument>
#include <QProcess>

QString cliPath()
{
    return QStringLiteral(NEROVIA_CLI_PATH);
}

QList<QJsonObject> CliRun::jsonLines(int *bad) const
{
    QList<QJsonObject> objects;
    int wrong = 0;
    for (const QByteArray &line : out.split('\n')) {
        if (line.trimmed().isEmpty())
            continue;
        QJsonParseError error;
        const QJsonDocument doc = QJsonDocument::fromJson(line, &error);
        if (error.error != QJsonParseError::NoError || !doc.isObject()) {
            ++wrong;
            continue;
        }
        objects.append(doc.object());
    }
    if (bad)
        *bad = wrong;
    return objects;
}

QJsonObject CliRun::result() const
{
    const QList<QJsonObject> objects = jsonLines();
    return objects.isEmpty() ? QJsonObject() : objects.last();
}

QString CliRun::describe() const
{
    return QStringLiteral("exit %1%2\n--- stdout:\n%3\n--- stderr:\n%4")
        .arg(exitCode)
        .arg(finished ? QString() : QStringLiteral(" (did not finish)"),
            QString::fromLocal8Bit(out), QString::fromLocal8Bit(err));
}

CliRun runCli(const QStringList &prefix, const QStringList &arguments, int timeoutMs,
    const QProcessEnvironment &environment, const QByteArray &input, const QString &program)
{
    QStringList words = prefix;
    words.append(program.isEmpty() ? cliPath() : program);
    words.append(arguments);
    QProcess p;
    p.setProcessEnvironment(environment);
    p.start(words.takeFirst(), words);
    CliRun run;
    if (!p.waitForStarted(10000)) {
        run.err = p.errorString().toLocal8Bit();
        return run;
    }
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    run.finished = p.waitForFinished(timeoutMs);
    if (!run.finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}
