#pragma once
// The app's trace in the platform's log (the unified log on macOS, standard error
// elsewhere) of the failures it handles without a word to the user: a probe that could
// not run, a step skipped because a tool is missing, a request refused by a guard. No
// log file is written. Enable the debug lines with QT_LOGGING_RULES="velmora.debug=true".

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcVelmora)
