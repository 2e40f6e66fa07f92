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

#endif // CLIRUNNER_H
