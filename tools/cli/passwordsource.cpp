#include "passwordsource.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

QString CPasswordSource::firstLine(const QByteArray &content)
{
    QByteArray line = content;
    const int end = line.indexOf('\n');
    if (end >= 0)
        line.truncate(end);
    if (line.endsWith('\r'))
        line.chop(1);
    return QString::fromUtf8(line);
}

CPasswordSource::Result CPasswordSource::fromFileOrEnvironment(
    const QString &file, QString *password, QString *error, QString *warning)
{
    if (!file.isEmpty()) {
        QFile f;
        bool opened = false;
        if (file == QLatin1String("-")) {
            opened = f.open(stdin, QIODevice::ReadOnly);
        } else {
            f.setFileName(file);
            opened = f.open(QIODevice::ReadOnly);
            const QFileInfo info(file);
            if (opened && warning
                && (info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther)))
                *warning = QCoreApplication::translate("CPasswordSource",
                    "the password file %1 is readable by other users (chmod 600 it)")
                               .arg(file);
        }
        if (!opened) {
            *error = QCoreApplication::translate("CPasswordSource", "cannot read %1: %2")
                         .arg(file, f.errorString());
            return Failed;
        }
        // A password is one line; more than that is no password file.
        const QByteArray content = f.read(4096);
        *password = firstLine(content);
        return Found;
    }
    if (qEnvironmentVariableIsSet(EnvironmentVariable)) {
        *password = qEnvironmentVariable(EnvironmentVariable);
        return Found;
    }
    return NotGiven;
}
