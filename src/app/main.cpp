// Velmora's entry point.

#include "VelmoraApp.h"

#include <QApplication>

int main(int argc, char *argv[]) {
    VelmoraApp::ignoreBrokenPipe();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Velmora"));
    QApplication::setApplicationDisplayName(QStringLiteral("Velmora"));
    VelmoraApp velmora;
    velmora.openMainWindow();
    return app.exec();
}
