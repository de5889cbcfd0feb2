#pragma once
// A sleep that a cancel cuts short, for the loops of a runner (boot detection, the wait
// after a kill request). Main thread only: cancel() re-arms the sleeping timer to fire on
// the next turn of the event loop, so the sleeper never resumes inside cancel() itself.

#include <QList>
#include <QTimer>
#include <qcoro/qcorotask.h>
#include <qcoro/qcorotimer.h>

#include <memory>

class SleepCanceller {
public:
    bool isCancelled() const { return m_cancelled; }
    void cancel() {
        m_cancelled = true;
        for (QTimer *t : std::as_const(m_sleeping))
            t->start(0);
    }

    // Returns after ms milliseconds, or on the next turn once cancelled; at once when the
    // canceller was cancelled before.
    static QCoro::Task<> sleep(std::shared_ptr<SleepCanceller> canceller, int ms) {
        if (canceller->m_cancelled)
            co_return;
        QTimer timer;
        timer.setSingleShot(true);
        timer.start(ms);
        canceller->m_sleeping.append(&timer);
        co_await timer;
        canceller->m_sleeping.removeOne(&timer);
    }

private:
    bool m_cancelled = false;
    QList<QTimer *> m_sleeping;
};
