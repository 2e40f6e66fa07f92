#ifndef FRAMEWORKLOG_P_H
#define FRAMEWORKLOG_P_H

// The logging categories of the framework; the README lists every category under
// "Debugging".

#include <QLoggingCategory>

// nerovia.framework.coredump: keeping passwords out of core dumps
Q_DECLARE_LOGGING_CATEGORY(lcCoreDump)

#endif // FRAMEWORKLOG_P_H
