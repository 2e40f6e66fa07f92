#include "applog_p.h"

Q_LOGGING_CATEGORY(lcWizard, "nerovia.app.wizard")
