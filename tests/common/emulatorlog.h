#ifndef EMULATORLOG_H
#define EMULATORLOG_H

// The device emulator (nerovia-devsim) as tests drive it: its fastest timings and its event
// log. tools/devsim/README.md describes the log's events and their fields.

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

namespace NeroviaTest {

/// The emulator's shortest timings, for tests about what happens rather than how fast: the
/// bootloader starts at once after "software upgrade", asks for its image every 100 ms, and
/// writes and starts the image without waiting.
QStringList fastEmulatorTiming();

/// The events of an emulator's event log (--log FILE), in the order it wrote them: all of
/// them, or only those called event ("bootp_reply", "tftp_done", ...). Empty while the file
/// is missing; a line that is no JSON object (one being written) is left out.
QList<QJsonObject> emulatorEvents(const QString &logPath, const QString &event = QString());

} // namespace NeroviaTest

#endif // EMULATORLOG_H
