/*
 * Resolves Linux's /proc/self/exe link to find the executable, and derives its folder from that.
 */
#include "runningprogram.h"

#include <QFileInfo>

QString CRunningProgram::filePath()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

QString CRunningProgram::dir()
{
    const QString file = filePath();
    return file.isEmpty() ? QString() : QFileInfo(file).absolutePath();
}
