#ifndef APPLOG_P_H
#define APPLOG_P_H

// The logging categories of the wizard; the README lists every
// category under "Debugging".

#include <QLoggingCategory>

// nerovia.app.wizard: wizard window and page flow
Q_DECLARE_LOGGING_CATEGORY(lcWizard)
// nerovia.app.wizard.image: the image page: which files it lists and why
Q_DECLARE_LOGGING_CATEGORY(lcImagePage)

#endif // APPLOG_P_H
