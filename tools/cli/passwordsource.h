#ifndef PASSWORDSOURCE_H
#define PASSWORDSOURCE_H

#include <QByteArray>
#include <QString>

/// Where a device password comes from. Never from the command line, where every user of the
/// computer can read it: from a file (--password-file, "-" for standard input), from the
/// environment variable NEROVIA_PASSWORD, or typed on the terminal without echo.
class CPasswordSource
{
public:
    enum Result { Found = 0, NotGiven = 1, Failed = 2, Cancelled = 3 };

    static constexpr const char *EnvironmentVariable = "NEROVIA_PASSWORD";
    static constexpr int MaxLength = 4096;
    /// How long a FIFO or pipe may take to deliver the password.
    static constexpr int StreamWaitMs = 10000;

    /// The file when one is named, else the environment; NotGiven when neither has one.
    /// *warning is set when the file is readable by other users. A FIFO without a writer
    /// fails after StreamWaitMs; Ctrl+C or SIGTERM meanwhile gives Cancelled.
    static Result fromFileOrEnvironment(
        const QString &file, QString *password, QString *error, QString *warning = nullptr);
    /// Asks on the controlling terminal with echo off; NotGiven without a terminal,
    /// Cancelled on Ctrl+C.
    static Result prompt(const QString &question, QString *password, QString *error);
    /// The first line of a password file, its line break removed.
    static QString firstLine(const QByteArray &content);

private:
    static Result readFile(const QString &file, QByteArray *content, QString *error);
    static Result readStandardInput(QByteArray *content, QString *error);
};

#endif // PASSWORDSOURCE_H
