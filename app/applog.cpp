/*
 * Defines the two logging categories that the wizard's sources write to.
 */
#include "applog_p.h"

Q_LOGGING_CATEGORY(lcWizard, "nerovia.app.wizard")
Q_LOGGING_CATEGORY(lcImagePage, "nerovia.app.wizard.image")
