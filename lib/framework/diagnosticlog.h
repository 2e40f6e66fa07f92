#ifndef DIAGNOSTICLOG_H
#define DIAGNOSTICLOG_H

#include <QString>

/// The diagnostic log: every message of the program's logging categories, with a time stamp,
/// written to a file in the user's state folder ($XDG_STATE_HOME/nerovia-upgrade-wizard/, the
/// folder 0700, the file 0600). Passwords never reach the file.
namespace CDiagnosticLog {

/// Levels: 0 nothing, 1 critical, 2 warnings as well, 3 everything. The file name is taken
/// without any folder.
void setFileName(const QString &fileName);
void setLevel(int level);
int level();
/// The full path of the log file, empty while no log is written.
QString filePath();
/// Stops logging and closes the file (and the warning log).
void close();

/// The warning log: warnings and errors of every run, whatever the level, in a small file that
/// is rotated (one older copy, ".1") when it grows beyond the limit. An empty path means
/// $XDG_STATE_HOME/nerovia-upgrade-wizard/nerovia-upgrade-wizard.log. False when the file
/// cannot be opened.
bool openWarningLog(const QString &path = QString());
/// The path of the open warning log, empty when none is open.
QString warningLogPath();
/// Messages above this level (as setLevel() counts) go to the files only, not on to standard
/// error; 3 (everything) unless changed.
void setConsoleLevel(int level);
/// Bytes after which the warning log is rotated (256 KiB unless changed).
void setWarningLogLimit(qint64 bytes);
void closeWarningLog();

/// The text with every password that protocol messages may carry replaced by "***".
QString redact(const QString &text);
/// The text on one line: line breaks, other control characters and format characters (such
/// as a right-to-left override) written as escapes ("\n", "\u001b"). A device's text then
/// neither makes a log line of its own nor moves a terminal's cursor. Every log line goes
/// through it.
QString oneLine(const QString &text);

} // namespace CDiagnosticLog

#endif // DIAGNOSTICLOG_H
