#pragma once
// The jobs that write into the Android SDK folder: the setup job and the system image
// install. Two sdkmanager runs over one folder can leave a package half written, so each
// writer asks here before it starts and only one runs at a time. Main thread only.

#include <QList>
#include <QObject>
#include <QPointer>

class JobRunner;

class SdkWriters : public QObject {
    Q_OBJECT
public:
    // The one set of writers of this process.
    static SdkWriters &instance();

    // Watches the job from now until it is destroyed.
    void add(JobRunner *job);
    // A registered job other than this one that runs now; null when none does.
    JobRunner *runningBesides(const JobRunner *job) const;

Q_SIGNALS:
    // A registered job started or ended.
    void changed();

private:
    SdkWriters() = default;
    struct Watched {
        QPointer<JobRunner> job;
        bool running = false;
    };
    QList<Watched> m_jobs;
};
