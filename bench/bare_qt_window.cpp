// The baseline of bench_ui_startup: the plainest Qt Widgets window of the main window's
// size, one label in a layout, in a program that links Qt and nothing of Velmora, so that
// its start-up is what any Qt Widgets program pays before it shows its own content.
//
//   bare_qt_window time|memory|callgrind

#include "FirstPaint.h"

#include <QApplication>
#include <QLabel>
#include <QVBoxLayout>
#include <QWidget>

#include <csignal>

int main(int argc, char **argv) {
    std::signal(SIGPIPE, SIG_IGN);
    QApplication qapp(argc, argv);
    Bench::FirstPaint probe(Bench::FirstPaint::modeFrom(argc >= 2 ? argv[argc - 1] : nullptr));
    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(new QLabel(QStringLiteral("Velmora")));
    window.setMinimumSize(780, 640);
    window.installEventFilter(&probe);
    window.show();
    return qapp.exec();
}
