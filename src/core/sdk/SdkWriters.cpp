#include "SdkWriters.h"

#include "process/JobRunner.h"

SdkWriters &SdkWriters::instance() {
    // Never destroyed: it outlives every job and needs nothing at exit.
    static SdkWriters *writers = new SdkWriters;
    return *writers;
}

void SdkWriters::add(JobRunner *job) {
    m_jobs.removeIf([](const Watched &w) { return w.job.isNull(); });
    m_jobs.append({job, job->isRunning()});
    // Only a start or an end is passed on, not every line of the log.
    connect(job, &JobRunner::changed, this, [this, job] {
        for (Watched &w : m_jobs) {
            if (w.job == job && w.running != job->isRunning()) {
                w.running = job->isRunning();
                Q_EMIT changed();
            }
        }
    });
    connect(job, &QObject::destroyed, this, [this] {
        bool wasRunning = false;
        m_jobs.removeIf([&wasRunning](const Watched &w) {
            wasRunning = wasRunning || (w.job.isNull() && w.running);
            return w.job.isNull();
        });
        if (wasRunning)
            Q_EMIT changed();
    });
}

JobRunner *SdkWriters::runningBesides(const JobRunner *job) const {
    for (const Watched &w : m_jobs) {
        if (w.job && w.job != job && w.job->isRunning())
            return w.job;
    }
    return nullptr;
}
