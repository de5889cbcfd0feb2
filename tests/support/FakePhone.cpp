#include "FakePhone.h"

#include "TestPorts.h"
#include "TestSupport.h"
#include "process/RunningJob.h"
#include "process/ToolRunner.h"
#include "sdk/AndroidTools.h"

#include <QDir>
#include <QFile>

FakePhone::FakePhone() = default;

FakePhone::~FakePhone() {
    // A test program that ended early still stops the emulator.
    if (m_emulator)
        stop();
}

QString FakePhone::serial() { return TestSupport::emulatorSerial(0); }

QString FakePhone::avdPath() const { return m_sdk->avdDir() + QLatin1Char('/') + name() + QStringLiteral(".avd"); }

Result<> FakePhone::start() {
    m_sdk = std::make_unique<FakeSdk>(FakeSdk::Stage::Full);
    if (!m_sdk->isValid())
        return Result<>::failure(QStringLiteral("The fake SDK could not be laid out."));
    if (!m_sdk->createPhone(name()))
        return Result<>::failure(QStringLiteral("The fake phone could not be made."));
    m_sdk->setBootDelay(0.2);
    m_job = std::make_shared<RunningJob>();
    const QStringList arguments{QStringLiteral("-avd"), name(), QStringLiteral("-port"),
                                QString::number(TestSupport::emulatorPort(0))};
    m_emulator.emplace(ToolRunner::run(m_sdk->emulatorPath(), arguments, AndroidTools::environment(), std::nullopt,
                                       std::nullopt, m_job));
    const bool booted = TestSupport::waitFor(
        [] {
            const QStringList getprop{QStringLiteral("shell"), QStringLiteral("getprop"), QStringLiteral("sys.boot_completed")};
            const ProcessResult r = TestSupport::await(AndroidTools::runADB(getprop, serial(), 10.0));
            return r.succeeded() && r.text.trimmed() == QLatin1String("1");
        },
        60000);
    if (!booted)
        return Result<>::failure(QStringLiteral("The fake phone %1 did not boot within a minute.").arg(serial()));
    return Result<>::success();
}

Result<> FakePhone::stop() {
    if (!m_emulator)
        return Result<>::failure(QStringLiteral("The fake phone was not started."));
    m_job->cancel();
    const ProcessResult ended = TestSupport::await(std::move(*m_emulator));
    m_emulator.reset();
    m_sdk.reset();
    if (!ended.cancelled)
        return Result<>::failure(QStringLiteral("The fake emulator ended before it was cancelled."), ended.text);
    if (FakeSdk::leftoverCount() != 0)
        return Result<>::failure(QStringLiteral("%1 stand-ins were left running.").arg(FakeSdk::leftoverCount()));
    return Result<>::success();
}

void FakePhone::reset() {
    QFile::remove(stateFile());
    QDir(avdPath() + QStringLiteral("/snapshots")).removeRecursively();
}
