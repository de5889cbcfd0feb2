#pragma once
// Carries output chunks from reading threads to the main thread; one takeAll moves
// everything queued since the last drain.

#include <QString>
#include <QStringList>

#include <mutex>

class ChunkQueue {
public:
    void push(QString chunk) {
        std::lock_guard g(m_lock);
        m_items.append(std::move(chunk));
    }
    QStringList takeAll() {
        QStringList taken;
        {
            std::lock_guard g(m_lock);
            taken.swap(m_items);
        }
        return taken;
    }

private:
    std::mutex m_lock;
    QStringList m_items;
};
