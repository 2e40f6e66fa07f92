#ifndef DIAGNOSTICLOG_H
#define DIAGNOSTICLOG_H

#include <QString>

/// The diagnostic log: every message of the program's logging categories, with a time stamp,
/// written to a file in the user's data folder. Passwords never reach the file.
namespace CDiagnosticLog {

/// Levels: 0 nothing, 1 critical, 2 warnings as well, 3 everything.
void setFileName(const QString &fileName);
void setLevel(int level);
int level();
/// The full path of the log file, empty while no log is written.
QString filePath();
/// Stops logging and closes the file.
void close();

/// The text with every password that protocol messages may carry replaced by "***".
QString redact(const QString &text);

} // namespace CDiagnosticLog

#endif // DIAGNOSTICLOG_H
