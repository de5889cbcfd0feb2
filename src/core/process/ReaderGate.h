#pragma once
// Slows a reading thread down while the main thread has much of its output still to
// split. The reader counts what it hands over (add) and, once past the mark, waits until
// half of it was taken (release), so a tool that prints faster than its lines can be
// handled is held back through its pipe instead of filling memory. Each wait is short, so
// a main thread that is busy elsewhere, or quitting and waiting for the reader itself, is
// held up by no more; after close() nobody waits.

#include <QtGlobal>

#include <condition_variable>
#include <mutex>

class ReaderGate {
public:
    // most: characters handed over and not yet taken before a reader waits; 0 never waits.
    explicit ReaderGate(qsizetype most) : m_most(most) {}

    void add(qsizetype n);       // any thread, as a chunk is handed over
    void waitWhileFull();        // the reading thread, after it handed a chunk over
    void release(qsizetype n);   // the main thread, as a chunk is taken
    void close();                // nobody takes chunks any more: readers go on at once

private:
    const qsizetype m_most;
    std::mutex m_lock;
    std::condition_variable m_taken;
    qsizetype m_waiting = 0;  // characters handed over, not yet taken
    bool m_closed = false;
};
