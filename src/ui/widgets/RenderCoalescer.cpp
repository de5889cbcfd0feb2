#include "RenderCoalescer.h"

#include <QMetaObject>

RenderCoalescer::RenderCoalescer(std::function<void()> render, QObject *parent)
    : QObject(parent), m_render(std::move(render)) {}

void RenderCoalescer::markDirty() {
    if (m_dirty)
        return;
    m_dirty = true;
    // Queued on this object: a coalescer destroyed with its view never calls back.
    QMetaObject::invokeMethod(this, &RenderCoalescer::flush, Qt::QueuedConnection);
}

void RenderCoalescer::flush() {
    if (!m_dirty)
        return;
    m_dirty = false;
    ++m_renders;
    m_render();
}
