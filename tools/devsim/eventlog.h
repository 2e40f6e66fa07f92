#ifndef EVENTLOG_H
#define EVENTLOG_H

#include <QJsonObject>
#include <QString>

#include <memory>

class CEventLogPrivate;

/// The emulator's machine-readable record: one JSON object a line, each with "t" (ms since
/// the log was opened), "event" and the event's fields. Lines are flushed at once so that a
/// test may read the file while the emulator runs. Passwords never reach it.
class CEventLog
{
public:
    CEventLog();
    ~CEventLog();

    /// An empty name or "-" writes to standard output.
    bool open(const QString &fileName);
    /// The monotonic clock's reading (ms, QElapsedTimer::msecsSinceReference()) at which t
    /// is 0, so that another program on the machine can put its own times beside the log's.
    qint64 clockReference() const;
    void write(const QString &event, const QJsonObject &fields = QJsonObject());

    /// A peer's text made safe for a log line: printable ASCII only, at most 200 characters.
    static QString clean(const QString &text);

private:
    Q_DISABLE_COPY(CEventLog)
    std::unique_ptr<CEventLogPrivate> const d;
};

#endif // EVENTLOG_H
