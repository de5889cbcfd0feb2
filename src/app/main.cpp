// Velmora's entry point.

#include "ContentView.h"
#include "SingleInstance.h"
#include "Translations.h"
#include "VelmoraApp.h"
#include "sdk/AndroidTools.h"
#include "LeakSuppressions.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char *argv[]) {
    VelmoraApp::ignoreBrokenPipe();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora"));
    QApplication::setApplicationVersion(QStringLiteral(VELMORA_VERSION));
    QGuiApplication::setDesktopFileName(QStringLiteral("app.velmora.Velmora"));
    // Comes before the claim so that the message for an unanswered request below can already be
    // translated.
    Translations::install(app);

    SingleInstance instance(AndroidTools::appSupportDir());
    if (!instance.claim()) {
        // Another copy runs: its window comes forward and this copy opens none.
        if (instance.askRunningCopyToShow(5000))
            return 0;
        const QString unanswered =
            QCoreApplication::translate("main", "Velmora is already running, but it did not answer.");
        std::fprintf(stderr, "%s\n", qPrintable(unanswered));
        return 1;
    }

    // Declared after instance and so destroyed before it: the windows are gone before the one-copy
    // guard is.
    VelmoraApp velmora;
    QObject::connect(&instance, &SingleInstance::showRequested, &velmora, &VelmoraApp::showMainWindow);
    // Queued, so quit() runs from the event loop after finish() has returned, and waits for exec()
    // if the signal comes earlier.
    QObject::connect(&velmora, &VelmoraApp::finished, &app, &QCoreApplication::quit, Qt::QueuedConnection);
    ContentView *window = velmora.openMainWindow();
    if (!instance.notice().isEmpty())
        velmora.showOneCopyNotice(instance.notice());
    // Last before the loop: showRequested is connected by now and the window exists, so a later
    // copy's request finds something to bring forward.
    instance.listenOnceShown(window);
    return app.exec();
}
