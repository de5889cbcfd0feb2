#pragma once
// The prerequisite checks and the setup actions behind the Setup tab. Nothing is
// installed unless one of the actions is called; refresh() makes file tests only.

#include "Result.h"
#include "process/JobRunner.h"
#include "process/ProcessResult.h"

#include <QObject>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <functional>
#include <optional>

class SetupController : public QObject {
    Q_OBJECT
public:
    using ProcessorQuery = std::function<bool()>;

    explicit SetupController(QObject *parent = nullptr);
    // Tests answer the processor question themselves; the application never does.
    explicit SetupController(ProcessorQuery isAppleSilicon, QObject *parent = nullptr);
    ~SetupController() override;

    bool isAppleSilicon() const { return m_isAppleSilicon; }
    bool brewReady() const { return m_brewReady; }
    bool javaReady() const { return m_javaReady; }
    bool cmdlineReady() const { return m_cmdlineReady; }
    // Every licence the images on offer are installed under is accepted in the SDK folder
    // (arm64 images: the ARM licence too), as judged for the sdkmanager that installs them.
    bool licensesAccepted() const { return m_licensesAccepted; }
    // The command line tools in use accept the SDK licences themselves while they install
    // (revision 23 and later); licensesAccepted() is then true without a licence file.
    bool toolsAcceptLicenses() const { return m_toolsAcceptLicenses; }
    bool emulatorReady() const { return m_emulatorReady; }
    bool platformToolsReady() const { return m_platformToolsReady; }
    // The SDK folder holds command line tools of its own. Phones are created, listed and
    // deleted with its avdmanager, the only one that sees the SDK's system images.
    bool sdkToolsReady() const { return m_sdkToolsReady; }
    // Everything the Phones tab needs: Java, the tools, the licences, the emulator, adb and
    // the SDK's own command line tools.
    bool phonesReady() const;
    // The packages the emulator step still has to install, in the order sdkmanager gets them.
    static QStringList missingEmulatorPackages();
    const std::optional<QString> &licenseText() const { return m_licenseText; }
    bool licenseLoading() const { return m_licenseLoading; }
    const std::optional<QString> &message() const { return m_message; }
    void setLicenseText(std::optional<QString> text);
    // Whether the SDK folder holds the acceptance file of one licence (a file test).
    static bool licenseAccepted(const QString &licenseId);

    JobRunner *job() const { return m_job; }

    void refresh();
    QCoro::Task<> installJava();
    QCoro::Task<> installCommandLineTools();
    QCoro::Task<> loadLicenseText();
    QCoro::Task<> acceptLicenses();
    QCoro::Task<> installEmulator();

    // The platform's answer: sysctl hw.optional.arm64 on macOS, a 64-bit ARM host elsewhere.
    static bool hostIsAppleSilicon();

Q_SIGNALS:
    void changed();

private:
    // missingSentence: what to say when Homebrew ends well and the install's file is still
    // missing, with the title for %1 and the file for %2.
    QCoro::Task<> brewInstall(QString title, QStringList arguments, QString missingSentence);
    // "Installing Java (OpenJDK 17) failed", the start of a sentence that names the cause.
    static QString failedWhat(const QString &title);
    // Whether an sdkmanager run of the emulator step put every package it was asked for
    // into the SDK folder; the failure's sentence says what is missing and why.
    static Result<> checkInstalled(const QString &title, const QString &sdk, const QStringList &packages,
                                   const ProcessResult &result);
    static QString packageNames(const QStringList &packages);
    void setMessage(std::optional<QString> text);
    bool anotherWriterRuns();
    void setLicenseLoading(bool loading);
    void assignFlag(bool &flag, bool value);

    ProcessorQuery m_processorQuery;
    bool m_isAppleSilicon = false;
    bool m_brewReady = false;
    bool m_javaReady = false;
    bool m_cmdlineReady = false;
    bool m_licensesAccepted = false;
    bool m_toolsAcceptLicenses = false;
    bool m_emulatorReady = false;
    bool m_platformToolsReady = false;
    bool m_sdkToolsReady = false;
    std::optional<QString> m_licenseText;
    bool m_licenseLoading = false;
    std::optional<QString> m_message;
    JobRunner *m_job = nullptr;
};
