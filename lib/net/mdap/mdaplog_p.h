#ifndef MDAPLOG_P_H
#define MDAPLOG_P_H

#include <QLoggingCategory>
#include <QString>

Q_DECLARE_LOGGING_CATEGORY(lcMdap)

// A peer's text made safe for a log line: printable ASCII only, cut to a readable length.
QString mdapPrintable(const QString &text);
// The C library's atoi, without its undefined behaviour on overflow.
int mdapAtoi(const QString &text);

#endif // MDAPLOG_P_H
