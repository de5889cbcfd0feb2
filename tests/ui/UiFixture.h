#pragma once
// A pretend machine for the user-interface tests and the gallery: a temporary home, data
// folder and fixed root, in which each prerequisite the setup checks look for (Homebrew,
// Java, the command line tools, the licence file, the emulator, adb) can be laid out or
// taken away. Stand-in programs can be given their own script bodies.

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <csignal>
#include <optional>

class UiMachine {
public:
    UiMachine() {
        // As in the application: a stand-in that exits before reading its input must not
        // end the test with SIGPIPE.
        std::signal(SIGPIPE, SIG_IGN);
    }

    QString path() const { return m_box.path(); }
    QString root() const { return m_box.root(); }
    QString sdk() const { return m_box.sdk(); }

    QString brewPath() const { return root() + QStringLiteral("/opt/homebrew/bin/brew"); }
    QString javaPath() const {
        return root() + QStringLiteral("/opt/homebrew/opt/openjdk@17/libexec/openjdk.jdk/Contents/Home/bin/java");
    }
    QString sdkManagerPath() const { return sdk() + QStringLiteral("/cmdline-tools/latest/bin/sdkmanager"); }
    QString avdManagerPath() const { return sdk() + QStringLiteral("/cmdline-tools/latest/bin/avdmanager"); }
    QString licensePath() const { return sdk() + QStringLiteral("/licenses/android-sdk-license"); }
    QString emulatorPath() const { return sdk() + QStringLiteral("/emulator/emulator"); }
    QString adbPath() const { return sdk() + QStringLiteral("/platform-tools/adb"); }

    static QString quietTool() { return QStringLiteral("#!/bin/sh\ncat >/dev/null 2>&1 </dev/null\nexit 0\n"); }

    void setBrew(bool on, const QString &body = quietTool()) { place(brewPath(), on, body); }
    void setJava(bool on) { place(javaPath(), on, quietTool()); }
    void setTools(bool on, const QString &sdkmanagerBody = quietTool()) {
        place(sdkManagerPath(), on, sdkmanagerBody);
        place(avdManagerPath(), on, quietTool());
    }
    // The revision of the command line tools package; from 23.0 on the tools accept the
    // licences themselves. A null revision takes the file away.
    void setToolsRevision(const QString &revision) {
        const QString file = sdk() + QStringLiteral("/cmdline-tools/latest/source.properties");
        place(file, !revision.isNull(), QStringLiteral("Pkg.Revision=") + revision + QLatin1Char('\n'), false);
    }
    // avdmanager that lists these phones for "list avd" (the other tools stay as they are).
    void setPhones(const QStringList &names) {
        QString body = QStringLiteral("#!/bin/sh\ncat >/dev/null 2>&1 </dev/null\ncat <<'LISTING'\nAvailable Android Virtual Devices:\n");
        for (const QString &name : names)
            body += QStringLiteral("    Name: %1\n    Path: %2/%1.avd\n---------\n").arg(name, path());
        place(avdManagerPath(), true, body + QStringLiteral("LISTING\n"));
    }
    // The SDK licence and the ARM one that arm64 system images need besides it.
    void setLicenses(bool on) {
        place(licensePath(), on, QString(), false);
        place(sdk() + QStringLiteral("/licenses/android-sdk-arm-dbt-license"), on, QString(), false);
    }
    void setEmulator(bool on, const QString &body = quietTool()) { place(emulatorPath(), on, body); }
    // adb that answers every question as a phone that is not there (boot checks go on quietly).
    void setAdb(bool on, const QString &body = QStringLiteral("#!/bin/sh\necho 'error: device offline' >&2\nexit 1\n")) {
        place(adbPath(), on, body);
    }
    void setAll(bool brew, bool java, bool tools, bool licenses, bool emulator, bool adb) {
        setBrew(brew);
        setJava(java);
        setTools(tools);
        setLicenses(licenses);
        setEmulator(emulator);
        setAdb(adb);
    }

    // A gate file the stand-ins wait for: "while [ ! -e <gate> ]; do sleep 0.02; done".
    QString gate(const QString &name) const { return m_box.path() + QStringLiteral("/gate-") + name; }
    static QString waitFor(const QString &gatePath) {
        return QStringLiteral("while [ ! -e '%1' ]; do sleep 0.02; done\n").arg(gatePath);
    }
    void open(const QString &name) const {
        QFile f(gate(name));
        f.open(QIODevice::WriteOnly);
    }

    // Lists the phones through the store, as the Phones tab does, so that each gets its
    // runner; returns once the listing is in.
    template <typename Store>
    bool listPhones(Store &store, const QStringList &names) {
        setPhones(names);
        TestSupport::await(store.refresh());
        return store.phones().size() == names.size();
    }

private:
    void place(const QString &path, bool on, const QString &body, bool executable = true) {
        if (on)
            TestSupport::writeScript(QFileInfo(path).absolutePath(), QFileInfo(path).fileName(), body, executable);
        else
            QFile::remove(path);
    }

    TestSupport::Sandbox m_box;
};
