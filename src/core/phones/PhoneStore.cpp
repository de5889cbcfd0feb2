#include "PhoneStore.h"

#include "Log.h"
#include "PhoneName.h"
#include "process/ToolRunner.h"
#include "sdk/AndroidTools.h"

#include <QPointer>

namespace {

constexpr double kListTimeout = 20.0;
constexpr double kCreateTimeout = 60.0;

// Phones are made, listed and deleted only with the avdmanager inside the SDK folder:
// another copy (Homebrew's) works in its own folder and cannot see the SDK's images.
constexpr const char *kNoSdkToolsMessage =
    QT_TRANSLATE_NOOP("PhoneStore", "The SDK folder has no command line tools of its own yet. Install them with the "
                                    "emulator step on the Setup tab first.");

} // namespace

PhoneStore::PhoneStore(QObject *parent)
    : QObject(parent),
      m_listings(new PhoneListings(this)),
      m_installer(new ImageInstaller(*m_listings, this)),
      m_runners(new RunnerRegistry(*m_listings, this)) {
    connect(m_listings, &PhoneListings::changed, this, &PhoneStore::changed);
    connect(m_installer, &ImageInstaller::changed, this, &PhoneStore::changed);
    connect(m_runners, &RunnerRegistry::changed, this, &PhoneStore::changed);
    connect(m_listings, &PhoneListings::failed, this, [this] { keepOnlyFailureOf(m_listings); });
    connect(m_installer, &ImageInstaller::failed, this, [this] { keepOnlyFailureOf(m_installer); });
    connect(m_runners, &RunnerRegistry::failed, this, [this] { keepOnlyFailureOf(m_runners); });
    connect(m_listings, &PhoneListings::phonesListed, m_runners, &RunnerRegistry::followListing);
}

PhoneStore::~PhoneStore() = default;  // the parts are children

bool PhoneStore::isValidName(const QString &name) {
    return PhoneName::isValid(name);
}

// At most one part holds a failure at any time, so the newest is the one there is.
const std::optional<QString> &PhoneStore::errorSummary() const {
    if (m_listings->errorSummary())
        return m_listings->errorSummary();
    if (m_installer->errorSummary())
        return m_installer->errorSummary();
    if (m_runners->errorSummary())
        return m_runners->errorSummary();
    return m_error.summary();
}

const QString &PhoneStore::errorDetails() const {
    if (m_listings->errorSummary())
        return m_listings->errorDetails();
    if (m_installer->errorSummary())
        return m_installer->errorDetails();
    if (m_runners->errorSummary())
        return m_runners->errorDetails();
    return m_error.details();
}

void PhoneStore::clearError() {
    m_listings->clearError();
    m_installer->clearError();
    m_runners->clearError();
    m_error.clear();
    Q_EMIT changed();
}

void PhoneStore::keepOnlyFailureOf(const QObject *part) {
    if (part != m_listings)
        m_listings->clearError();
    if (part != m_installer)
        m_installer->clearError();
    if (part != m_runners)
        m_runners->clearError();
    if (part != this)
        m_error.clear();
}

void PhoneStore::fail(Operation operation, QString summary, QString details) {
    keepOnlyFailureOf(this);
    m_error.fail(operation, std::move(summary), std::move(details));
    Q_EMIT changed();
}

QCoro::Task<> PhoneStore::refresh() {
    QPointer<PhoneStore> self(this);
    const bool listed = co_await m_listings->refreshPhones();
    if (self && listed)
        co_await m_runners->findOutsideEmulators();
}

QCoro::Task<Result<>> PhoneStore::createPhone(QString name, DeviceDef device, SystemImage image) {
    const std::optional<QString> avd = AndroidTools::sdkAvdManager();
    if (!avd)
        co_return Result<>::failure(AndroidTools::avdManager() ? tr(kNoSdkToolsMessage) : tr("avdmanager was not found."));
    QPointer<PhoneStore> self(this);
    ProcessResult r;
    if (!isValidName(name)) {
        r = ProcessResult::launchFailure(PhoneName::refusedMessage(name));
    } else {
        const QStringList args{QStringLiteral("create"), QStringLiteral("avd"), QStringLiteral("-n"), name,
                               QStringLiteral("-k"),     image.id,            QStringLiteral("-d"), device.id};
        r = co_await ToolRunner::run(*avd, args, AndroidTools::environment(), kCreateTimeout, QStringLiteral("no\n"));
        if (!self)
            co_return Result<>::success();
    }
    if (r.succeeded()) {
        m_error.succeeded(Operation::Create);
        co_await refresh();
        co_return Result<>::success();
    }
    QString message;
    if (r.launchError)
        message = *r.launchError;
    else if (const QString out = r.text.trimmed(); !out.isEmpty())
        message = out;
    else
        message = r.failureSummary();
    fail(Operation::Create, tr("Creating %1 failed.").arg(name), message);
    co_return Result<>::failure(message);
}

QCoro::Task<> PhoneStore::deletePhone(QString name) {
    const std::optional<QString> avd = AndroidTools::sdkAvdManager();
    if (!avd) {
        qCInfo(lcVelmora) << "Phone not deleted:" << name << "- no avdmanager in the SDK folder.";
        co_return;
    }
    QPointer<PhoneStore> self(this);
    ProcessResult r;
    if (!isValidName(name)) {
        r = ProcessResult::launchFailure(PhoneName::refusedMessage(name));
    } else if (const Result<> stopped = m_runners->checkStopped(name, tr("Stop it first; a running phone is never deleted."));
               !stopped) {
        fail(Operation::Delete, stopped.error(), stopped.details());
        co_return;
    } else {
        const QStringList args{QStringLiteral("delete"), QStringLiteral("avd"), QStringLiteral("-n"), name};
        r = co_await ToolRunner::run(*avd, args, AndroidTools::environment(), kListTimeout);
        if (!self)
            co_return;
    }
    if (!r.succeeded()) {
        keepOnlyFailureOf(this);
        m_error.fail(Operation::Delete, tr("Deleting %1 failed.").arg(name), r.launchError ? *r.launchError : r.text);
    } else {
        m_error.succeeded(Operation::Delete);
    }
    m_runners->dropRunner(name);
    Q_EMIT changed();
    co_await refresh();
}
