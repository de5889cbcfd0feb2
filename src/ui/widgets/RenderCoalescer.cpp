#include "RenderCoalescer.h"

#include <QEvent>
#include <QMetaObject>
#include <QTimerEvent>
#include <QWidget>

RenderCoalescer::RenderCoalescer(std::function<void()> render, QObject *parent)
    : QObject(parent), m_render(std::move(render)) {}

void RenderCoalescer::setVisibilityGate(QWidget *widget) {
    m_gate = widget;
    if (QWidget *place = widget->isWindow() ? widget : widget->parentWidget())
        place->installEventFilter(this);
    widget->installEventFilter(this);
    watchWindow();
}

// The window can change when the widget is put into another one; the current one is
// watched for being minimised and restored.
void RenderCoalescer::watchWindow() {
    QWidget *window = m_gate ? m_gate->window() : nullptr;
    if (window == m_watchedWindow)
        return;
    if (m_watchedWindow)
        m_watchedWindow->removeEventFilter(this);
    m_watchedWindow = window;
    if (window)
        window->installEventFilter(this);
}

bool RenderCoalescer::canRender() const {
    if (!m_gate)
        return true;
    const QWidget *place = m_gate->isWindow() ? m_gate.data() : m_gate->parentWidget();
    return place && place->isVisible() && !m_gate->window()->isMinimized();
}

void RenderCoalescer::markDirty() {
    if (m_dirty)
        return;
    m_dirty = true;
    schedule();
}

void RenderCoalescer::schedule() {
    if (!m_dirty || m_queued || m_timer.isActive() || !canRender())
        return;
    const qint64 wait = m_interval > 0 && m_sinceRender.isValid() ? m_interval - m_sinceRender.elapsed() : 0;
    if (wait > 0) {
        m_timer.start(int(wait), Qt::PreciseTimer, this);
        return;
    }
    m_queued = true;
    // Queued on this object: a coalescer destroyed with its view never calls back.
    QMetaObject::invokeMethod(
        this,
        [this] {
            m_queued = false;
            if (canRender())
                render();
        },
        Qt::QueuedConnection);
}

void RenderCoalescer::flush() {
    m_timer.stop();
    render();
}

void RenderCoalescer::render() {
    if (!m_dirty)
        return;
    m_dirty = false;
    m_timer.stop();
    ++m_renders;
    m_sinceRender.start();
    m_render();
}

void RenderCoalescer::timerEvent(QTimerEvent *event) {
    if (event->timerId() != m_timer.timerId()) {
        QObject::timerEvent(event);
        return;
    }
    m_timer.stop();
    if (canRender())
        render();
}

bool RenderCoalescer::eventFilter(QObject *watched, QEvent *event) {
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::WindowStateChange:
    case QEvent::ParentChange:
        if (watched == m_gate && event->type() == QEvent::ParentChange) {
            if (QWidget *place = m_gate->isWindow() ? m_gate.data() : m_gate->parentWidget())
                place->installEventFilter(this);
        }
        watchWindow();
        // A view that comes into sight catches up before it is first painted.
        if (m_dirty && !m_timer.isActive() && canRender())
            render();
        else
            schedule();
        break;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
