#pragma once
// The screen gallery: named shots that each build one screen in one state and hand it
// back to be painted offscreen into <name>.png (and <name>-dark.png on a dark palette).
// A source file adds its shots with VELMORA_GALLERY_SHOT; nothing else needs editing.

#include "UiFixture.h"

#include <QObject>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

namespace Gallery {

// What a shot works in: a fresh pretend machine, objects that must outlive the widget,
// and helpers to wait for asynchronous state.
class Scene {
public:
    UiMachine machine;

    // Keeps an object alive until the picture is taken; the scene deletes it afterwards.
    template <typename T>
    T *keep(T *object) {
        m_kept.emplace_back(object);
        return object;
    }
    // Runs the event loop until the condition holds (or the time is up; returns false).
    bool waitUntil(const std::function<bool()> &condition, int timeoutMs = 10000);
    void settle(int ms = 50);
    // Runs after the picture, before the objects go: open gates, let jobs end.
    void atEnd(std::function<void()> fn) { m_atEnd.push_back(std::move(fn)); }

    ~Scene();

private:
    std::vector<std::unique_ptr<QObject>> m_kept;
    std::vector<std::function<void()>> m_atEnd;
    friend int run(int, char **);
};

struct Shot {
    QString name;
    QSize size;  // the window size of the picture
    std::function<QWidget *(Scene &)> make;
};

std::vector<Shot> &registry();

struct Registrar {
    Registrar(const char *name, QSize size, std::function<QWidget *(Scene &)> make) {
        registry().push_back({QString::fromLatin1(name), size, std::move(make)});
    }
};

int run(int argc, char **argv);

} // namespace Gallery

#define VELMORA_GALLERY_CAT2(a, b) a##b
#define VELMORA_GALLERY_CAT(a, b) VELMORA_GALLERY_CAT2(a, b)
// VELMORA_GALLERY_SHOT("setup-all-found", QSize(780, 640)) { ... return widget; }
#define VELMORA_GALLERY_SHOT(name, size)                                                                           \
    static QWidget *VELMORA_GALLERY_CAT(galleryShot_, __LINE__)(Gallery::Scene & scene);                          \
    static const Gallery::Registrar VELMORA_GALLERY_CAT(galleryRegistrar_, __LINE__)(                               \
        name, size, &VELMORA_GALLERY_CAT(galleryShot_, __LINE__));                                                   \
    static QWidget *VELMORA_GALLERY_CAT(galleryShot_, __LINE__)([[maybe_unused]] Gallery::Scene & scene)
