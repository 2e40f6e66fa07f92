/*
 * Runs a command-line program as a child process and turns what it leaves behind into values a
 * test can compare. runCli builds the command line, feeds standard input, waits with a limit and
 * fills a CliRun; jsonLines and result read objects from the captured output, and findCheck picks
 * one entry out of such a result. installCliCopy makes a separate copy whose path can be passed to
 * runCli as program.
 */
#include "clirunner.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>

QString cliPath()
{
    return QStringLiteral(NEROVIA_CLI_PATH);
}

QString installCliCopy(const QString &prefix, const QString &binDir)
{
    const QFile::Permissions open = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
        | QFile::ReadGroup | QFile::ExeGroup | QFile::ReadOther | QFile::ExeOther;
    const QDir root(prefix);
    const QString program = root.filePath(binDir + QStringLiteral("/nerovia-cli"));
    // The module's place is given relative to the program's folder; cleanPath folds any ".." in
    // it, so the walk up the folders below compares plain paths.
    const QString module = QDir::cleanPath(
        root.filePath(binDir + QStringLiteral("/" NEROVIA_CLI_MODULE_FROM_BINDIR)));
    const struct
    {
        QString from;
        QString to;
    } copies[] = {{cliPath(), program}, {QStringLiteral(NEROVIA_CLI_MODULE_PATH), module}};
    // QFile::copy refuses to overwrite, so a prefix that already holds either file gives the empty
    // result.
    for (const auto &copy : copies) {
        const QString dir = QFileInfo(copy.to).absolutePath();
        if (!QDir().mkpath(dir) || !QFile::copy(copy.from, copy.to)
            || !QFile::setPermissions(copy.to, open))
            return QString();
        // Every folder between prefix and the file, for users who are not the owner.
        for (QString up = dir; up.startsWith(root.absolutePath() + QLatin1Char('/'));
             up = QFileInfo(up).absolutePath())
            QFile::setPermissions(up, open);
    }
    return program;
}

QList<QJsonObject> CliRun::jsonLines(int *bad) const
{
    QList<QJsonObject> objects;
    int wrong = 0;
    // Output ending in a newline leaves an empty last piece, which is skipped and not counted as
    // wrong. A line holding valid JSON that is not an object, such as an array, is counted.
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
    // The three texts go in with one arg call: chained calls would replace a "%4" that happens to
    // stand in the captured output.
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
    // start takes the list by reference, so it sees the list without its first word whichever
    // argument is evaluated first.
    p.start(words.takeFirst(), words);
    CliRun run;
    // A program that cannot be started keeps exitCode -1 and finished false, with the reason in
    // err.
    if (!p.waitForStarted(10000)) {
        run.err = p.errorString().toLocal8Bit();
        return run;
    }
    if (!input.isEmpty())
        p.write(input);
    // A program that reads standard input to its end would otherwise wait until the timeout.
    p.closeWriteChannel();
    run.finished = p.waitForFinished(timeoutMs);
    // The second wait collects the killed process; finished stays false, and a death by signal is
    // reported as -1 below.
    if (!run.finished) {
        p.kill();
        p.waitForFinished(5000);
    }
    run.exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    run.out = p.readAllStandardOutput();
    run.err = p.readAllStandardError();
    return run;
}

// Returns the first match. A result without "checks" reads as an empty array and so gives an empty
// object.
QJsonObject findCheck(const QJsonObject &result, const QString &check, const QString &subject)
{
    const QJsonArray checks = result.value(QStringLiteral("checks")).toArray();
    for (const QJsonValue v : checks) {
        const QJsonObject o = v.toObject();
        if (o.value(QStringLiteral("check")).toString() == check
            && (subject.isEmpty() || o.value(QStringLiteral("subject")).toString() == subject))
            return o;
    }
    return QJsonObject();
}
