#pragma once
// The app's trace in the platform's log (the unified log on macOS, standard error
// elsewhere) of the failures it handles without a word to the user: a probe that could
// not run, a step skipped because a tool is missing, a request refused by a guard, a
// clean-up that did not succeed. No log file is written. One category per area; enable
// their debug lines with QT_LOGGING_RULES="velmora.*.debug=true" (or one area, e.g.
// "velmora.phones.debug=true").

#include <QLoggingCategory>

Q_DECLARE_LOGGING_CATEGORY(lcProcess)  // velmora.process: child processes, their threads and pipes
Q_DECLARE_LOGGING_CATEGORY(lcPhones)   // velmora.phones: phones, their runners, images and consoles
Q_DECLARE_LOGGING_CATEGORY(lcSetup)    // velmora.setup: the SDK, its tools and their installs
Q_DECLARE_LOGGING_CATEGORY(lcApps)     // velmora.apps: app installs on a phone
Q_DECLARE_LOGGING_CATEGORY(lcApp)      // velmora.app: the application: one copy, quitting, windows

// The phones code's earlier name for its category.
inline const QLoggingCategory &lcVelmora() {
    return lcPhones();
}
