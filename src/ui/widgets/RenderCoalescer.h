#pragma once
// Turns a burst of change notifications into one render on the next turn of the event
// loop: markDirty() may be called any number of times; the render runs once. A log view
// also spaces its renders (at most one per interval, however often output arrives) and
// renders only while it can be seen: a hidden or minimised view keeps its render for the
// moment it is shown again.

#include <QBasicTimer>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>

#include <functional>

class QWidget;

class RenderCoalescer : public QObject {
    Q_OBJECT
public:
    RenderCoalescer(std::function<void()> render, QObject *parent);

    // Renders at most once per interval (milliseconds); 0, the default, renders on the
    // next turn after every burst.
    void setMinimumInterval(int ms) { m_interval = ms; }
    // Renders only while the place of this widget is on screen: its parent (or, for a
    // window, itself) visible and its window not minimised.
    void setVisibilityGate(QWidget *widget);
    // Whether the gate lets a render through now (true without a gate).
    bool canRender() const;

    void markDirty();
    bool isDirty() const { return m_dirty; }
    // Runs a pending render at once (a view that is about to be read or shown).
    void flush();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void timerEvent(QTimerEvent *event) override;

private:
    friend class ViewProbe;
    // How often the render has run.
    int renderCount() const { return m_renders; }
    void schedule();
    void watchWindow();
    void render();

    std::function<void()> m_render;
    bool m_dirty = false;
    bool m_queued = false;
    int m_renders = 0;
    int m_interval = 0;
    QBasicTimer m_timer;
    QElapsedTimer m_sinceRender;
    QPointer<QWidget> m_gate;
    QPointer<QWidget> m_watchedWindow;
};
