/*
 * Defines the logging category once; the header only declares it.
 */
#include "frameworklog_p.h"

Q_LOGGING_CATEGORY(lcCoreDump, "nerovia.framework.coredump")
