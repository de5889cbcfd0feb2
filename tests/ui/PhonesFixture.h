#pragma once
// A sandbox for the Phones and Apps tab tests: HOME, the data folder and the fixed tool
// places point into a temporary folder, and small stand-ins for java, avdmanager,
// sdkmanager, emulator and adb can be laid out in its SDK folder. The stand-ins read
// their answers from files in the sandbox's "state" folder and append every call to a
// log there, so a test sets an answer by writing a file and checks a call by reading one.

#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <memory>

// Children of this process that still run.
inline int liveChildCount() {
    const QString self = QString::number(QCoreApplication::applicationPid());
    int count = 0;
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &pid : pids) {
        QFile status(QStringLiteral("/proc/") + pid + QStringLiteral("/status"));
        if (!status.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(status.readAll());
        if (text.contains(QStringLiteral("\nPPid:\t") + self + QLatin1Char('\n')) &&
            !text.contains(QStringLiteral("State:\tZ")))
            ++count;
    }
    return count;
}

// Lets the work a test left in flight end: the children it started finish (a runner that
// went away terminated its emulator) and their results reach the suspended coroutines,
// which then end instead of being left suspended when the program exits.
inline void settleChildren(int timeoutMs = 12000) {
    QElapsedTimer clock;
    clock.start();
    while (liveChildCount() > 0 && clock.elapsed() < timeoutMs)
        TestSupport::spin(20);
    TestSupport::spin(50);
}

class PhonesSandbox {
public:
    PhonesSandbox() {
        QDir().mkpath(state());
        QDir().mkpath(sdk());
    }

    QString path() const { return m_box.path(); }
    QString sdk() const { return m_box.sdk(); }
    QString root() const { return m_box.root(); }  // the moved /opt/homebrew lives under it
    QString state() const { return m_box.path() + QStringLiteral("/state"); }

    void write(const QString &name, const QByteArray &content) const {
        QFile f(state() + QLatin1Char('/') + name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    void remove(const QString &name) const { QFile::remove(state() + QLatin1Char('/') + name); }
    QStringList log(const QString &tool) const {
        QFile f(state() + QLatin1Char('/') + tool + QStringLiteral(".log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    void addJava() const {
        const QString home = m_box.path() + QStringLiteral("/root/opt/homebrew/opt/openjdk@17/libexec/openjdk.jdk/Contents/Home/bin");
        QDir().mkpath(home);
        TestSupport::writeScript(home, QStringLiteral("java"), QStringLiteral("#!/bin/sh\nexit 0\n"));
    }
    void acceptLicences() const {
        QDir().mkpath(sdk() + QStringLiteral("/licenses"));
        TestSupport::writeScript(sdk() + QStringLiteral("/licenses"), QStringLiteral("android-sdk-license"),
                                 QStringLiteral("\n24333f8a63b6825ea9c5514f83c2829b004d1fee"), false);
        TestSupport::writeScript(sdk() + QStringLiteral("/licenses"), QStringLiteral("android-sdk-arm-dbt-license"),
                                 QStringLiteral("\n859f317696f67ef3d7f30a50a5560e7834b43903"), false);
    }

    // avdmanager: "list avd" prints the phones named in state/phones (one a line, a tab
    // and an error after a name make it a phone that could not be loaded), or the raw
    // text of state/avd-listing when that file exists; "list device" prints a few models;
    // "create" adds a phone unless state/create-fail holds the refusal to print.
    void addCommandLineTools() const {
        const QString bin = sdk() + QStringLiteral("/cmdline-tools/latest/bin");
        QDir().mkpath(bin);
        TestSupport::writeScript(bin, QStringLiteral("avdmanager"), python(QStringLiteral(R"PY(
log("avdmanager")
a = sys.argv[1:]
if a[:2] == ["list", "avd"]:
    time.sleep(float(read("avd-delay", "0") or 0))
    if exists("avd-listing"):
        sys.stdout.write(read("avd-listing", ""))
        sys.exit(int(read("avd-status", "0") or 0))
    good, bad = [], []
    for line in read("phones", "").splitlines():
        if not line.strip():
            continue
        name, _, error = line.partition("\t")
        (bad if error else good).append((name, error))
    print("Available Android Virtual Devices:")
    for i, (name, _) in enumerate(good):
        if i:
            print("---------")
        print("    Name: " + name)
        print("  Device: pixel_7 (Google)")
        print("    Path: " + STATE + "/" + name + ".avd")
        print("  Target: Google APIs (Google Inc.)")
        print("          Based on: Android 14.0 (\"UpsideDownCake\") Tag/ABI: google_apis/arm64-v8a")
    if bad:
        print("")
        print("The following Android Virtual Devices could not be loaded:")
        for name, error in bad:
            print("    Name: " + name)
            print("    Path: " + STATE + "/" + name + ".avd")
            print("   Error: " + error)
elif a[:2] == ["list", "device"]:
    print("Available devices definitions:")
    print('id: 19 or "pixel_7"\n    Name: Pixel 7\n    OEM : Google\n---------')
    print('id: 20 or "pixel_8"\n    Name: Pixel 8\n    OEM : Google\n---------')
    print('id: 36 or "small_phone"\n    Name: Small Phone\n    OEM : Generic')
elif a[:2] == ["create", "avd"]:
    time.sleep(float(read("create-delay", "0") or 0))
    if exists("create-fail"):
        sys.stdout.write(read("create-fail", ""))
        sys.exit(1)
    with open(os.path.join(STATE, "phones"), "a") as f:
        f.write(a[a.index("-n") + 1] + "\n")
elif a[:2] == ["delete", "avd"]:
    name = a[a.index("-n") + 1]
    rest = [l for l in read("phones", "").splitlines() if l.split("\t")[0] != name]
    with open(os.path.join(STATE, "phones"), "w") as f:
        f.write("".join(l + "\n" for l in rest))
)PY")));
        // sdkmanager: "--list" lists the images named in state/images ("<id> <0|1>", 1 for
        // installed); installing an image sleeps state/install-delay seconds, prints a
        // progress line and marks it installed (with its package.xml in the SDK folder)
        // unless state/install-fail exists (printing its text, or a broken download) or,
        // for an arm64 image, the ARM licence file is missing: then, as the older tools
        // do, it names the skipped image and exits 0. "--licenses" offers that licence
        // and writes its file on "y".
        TestSupport::writeScript(bin, QStringLiteral("sdkmanager"), python(QStringLiteral(R"PY(
log("sdkmanager")
a = [x for x in sys.argv[1:] if not x.startswith("--sdk_root=")]
ROOT = ([x[len("--sdk_root="):] for x in sys.argv[1:] if x.startswith("--sdk_root=")] or [""])[0]
images = [l.split() for l in read("images", "").splitlines() if l.strip()]
if a == ["--licenses"]:
    if os.path.exists(os.path.join(ROOT, "licenses", "android-sdk-arm-dbt-license")):
        print("All SDK package licenses accepted.")
        sys.exit(0)
    sys.stdout.write("1 of 2 SDK package licenses not accepted.\nReview licenses that have not been accepted (y/N)? ")
    review = sys.stdin.readline().strip()
    print("\n1/1: License android-sdk-arm-dbt-license:\n---------------------------------------")
    print("Terms and Conditions\n\nThe ARM system images may contain binary translation software.")
    print("---------------------------------------")
    sys.stdout.write("Accept? (y/N): ")
    if review == "y" and sys.stdin.readline().strip() == "y":
        os.makedirs(os.path.join(ROOT, "licenses"), exist_ok=True)
        with open(os.path.join(ROOT, "licenses", "android-sdk-arm-dbt-license"), "w") as f:
            f.write("\n859f317696f67ef3d7f30a50a5560e7834b43903")
        print("\nAll SDK package licenses accepted.")
elif a == ["--list"]:
    print("Installed packages:")
    print("  Path | Version | Description | Location")
    print("  ------- | ------- | ------- | -------")
    for image, inst in images:
        if inst == "1":
            print("  %s | 1 | System Image | %s" % (image, image.replace(";", "/")))
    print("")
    print("Available Packages:")
    print("  Path | Version | Description")
    print("  ------- | ------- | -------")
    for image, inst in images:
        print("  %s | 1 | System Image" % image)
elif a and a[0].startswith("system-images;"):
    sys.stdout.write("[====      ] 40% Downloading\n")
    sys.stdout.flush()
    time.sleep(float(read("install-delay", "0") or 0))
    if exists("install-fail"):
        print(read("install-fail", "") or "Warning: An error occurred while preparing SDK package System Image: Connection reset.")
        sys.exit(1)
    if a[0].endswith(";arm64-v8a") and not os.path.exists(os.path.join(ROOT, "licenses", "android-sdk-arm-dbt-license")):
        print("License android-sdk-arm-dbt-license:")
        print("Terms and Conditions")
        sys.stdout.write("Accept? (y/N): ")
        print("Skipping following packages as the license is not accepted:")
        print("System Image")
        print("The following packages can not be installed since their licenses or those of the packages they depend on were not accepted:")
        print("  " + a[0])
        sys.exit(0)
    with open(os.path.join(STATE, "images"), "w") as f:
        for image, inst in images:
            f.write("%s %s\n" % (image, "1" if image == a[0] else inst))
    folder = os.path.join(ROOT, *a[0].split(";"))
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "package.xml"), "w") as f:
        f.write('<localPackage path="%s"/>\n' % a[0])
    print("[==========] 100% Done")
)PY")));
    }

    // emulator: notes its arguments and process id, prints a line and runs until it is
    // terminated; with state/emulator-fail it prints that file and exits with status 1;
    // once state/emulator-crash appears it prints that file and exits with status 3.
    void addEmulator() const {
        QDir().mkpath(sdk() + QStringLiteral("/emulator"));
        TestSupport::writeScript(sdk() + QStringLiteral("/emulator"), QStringLiteral("emulator"), python(QStringLiteral(R"PY(
import signal
log("emulator")
port = sys.argv[sys.argv.index("-port") + 1]
with open(os.path.join(STATE, "emulator-%s.pid" % port), "w") as f:
    f.write(str(os.getpid()))
if exists("emulator-fail"):
    sys.stdout.write(read("emulator-fail", ""))
    sys.exit(1)
print("INFO    | Android emulator version 35.1.4")
sys.stdout.flush()
signal.signal(signal.SIGTERM, lambda *_: sys.exit(0))
while True:
    time.sleep(0.1)
    if exists("emulator-crash"):
        sys.stdout.write(read("emulator-crash", ""))
        sys.exit(3)
)PY")));
    }
    void removeEmulator() const { QFile::remove(sdk() + QStringLiteral("/emulator/emulator")); }

    // adb: get-state prints state/state ("offline" when missing), the boot property
    // state/boot; "emu kill" ends the phone's emulator unless state/kill-ignored exists;
    // the package listing prints state/packages-<serial>; install waits
    // state/install-apk-delay seconds, and on while state/install-hold exists; screencap
    // waits while state/screencap-hold exists, then prints a small PNG that ends with its
    // end chunk.
    void addAdb() const {
        QDir().mkpath(sdk() + QStringLiteral("/platform-tools"));
        TestSupport::writeScript(sdk() + QStringLiteral("/platform-tools"), QStringLiteral("adb"), python(QStringLiteral(R"PY(
import signal
log("adb")
a = sys.argv[1:]
serial = ""
if a[:1] == ["-s"]:
    serial, a = a[1], a[2:]
port = serial.split("-")[-1]
if a == ["get-state"]:
    print(read("state", "offline").strip())
elif a == ["shell", "getprop", "sys.boot_completed"]:
    print(read("boot", "0").strip())
elif a == ["emu", "kill"]:
    if not exists("kill-ignored"):
        try:
            os.kill(int(read("emulator-%s.pid" % port, "0")), signal.SIGTERM)
        except (OSError, ValueError):
            pass
    print("OK: killing emulator, bye bye")
elif a[:4] == ["shell", "pm", "list", "packages"]:
    sys.stdout.write(read("packages-" + serial, ""))
elif a[:1] == ["install"]:
    time.sleep(float(read("install-apk-delay", "0") or 0))
    while exists("install-hold"):
        time.sleep(0.02)
    print("Performing Streamed Install")
    if exists("install-apk-fail") and not exists("uninstalled"):
        sys.stderr.write("adb: failed to install %s: %s\n" % (a[-1], read("install-apk-fail", "")))
        sys.exit(1)
    print("Success")
elif a[:1] == ["uninstall"]:
    open(os.path.join(STATE, "uninstalled"), "w").close()
    print("Success")
elif a == ["exec-out", "screencap", "-p"]:
    while exists("screencap-hold"):
        time.sleep(0.02)
    sys.stdout.buffer.write(b"\x89PNG\r\n\x1a\n" + b"\0" * 16 + b"\0\0\0\0IEND\xae\x42\x60\x82")
)PY")));
    }

    // Everything a phone needs to be listed, created and started.
    void addAll() const {
        addJava();
        addCommandLineTools();
        acceptLicences();
        addEmulator();
        addAdb();
    }

private:
    QString python(const QString &body) const {
        return QStringLiteral("#!/usr/bin/python3\nimport os, sys, time\nSTATE = %1\n").arg(quoted(state())) +
               QStringLiteral(R"PY(
def exists(name):
    return os.path.exists(os.path.join(STATE, name))
def read(name, default):
    try:
        with open(os.path.join(STATE, name)) as f:
            return f.read()
    except OSError:
        return default
def log(tool):
    with open(os.path.join(STATE, tool + ".log"), "a") as f:
        f.write(" ".join(sys.argv[1:]) + "\n")
)PY") + body;
    }
    static QString quoted(const QString &s) {
        QString out = s;
        out.replace(QLatin1Char('\\'), QStringLiteral("\\\\")).replace(QLatin1Char('"'), QStringLiteral("\\\""));
        return QLatin1Char('"') + out + QLatin1Char('"');
    }

    TestSupport::Sandbox m_box;
};
