// Paints every registered shot to PNG files: gallery [output-folder] [name-filter...].
// Runs offscreen; the pictures are for people to look at, not compared by any test.

#include "Gallery.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPalette>
#include <QStyleFactory>
#include <QTimer>

#include <cstdio>

namespace Gallery {

std::vector<Shot> &registry() {
    static std::vector<Shot> shots;
    return shots;
}

bool Scene::waitUntil(const std::function<bool()> &condition, int timeoutMs) {
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > timeoutMs)
            return false;
        TestSupport::spin(20);
    }
    return true;
}

void Scene::settle(int ms) {
    TestSupport::spin(ms);
}

Scene::~Scene() {
    for (auto &fn : m_atEnd)
        fn();
    m_kept.clear();
}

namespace {

QPalette darkPalette() {
    QPalette p;
    const QColor window(40, 40, 42), base(30, 30, 32), text(235, 235, 240), mid(150, 150, 155);
    p.setColor(QPalette::Window, window);
    p.setColor(QPalette::WindowText, text);
    p.setColor(QPalette::Base, base);
    p.setColor(QPalette::AlternateBase, window);
    p.setColor(QPalette::Text, text);
    p.setColor(QPalette::Button, QColor(58, 58, 60));
    p.setColor(QPalette::ButtonText, text);
    p.setColor(QPalette::Highlight, QColor(10, 132, 255));
    p.setColor(QPalette::HighlightedText, Qt::white);
    p.setColor(QPalette::PlaceholderText, mid);
    p.setColor(QPalette::Mid, mid);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(110, 110, 115));
    p.setColor(QPalette::Disabled, QPalette::WindowText, QColor(110, 110, 115));
    p.setColor(QPalette::Disabled, QPalette::Text, QColor(110, 110, 115));
    return p;
}

bool wanted(const QString &name, const QStringList &filters) {
    if (filters.isEmpty())
        return true;
    for (const QString &f : filters) {
        if (name.contains(f))
            return true;
    }
    return false;
}

bool shoot(const Shot &shot, const QString &file) {
    Scene scene;
    QWidget *widget = shot.make(scene);
    if (!widget) {
        std::fprintf(stderr, "%s: no widget\n", qPrintable(shot.name));
        return false;
    }
    std::unique_ptr<QWidget> owned(widget->parentWidget() ? nullptr : widget);
    widget->resize(shot.size);
    widget->show();
    scene.settle(120);  // renders are queued to the next turn; spinners and bars take a frame
    const bool ok = widget->grab().save(file);
    std::printf("%s %s\n", ok ? "wrote" : "FAILED", qPrintable(file));
    owned.reset();
    return ok;
}

} // namespace

int run(int argc, char **argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QStringList args = QCoreApplication::arguments().mid(1);
    const QString out = args.value(0, QStringLiteral("gallery"));
    const QStringList filters = args.mid(1);
    QDir().mkpath(out);

    const QPalette light = QApplication::palette();
    int failures = 0;
    for (const Shot &shot : registry()) {
        if (!wanted(shot.name, filters))
            continue;
        QApplication::setPalette(light);
        failures += shoot(shot, out + QLatin1Char('/') + shot.name + QStringLiteral(".png")) ? 0 : 1;
        QApplication::setPalette(darkPalette());
        failures += shoot(shot, out + QLatin1Char('/') + shot.name + QStringLiteral("-dark.png")) ? 0 : 1;
    }
    return failures == 0 ? 0 : 1;
}

} // namespace Gallery

int main(int argc, char **argv) {
    return Gallery::run(argc, argv);
}
