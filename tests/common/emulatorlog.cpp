/*
 * Builds the emulator's fast command line and reads its log, one JSON object per line, back into a
 * list that tests can check.
 */
#include "emulatorlog.h"

#include <QFile>
#include <QJsonDocument>

namespace NeroviaTest {

QStringList fastEmulatorTiming()
{
    return {QStringLiteral("--upgrade-delay"), QStringLiteral("0"),
        QStringLiteral("--bootp-interval"), QStringLiteral("100"), QStringLiteral("--flash-time"),
        QStringLiteral("0"), QStringLiteral("--boot-time"), QStringLiteral("0")};
}

QList<QJsonObject> emulatorEvents(const QString &logPath, const QString &event)
{
    QList<QJsonObject> events;
    QFile f(logPath);
    if (!f.open(QIODevice::ReadOnly))
        return events;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (const QByteArray &line : lines) {
        // Malformed text gives a null document whose object() is empty, so a half-written line and
        // the piece after the last newline both drop out below.
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.isEmpty())
            continue;
        if (event.isEmpty() || o.value(QStringLiteral("event")).toString() == event)
            events.append(o);
    }
    return events;
}

} // namespace NeroviaTest
