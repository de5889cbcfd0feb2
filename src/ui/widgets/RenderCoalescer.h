#pragma once
// Turns a burst of change notifications into one render on the next turn of the event
// loop: markDirty() may be called any number of times; the render runs once.

#include <QObject>

#include <functional>

class RenderCoalescer : public QObject {
    Q_OBJECT
public:
    RenderCoalescer(std::function<void()> render, QObject *parent);

    void markDirty();
    bool isDirty() const { return m_dirty; }
    // Runs a pending render at once (a view that is about to be read or shown).
    void flush();
    int renderCount() const { return m_renders; }

private:
    std::function<void()> m_render;
    bool m_dirty = false;
    int m_renders = 0;
};
