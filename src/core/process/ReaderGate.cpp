#include "ReaderGate.h"

#include <algorithm>
#include <chrono>

namespace {
// How long a reader waits at most for room before it reads on.
constexpr auto kReaderWait = std::chrono::milliseconds(100);
} // namespace

void ReaderGate::add(qsizetype n) {
    if (m_most <= 0)
        return;
    std::lock_guard g(m_lock);
    m_waiting += n;
}

void ReaderGate::waitWhileFull() {
    if (m_most <= 0)
        return;
    std::unique_lock g(m_lock);
    // Once over the mark it waits until half of it is taken, so it then reads on for a
    // while rather than waking for every chunk.
    if (m_waiting > m_most)
        m_taken.wait_for(g, kReaderWait, [this] { return m_closed || m_waiting <= m_most / 2; });
}

void ReaderGate::release(qsizetype n) {
    if (m_most <= 0 || n == 0)
        return;
    {
        std::lock_guard g(m_lock);
        m_waiting = std::max<qsizetype>(0, m_waiting - n);
    }
    m_taken.notify_all();
}

void ReaderGate::close() {
    {
        std::lock_guard g(m_lock);
        m_waiting = 0;
        m_closed = true;
    }
    m_taken.notify_all();
}
