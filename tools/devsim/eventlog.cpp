/*
 * Appends compact JSON lines to a file or standard output, stamped from a clock that starts with
 * the object. write() does nothing until open() has succeeded, so callers need not check for a
 * log.
 */
#include "eventlog.h"

#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>

#include <cstdio>

class CEventLogPrivate
{
public:
    QFile file;
    QElapsedTimer clock;
};

CEventLog::CEventLog()
    : d(std::make_unique<CEventLogPrivate>())
{
    d->clock.start();
}

CEventLog::~CEventLog() = default;

bool CEventLog::open(const QString &fileName)
{
    // Closing first lets open() switch targets; QFile leaves stdout itself open when closed.
    d->file.close();
    if (fileName.isEmpty() || fileName == QLatin1String("-"))
        return d->file.open(stdout, QIODevice::WriteOnly | QIODevice::Unbuffered);
    d->file.setFileName(fileName);
    return d->file.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered);
}

qint64 CEventLog::clockReference() const
{
    return d->clock.msecsSinceReference();
}

void CEventLog::write(const QString &event, const QJsonObject &fields)
{
    if (!d->file.isOpen())
        return;
    QJsonObject line = fields;
    // Inserted after the copy, so t and event replace fields of the same name.
    line.insert(QStringLiteral("t"), double(d->clock.elapsed()));
    line.insert(QStringLiteral("event"), event);
    d->file.write(QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    d->file.flush();
}

QString CEventLog::clean(const QString &text)
{
    QString out;
    out.reserve(qMin(int(text.size()), 200));
    for (const QChar c : text) {
        if (out.size() >= 200)
            break;
        // 0x20 to 0x7e pass; a tab (0x09) becomes '?', as does each half of a surrogate pair.
        out += (c.unicode() >= 0x20 && c.unicode() < 0x7f) ? c : QLatin1Char('?');
    }
    return out;
}
