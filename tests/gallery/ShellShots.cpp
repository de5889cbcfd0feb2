// Shots of the main window frame, the Setup tab, the Logs window and the shared views.

#include "Gallery.h"

#include "ContentView.h"
#include "LogsView.h"
#include "PhoneStoreTesting.h"
#include "SetupView.h"
#include "phones/EmulatorProcess.h"
#include "phones/PhoneStore.h"
#include "process/JobRunner.h"
#include "setup/SetupController.h"
#include "widgets/DetailsBox.h"
#include "widgets/JobLogView.h"
#include "widgets/StatusIcon.h"

#include <QCoreApplication>
#include <QLabel>
#include <QTabWidget>
#include <QVBoxLayout>

namespace {

// Puts a fake machine into a chosen state, builds the real views on top of it and returns the
// widget to be pictured. The machine's flags and scripts are set before a controller looks at
// them, because the scripts are what its jobs run. Shots of work in progress use scripts that stop
// at a named gate, which holds the job still while the picture is taken. Those shots also leave a
// callback for the scene's end that opens the gate and waits for the job, so that no script is
// left waiting.
SetupController *appleSetup(Gallery::Scene &scene) {
    // The check is a fixed answer, so the shots do not depend on the computer that draws them. The
    // scene keeps the controller, since the views only get a pointer to it.
    return scene.keep(new SetupController([] { return true; }));
}

// Adding the label to the layout makes it a child of the returned widget, so the two are deleted
// together.
QWidget *placeholder(const QString &text) {
    auto *w = new QWidget;
    auto *l = new QVBoxLayout(w);
    l->addWidget(new QLabel(text), 0, Qt::AlignCenter);
    return w;
}

ContentView *mainWindow(Gallery::Scene &scene, SetupController *setup) {
    // Only the Setup tab is real here. Plain labels fill the other two places, so these shots need
    // no phone store or installer.
    auto *content = new ContentView(setup, new SetupView(setup), placeholder(QStringLiteral("Phones tab")),
                                    placeholder(QStringLiteral("Apps tab")));
    content->setMinimumSize(780, 640);
    Q_UNUSED(scene);
    return content;
}

// Homebrew that prints a little and then a redrawn progress bar, and waits for its gate.
QString brewWithProgress(const UiMachine &m) {
    // Each bar ends in a carriage return and no newline, so the 41% bar overwrites the 15% one.
    // The shell's printf turns %% into one percent sign and, as the backslash is doubled in C++,
    // it is also printf that makes the carriage return.
    return QStringLiteral("#!/bin/sh\n"
                          "echo '==> Fetching openjdk@17'\n"
                          "echo '==> Downloading https://ghcr.io/v2/homebrew/core/openjdk/17/manifests/17.0.12'\n"
                          "printf '[######                                  ] 15%%\\r'\n"
                          "printf '[################                        ] 41%%\\r'\n") +
           UiMachine::waitFor(m.gate(QStringLiteral("brew"))) + QStringLiteral("exit 0\n");
}

} // namespace

VELMORA_GALLERY_SHOT("shell-setup-fresh-mac", QSize(780, 640)) {
    scene.machine.setAll(true, false, false, false, false, false);
    return mainWindow(scene, appleSetup(scene));
}

VELMORA_GALLERY_SHOT("shell-not-apple-silicon", QSize(780, 640)) {
    // The controller is made here and not by appleSetup because this shot needs the check to
    // answer false.
    auto *setup = scene.keep(new SetupController([] { return false; }));
    return mainWindow(scene, setup);
}

VELMORA_GALLERY_SHOT("setup-nothing-found", QSize(780, 720)) {
    // No flag is set, so this is the machine just as the scene hands it over.
    return new SetupView(appleSetup(scene));
}

VELMORA_GALLERY_SHOT("setup-licenses-to-accept", QSize(780, 720)) {
    scene.machine.setAll(true, true, true, false, false, false);
    return new SetupView(appleSetup(scene));
}

VELMORA_GALLERY_SHOT("setup-license-loading", QSize(780, 720)) {
    UiMachine &m = scene.machine;
    m.setAll(true, true, false, false, false, false);
    // The tool prints its text only after the fetch gate opens, so the loading state lasts as long
    // as the shot needs it.
    m.setTools(true, QStringLiteral("#!/bin/sh\n") + UiMachine::waitFor(m.gate(QStringLiteral("fetch"))) +
                         QStringLiteral("echo text\n"));
    SetupController *setup = appleSetup(scene);
    auto *view = new SetupView(setup);
    setup->refresh();
    setup->loadLicenseText();
    // m refers to the scene's own machine, not to a local copy, so the callback can still use it
    // after this body has returned.
    scene.atEnd([&m, &scene, setup] {
        // The gate has to open before the wait: the other way round, the wait would be for a tool
        // that is itself waiting.
        m.open(QStringLiteral("fetch"));
        scene.waitUntil([setup] { return !setup->licenseLoading(); });
    });
    return view;
}

VELMORA_GALLERY_SHOT("setup-license-text", QSize(780, 820)) {
    scene.machine.setAll(true, true, true, false, false, false);
    SetupController *setup = appleSetup(scene);
    // As the controller shows it: each licence under its name, nothing of the dialogue.
    QString text = QStringLiteral("License android-sdk-license:\n\n");
    text += QStringLiteral("Terms and Conditions\n\nThis is the Android Software Development Kit License Agreement\n\n");
    for (int i = 1; i <= 12; ++i)
        text += QStringLiteral("1.%1 The SDK is licensed to you subject to the terms of this License Agreement.\n").arg(i);
    // The second heading has the same form as the first, so the text holds two licences, one after
    // the other.
    text += QStringLiteral("\n\nLicense android-sdk-preview-license:\n\nTo get started with the Android SDK Preview...");
    // The text is handed over directly, so no tool runs and nothing has to be released at the end.
    setup->setLicenseText(text);
    return new SetupView(setup);
}

VELMORA_GALLERY_SHOT("setup-installing-java", QSize(780, 820)) {
    UiMachine &m = scene.machine;
    m.setAll(true, false, false, false, false, false);
    m.setBrew(true, brewWithProgress(m));
    SetupController *setup = appleSetup(scene);
    auto *view = new SetupView(setup);
    setup->refresh();
    setup->installJava();
    // A started job is not enough for this picture: the wait ends once a progress value has been
    // read from the bar. The script then stands at its gate, so the job is still running when the
    // shot is taken.
    scene.waitUntil([setup] { return setup->job()->progress().has_value(); });
    scene.atEnd([&m, &scene, setup] {
        m.open(QStringLiteral("brew"));
        scene.waitUntil([setup] { return !setup->job()->isRunning(); });
    });
    return view;
}

VELMORA_GALLERY_SHOT("setup-install-failed", QSize(780, 820)) {
    UiMachine &m = scene.machine;
    m.setAll(true, true, true, true, false, false);
    // The script has no gate: it prints its two lines and ends with status 1, so this shot leaves
    // no callback for the scene's end.
    m.setTools(true, QStringLiteral("#!/bin/sh\necho 'Warning: Failed to download package emulator'\n"
                                    "echo 'Error: Not enough space on the disk.'\nexit 1\n"));
    SetupController *setup = appleSetup(scene);
    auto *view = new SetupView(setup);
    setup->refresh();
    setup->installEmulator();
    // Both conditions are needed, as either alone could let the picture show a message beside a
    // running job, or a finished job without its message.
    scene.waitUntil([setup] { return setup->message().has_value() && !setup->job()->isRunning(); });
    return view;
}

// Command line tools of revision 23 and later: no licence step, and an install that says
// nothing through a pipe until it ends.
VELMORA_GALLERY_SHOT("setup-newer-tools-installing", QSize(780, 820)) {
    UiMachine &m = scene.machine;
    m.setAll(true, true, true, false, false, false);
    m.setToolsRevision(QStringLiteral("23.0"));
    // The notices go to standard error, and after them the script is silent until its gate opens.
    m.setTools(true, QStringLiteral("#!/bin/sh\n"
                                    "echo 'WARNING: The SDK Manager CLI tool (sdkmanager) is deprecated. Android CLI will be "
                                    "used instead.' >&2\n"
                                    "echo \"The 'android' binary can also be found in the cmdline-tools directory, and "
                                    "'android sdk' is the replacement for 'sdkmanager'.\" >&2\n"
                                    "echo '' >&2\n") +
                         UiMachine::waitFor(m.gate(QStringLiteral("install"))));
    SetupController *setup = appleSetup(scene);
    auto *view = new SetupView(setup);
    setup->refresh();
    setup->installEmulator();
    // The script prints no progress to wait for, so the shot waits on the job's age instead and
    // takes at least two seconds.
    scene.waitUntil([setup] { return setup->job()->runningForMs() >= 2000; });
    scene.atEnd([&m, &scene, setup] {
        m.open(QStringLiteral("install"));
        scene.waitUntil([setup] { return !setup->job()->isRunning(); });
    });
    return view;
}

VELMORA_GALLERY_SHOT("setup-all-found", QSize(780, 640)) {
    scene.machine.setAll(true, true, true, true, true, true);
    return new SetupView(appleSetup(scene));
}

VELMORA_GALLERY_SHOT("logs-no-phones", QSize(640, 420)) {
    // The store is never given a list, which is what leaves the window without phones.
    auto *store = scene.keep(new PhoneStore);
    auto *view = new LogsView(store);
    view->setWindowTitle(QCoreApplication::translate("LogsWindowHost", "Emulator Logs"));
    return view;
}

VELMORA_GALLERY_SHOT("logs-never-started", QSize(640, 420)) {
    auto *store = scene.keep(new PhoneStore);
    // Both phones are listed but neither is started, so there is no emulator output to show.
    scene.machine.listPhones(*store, {QStringLiteral("Pixel_9"), QStringLiteral("Galaxy")});
    return new LogsView(store);
}

VELMORA_GALLERY_SHOT("logs-running-with-failure", QSize(640, 520)) {
    UiMachine &m = scene.machine;
    m.setEmulator(true);
    m.setAdb(true);
    auto *store = scene.keep(new PhoneStore);
    m.listPhones(*store, {QStringLiteral("Pixel_9")});
    EmulatorProcess *runner = store->runner(QStringLiteral("Pixel_9"));
    QString body = QStringLiteral("#!/bin/sh\n");
    // Every line is put in single quotes for the shell, which keeps the backquotes around Pixel_9
    // as plain text instead of a command to run. A line with an apostrophe would end the quotes
    // early.
    for (const char *line : {"INFO    | Android emulator version 35.2.10.0",
                             "INFO    | Found systemPath /sdk/system-images/android-35/google_apis_playstore/arm64-v8a/",
                             "INFO    | Storing crashdata in: /tmp/android/emu-crash-35.2.10.db",
                             "WARNING | Your GPU drivers may have a bug. Switching to software rendering.",
                             "INFO    | Checking system compatibility:", "INFO    |   Checking: hasSufficientDiskSpace",
                             "INFO    |      Ok: Disk space requirements to run avd: `Pixel_9` are met",
                             "ERROR   | Not enough memory to run the emulator."})
        body += QStringLiteral("echo '%1'\n").arg(QString::fromLatin1(line));
    body += QStringLiteral("exit 1\n");
    // The script takes the emulator's place: it prints the lines above and exits with 1, and the
    // wait below lasts until the runner has recorded the failure.
    runner->start(TestSupport::writeScript(m.path(), QStringLiteral("emu"), body), 5554, StartOptions{});
    scene.waitUntil([runner] { return runner->failure().has_value(); });
    // This error belongs to the store and the failure above to the runner, so the window is given
    // two separate troubles at once.
    PhoneStoreTesting::showError(*store, QStringLiteral("Could not create the phone."),
                                 QStringLiteral("Error: Package path is not valid. Valid system image paths are:\nnull"));
    auto *view = new LogsView(store);
    // If the view has no such box, the shot is still made, just without opened details.
    if (auto *box = view->findChild<DetailsBox *>(QStringLiteral("runnerFailure")))
        box->setOpen(true);
    return view;
}

VELMORA_GALLERY_SHOT("widgets-shared", QSize(520, 520)) {
    auto *page = new QWidget;
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(16, 16, 16, 16);
    auto *icons = new QHBoxLayout;
    icons->addWidget(new StatusIcon(true));
    icons->addWidget(new QLabel(QStringLiteral("Found")));
    icons->addSpacing(16);
    icons->addWidget(new StatusIcon(false));
    icons->addWidget(new QLabel(QStringLiteral("Missing")));
    // The stretch takes the spare width, so the icons and their labels stay together on the left.
    icons->addStretch(1);
    layout->addLayout(icons);
    // The first box gets a title and no details, the second a text of two lines and is opened, so
    // both forms can be compared.
    layout->addWidget(new DetailsBox(QStringLiteral("Starting Pixel_9 failed."), QString()));
    auto *open = new DetailsBox(QStringLiteral("Could not list phones."),
                                QStringLiteral("Error: JAVA_HOME is set to an invalid directory.\nPlease set the JAVA_HOME "
                                               "variable in your environment to match the location of your Java "
                                               "installation."));
    open->setOpen(true);
    layout->addWidget(open);
    // The scene keeps the job because the log view is only handed a pointer and the callback below
    // still uses it at the end.
    auto *job = scene.keep(new JobRunner);
    UiMachine &m = scene.machine;
    const QString script = TestSupport::writeScript(
        m.path(), QStringLiteral("job"),
        QStringLiteral("#!/bin/sh\necho 'Downloading system image'\nprintf '[=======              ] 35%%\\r'\n") +
            UiMachine::waitFor(m.gate(QStringLiteral("job"))));
    job->run(QStringLiteral("Installing system image"), script, {});
    // The picture waits until the 35% bar has been read, while the gate keeps the script from
    // ending.
    scene.waitUntil([job] { return job->progress().has_value(); });
    scene.atEnd([&m, &scene, job] {
        m.open(QStringLiteral("job"));
        scene.waitUntil([job] { return !job->isRunning(); });
    });
    layout->addWidget(new JobLogView(job));
    layout->addStretch(1);
    return page;
}

// Homebrew's command line tools, the emulator and adb, but no command line tools inside
// the SDK folder: the emulator step offers them with one button.
VELMORA_GALLERY_SHOT("setup-sdk-tools-missing", QSize(780, 720)) {
    UiMachine &m = scene.machine;
    m.setAll(true, true, false, true, true, true);
    // The Homebrew path is built under the fake machine's root, so the scripts never land in the
    // real /opt/homebrew.
    const QString share = m.root() + QStringLiteral("/opt/homebrew/share/android-commandlinetools/cmdline-tools/latest/bin");
    TestSupport::writeScript(share, QStringLiteral("sdkmanager"), UiMachine::quietTool());
    TestSupport::writeScript(share, QStringLiteral("avdmanager"), UiMachine::quietTool());
    // The controller comes after both scripts are written, so they are in place whenever it looks
    // for the tools.
    return new SetupView(appleSetup(scene));
}

// The licence text at the window's default size: the text scrolls inside the card and the
// accept button is in view.
VELMORA_GALLERY_SHOT("shell-license-at-default-size", QSize(780, 640)) {
    scene.machine.setAll(true, true, true, false, false, false);
    SetupController *setup = appleSetup(scene);
    QString text = QStringLiteral("License android-sdk-license:\n\nTerms and Conditions\n\n");
    // Thirty clauses, against twelve in the taller shot of the licence text, give the card more
    // than it can show at once in a window 640 high.
    for (int i = 1; i <= 30; ++i)
        text += QStringLiteral("1.%1 The SDK is licensed to you subject to the terms of this License Agreement.\n").arg(i);
    setup->setLicenseText(text);
    return mainWindow(scene, setup);
}
