#pragma once
// What a reading thread hands to the main thread: the chunks, whether a drain is posted
// already, and the gate that holds the reader back while the main thread is far behind.
// One post stands for every chunk queued until it runs, so a chatty child costs a few
// main-thread passes, not one per read.

#include "ChunkQueue.h"
#include "MainThread.h"
#include "ReaderGate.h"

#include <QString>

#include <atomic>
#include <functional>

struct ChunkInbox {
    // mostUnsplit: characters queued and not yet taken before a reader waits; 0 never waits.
    explicit ChunkInbox(qsizetype mostUnsplit) : gate(mostUnsplit) {}

    // On the reading thread: queues the chunk, posts drain unless a drain is posted and has
    // not run yet, then waits a little while the main thread is far behind.
    void hand(QString chunk, std::function<void()> drain) {
        gate.add(chunk.size());
        queue.push(std::move(chunk));
        postOnce(std::move(drain));
        gate.waitWhileFull();
    }
    // Any thread: posts drain unless one is posted already.
    void postOnce(std::function<void()> drain) {
        if (!drainPending.exchange(true))
            MainThread::post(std::move(drain));
    }
    // On the main thread, as a drain begins: everything queued, and the next chunk posts again.
    QStringList takeAll() {
        drainPending.store(false);
        return queue.takeAll();
    }

    ChunkQueue queue;
    std::atomic_bool drainPending{false};
    ReaderGate gate;
};
