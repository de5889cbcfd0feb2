#pragma once
// One running fake phone for a whole test program: a fake SDK with the phone "Pixel", its
// emulator started on the first port pair of the program's own block, waited for until the
// phone says it has booted. Made in initTestCase(), stopped in cleanupTestCase(); reset()
// between test functions puts the phone back to its defaults.
//
//   FakePhone m_phone;
//   void initTestCase() { const Result<> up = m_phone.start(); QVERIFY2(up, qPrintable(up.error())); }
//   void init() { m_phone.reset(); }
//   void cleanupTestCase() { const Result<> down = m_phone.stop(); QVERIFY2(down, qPrintable(down.error())); }

#include "FakeSdk.h"
#include "Result.h"
#include "process/ProcessResult.h"

#include <QString>
#include <qcoro/qcorotask.h>

#include <memory>
#include <optional>

class RunningJob;

class FakePhone {
public:
    FakePhone();
    ~FakePhone();
    FakePhone(const FakePhone &) = delete;
    FakePhone &operator=(const FakePhone &) = delete;

    // Lays out the SDK, starts the emulator and waits (a generous minute) for the boot.
    Result<> start();
    // Cancels the emulator and waits for it; fails when it ended otherwise or when the
    // fake SDK had to kill a stand-in left running.
    Result<> stop();
    // Back to the phone's defaults, without snapshots.
    void reset();

    FakeSdk &sdk() const { return *m_sdk; }
    static QString name() { return QStringLiteral("Pixel"); }
    // The phone takes the first console and adb ports of the program's block.
    static QString serial();
    QString avdPath() const;  // .../Pixel.avd, where the fake keeps its state and snapshots
    // The fake's state file: settings, fixes and the rest.
    QString stateFile() const { return avdPath() + QStringLiteral("/fake-device.json"); }

private:
    std::unique_ptr<FakeSdk> m_sdk;
    std::shared_ptr<RunningJob> m_job;
    std::optional<QCoro::Task<ProcessResult>> m_emulator;
};
