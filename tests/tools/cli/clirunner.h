#ifndef CLIRUNNER_H
#define CLIRUNNER_H

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// Runs nerovia-cli the way a user does, optionally inside a network namespace, and keeps
// what it printed.
struct CliRun
{
    int exitCode = -1;
    bool finished = false;
    QByteArray out;
    QByteArray err;

    /// The JSON objects of standard output, one a line; lines that do not parse are counted.
    QList<QJsonObject> jsonLines(int *bad = nullptr) const;
    /// The last JSON line (the command's result).
    QJsonObject result() const;
    QString describe() const;
};

/// prefix: the words before the program ("ip netns exec ns", "setpriv ...").
CliRun runCli(const QStringList &prefix, const QStringList &arguments, int timeoutMs = 60000,
    const QProcessEnvironment &environment = QProcessEnvironment::systemEnvironment(),
    const QByteArray &input = QByteArray(), const QString &program = QString());

QString cliPath();
/// The entry of `nerovia-cli check --json`'s result for check (and subject, unless empty);
/// empty when there is none.
QJsonObject findCheck(const QJsonObject &result, const QString &check, const QString &subject);
/// Copies nerovia-cli into prefix as it is installed: the program in prefix/binDir, the module
/// of its commands where the program looks for it from there. The folders it makes and the
/// files are open to every user (prefix itself is left as it is). The program's path, empty
/// when a copy failed.
QString installCliCopy(const QString &prefix, const QString &binDir = QStringLiteral("bin"));

#endif // CLIRUNNER_H
