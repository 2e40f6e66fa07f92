#include "languagecode.h"

#include <QFile>
#include <QRegularExpression>

namespace CLanguageCode {

namespace {

// The locale that decides the language of messages, in the order the C library reads it.
QString localeFromEnvironment()
{
    for (const char *name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const QString value = qEnvironmentVariable(name);
        if (!value.isEmpty())
            return value;
    }
    return QString();
}

// The system's default locale is what the administrator configured for every user.
QString localeFromSystemFiles()
{
    static const QRegularExpression assignment(
        QStringLiteral("^\\s*LANG\\s*=\\s*\"?([^\"\\s]+)\"?\\s*$"),
        QRegularExpression::MultilineOption);
    for (const char *path : {"/etc/locale.conf", "/etc/default/locale"}) {
        QFile file {QString::fromLatin1(path)};
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QRegularExpressionMatch match
            = assignment.match(QString::fromLocal8Bit(file.readAll()));
        if (match.hasMatch())
            return match.captured(1);
    }
    return QString();
}

QString codeOrUnknown(const QString &localeName)
{
    return codeFromLocaleName(localeName.isEmpty() ? QStringLiteral("Unknown") : localeName);
}

} // namespace

QString userLanguageCode()
{
    return codeOrUnknown(localeFromEnvironment());
}

QString systemLanguageCode()
{
    QString name = localeFromSystemFiles();
    if (name.isEmpty())
        name = localeFromEnvironment();
    return codeOrUnknown(name);
}

} // namespace CLanguageCode
