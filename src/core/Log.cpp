#include "Log.h"

Q_LOGGING_CATEGORY(lcProcess, "velmora.process", QtInfoMsg)
Q_LOGGING_CATEGORY(lcPhones, "velmora.phones", QtInfoMsg)
Q_LOGGING_CATEGORY(lcSetup, "velmora.setup", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApps, "velmora.apps", QtInfoMsg)
Q_LOGGING_CATEGORY(lcApp, "velmora.app", QtInfoMsg)
