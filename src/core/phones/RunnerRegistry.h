#pragma once
// The emulator runner of each phone, and what decides whether and where a phone may run:
// the console port range and the choice of a free pair in it, the phones an emulator
// started outside this app runs (found through adb), and the lock files in a phone's
// folder that a live emulator holds. A refused start (or stop of an outside emulator,
// or removal of stale locks) is this part's error until a start next works. Main thread
// only; the phone store owns it.

#include "EmulatorProcess.h"
#include "OperationError.h"
#include "Result.h"
#include "StartOptions.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <map>
#include <optional>

class PhoneListings;

class RunnerRegistry : public QObject {
    Q_OBJECT
public:
    // The console ports phones are started on: first, first + 2, ... (pairs of them), each
    // with the port after it for adb. The emulator's own default is 5554 and 16 pairs.
    struct PortRange {
        int first = 5554;
        int pairs = 16;
        int last() const { return first + 2 * (pairs - 1); }
        bool operator==(const PortRange &) const = default;
    };
    // The range that registries made from now on start with. Test programs that run side
    // by side (or beside a real emulator) each set their own, so none takes another's ports.
    static void setDefaultPortRange(PortRange range);
    static PortRange defaultPortRange();

    // The phones' folders come from the listings, which outlive the registry.
    RunnerRegistry(const PhoneListings &listings, QObject *parent = nullptr);

    const PortRange &portRange() const { return m_portRange; }
    void setPortRange(PortRange range) { m_portRange = range; }

    const std::optional<QString> &errorSummary() const { return m_error.summary(); }
    const QString &errorDetails() const { return m_error.details(); }
    // Ends this part's failure; the caller sends the change notification.
    bool clearError() { return m_error.clear(); }

    EmulatorProcess *runner(const QString &name) const;
    QList<EmulatorProcess *> allRunners() const;      // by name, code-point order
    QList<EmulatorProcess *> runningRunners() const;  // the running ones, same order
    // Makes a runner for each listed phone and drops the stopped runner of a phone no
    // longer listed. The caller sends the change notification.
    void followListing();
    // Drops the phone's runner (it goes once control is back in the event loop).
    void dropRunner(const QString &name);

    void start(const QString &name, StartOptions options);
    void removeStaleLockAndStart(const QString &name, StartOptions options);
    EmulatorNextStep failureStep(const QString &name) const;

    // Asks adb which emulators run and which phone each one is; those this app did not
    // start become the outside phones.
    QCoro::Task<> findOutsideEmulators();
    std::optional<int> outsidePort(const QString &name) const;
    QCoro::Task<> stopOutside(QString name);

    // Succeeds when the phone is stopped, so its files may be deleted or wiped now. A
    // failure says why not; stopFirst is its details while the phone runs ("Stop it first;
    // a running phone is never deleted.").
    Result<> checkStopped(const QString &name, const QString &stopFirst) const;

Q_SIGNALS:
    void changed();
    // A new failure became this part's error; it comes before changed().
    void failed();

private:
    enum class Operation { Start, RemoveLocks, StopOutside };
    void fail(Operation operation, QString summary, QString details);
    EmulatorProcess *ensureRunner(const QString &name);
    void keepOutsideWhileHeld();
    bool isOurs(int port) const;
    std::optional<int> freeConsolePort(const QString &name) const;

    // Names compare by Unicode code point; QString's own operator< compares UTF-16 units,
    // which puts characters beyond U+FFFF before U+E000..U+FFFF.
    struct CodePointLess {
        bool operator()(const QString &a, const QString &b) const;
    };
    const PhoneListings &m_listings;
    std::map<QString, EmulatorProcess *, CodePointLess> m_runners;  // children of the registry
    QMap<QString, int> m_outside;  // phone name -> console port of an emulator we did not start
    PortRange m_portRange;
    OperationError<Operation> m_error;
};
