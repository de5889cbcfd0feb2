#include "FakeSdk.h"

#include "sdk/AndroidTools.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::atomic<int> g_leftovers{0};

const char *stageName(FakeSdk::Stage stage) {
    switch (stage) {
    case FakeSdk::Stage::Empty:
        return "empty";
    case FakeSdk::Stage::Cmdline:
        return "cmdline";
    case FakeSdk::Stage::Licenses:
        return "licenses";
    case FakeSdk::Stage::Full:
        return "full";
    }
    return "empty";
}

// True while some process holds the lock of the file, which the stand-ins keep for as
// long as they live.
bool lockHeld(const QString &path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    bool held = false;
    if (::flock(fd, LOCK_SH | LOCK_NB) != 0)
        held = errno == EWOULDBLOCK;
    ::close(fd);
    return held;
}

QByteArray readAll(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

bool writeFile(const QString &path, const QByteArray &data) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    return f.write(data) == data.size();
}

QStringList toStringList(const QJsonArray &array) {
    QStringList list;
    for (const QJsonValue &v : array)
        list.append(v.toString());
    return list;
}

} // namespace

FakeSdk::FakeSdk() {
    setUp(Options{});
}

FakeSdk::FakeSdk(Options options) {
    setUp(options);
}

FakeSdk::FakeSdk(Stage stage, bool java, bool brew) {
    Options options;
    options.stage = stage;
    options.java = java;
    options.brew = brew;
    setUp(options);
}

void FakeSdk::setUp(Options options) {
    m_box = std::make_unique<TestSupport::Sandbox>();
    if (!m_box->isValid()) {
        qCritical("FakeSdk: cannot create a temporary folder");
        return;
    }
    m_brewPrefix = options.brewPrefix;
    if (options.newTools)
        setSwitch(QStringLiteral("cmdline-tools-revision"), newToolsRevision());
    m_valid = layOut(options.stage) && (!options.java || placeJava()) && (!options.brew || placeBrew());
    if (!m_valid)
        qCritical("FakeSdk: laying out the fake SDK failed");
}

FakeSdk::~FakeSdk() {
    if (!m_box || !m_box->isValid())
        return;
    // A child that was just asked to stop gets a moment to go.
    for (int i = 0; i < 40 && !runningStandIns().isEmpty(); ++i)
        ::usleep(50 * 1000);
    const QStringList left = killStandIns();
    if (!left.isEmpty()) {
        g_leftovers += int(left.size());
        const QByteArray text = left.join(QStringLiteral("; ")).toLocal8Bit();
        qCritical("FakeSdk: stand-ins were still running when the test ended and were killed: %s", text.constData());
        if (QTest::currentTestFunction())
            QTest::qFail("a fake SDK program outlived its test", __FILE__, __LINE__);
    }
}

QString FakeSdk::root() const {
    return m_box->root();
}

QString FakeSdk::home() const {
    return m_box->home();
}

QString FakeSdk::sdk() const {
    return m_box->sdk();
}

QString FakeSdk::stateDir() const {
    return home() + QStringLiteral("/.fakesdk");
}

QString FakeSdk::avdDir() const {
    return home() + QStringLiteral("/.android/avd");
}

QString FakeSdk::brewPrefix() const {
    return root() + m_brewPrefix;
}

QString FakeSdk::brewPath() const {
    return brewPrefix() + QStringLiteral("/bin/brew");
}

QString FakeSdk::javaHome() const {
    return brewPrefix() + QStringLiteral("/opt/openjdk@17/libexec/openjdk.jdk/Contents/Home");
}

QString FakeSdk::emulatorPath() const {
    return sdk() + QStringLiteral("/emulator/emulator");
}

QString FakeSdk::adbPath() const {
    return sdk() + QStringLiteral("/platform-tools/adb");
}

QString FakeSdk::sdkManagerPath() const {
    return sdk() + QStringLiteral("/cmdline-tools/latest/bin/sdkmanager");
}

QString FakeSdk::avdManagerPath() const {
    return sdk() + QStringLiteral("/cmdline-tools/latest/bin/avdmanager");
}

QString FakeSdk::fakeDir() {
    return QStringLiteral(VELMORA_FAKESDK_DIR);
}

bool FakeSdk::newTools() const {
    const QString revision = QString::fromUtf8(readAll(stateDir() + QStringLiteral("/switches/cmdline-tools-revision"))).trimmed();
    qsizetype digits = 0;
    while (digits < revision.size() && revision[digits] >= QLatin1Char('0') && revision[digits] <= QLatin1Char('9'))
        ++digits;
    return digits > 0 && revision.first(digits).toInt() >= 23;
}

QString FakeSdk::newToolsRevision() {
    return QStringLiteral("23.0");
}

bool FakeSdk::runLayout(const QStringList &arguments) {
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home());
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(fakeDir() + QStringLiteral("/layout"), arguments);
    if (!p.waitForFinished(30000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        qWarning("FakeSdk: layout %s failed: %s", qPrintable(arguments.join(QLatin1Char(' '))),
                 p.readAll().constData());
        return false;
    }
    return true;
}

bool FakeSdk::layOut(Stage stage) {
    return runLayout({QString::fromLatin1(stageName(stage)), sdk()});
}

bool FakeSdk::placeJava(const QString &formula) {
    return runLayout({QStringLiteral("java"), root(), formula, m_brewPrefix});
}

bool FakeSdk::placeBrew() {
    return runLayout({QStringLiteral("brew"), root(), m_brewPrefix});
}

bool FakeSdk::placeBrewCommandLineTools() {
    return runLayout({QStringLiteral("brew-cmdline"), root(), m_brewPrefix});
}

bool FakeSdk::installImage(const QString &packagePath) {
    return runLayout({QStringLiteral("image"), sdk(), packagePath});
}

bool FakeSdk::createPhone(const QString &name, const QString &packagePath, const QString &device) {
    return runLayout({QStringLiteral("phone"), name, packagePath, device});
}

QString FakeSdk::writeApk(const QString &fileName, const QString &packageName, const QString &failure) {
    const QString path = root() + QStringLiteral("/apks/") + fileName;
    QStringList args{QStringLiteral("apk"), path, packageName};
    if (!failure.isEmpty())
        args.append(failure);
    return runLayout(args) ? path : QString();
}

void FakeSdk::setSwitch(const QString &name, const QString &content) {
    if (!writeFile(stateDir() + QStringLiteral("/switches/") + name, content.toUtf8()))
        qCritical("FakeSdk: cannot set the switch %s", qPrintable(name));
}

void FakeSdk::clearSwitch(const QString &name) {
    QFile::remove(stateDir() + QStringLiteral("/switches/") + name);
}

void FakeSdk::setPhoneSwitch(const QString &phone, const QString &name, const QString &content) {
    if (!writeFile(stateDir() + QStringLiteral("/phones/") + phone + QLatin1Char('/') + name, content.toUtf8()))
        qCritical("FakeSdk: cannot set the switch %s of %s", qPrintable(name), qPrintable(phone));
}

void FakeSdk::clearPhoneSwitch(const QString &phone, const QString &name) {
    QFile::remove(stateDir() + QStringLiteral("/phones/") + phone + QLatin1Char('/') + name);
}

void FakeSdk::setJavaStartupDelay(double seconds) {
    setSwitch(QStringLiteral("java-startup-delay"), QString::number(seconds));
}

void FakeSdk::setBootDelay(double seconds, const QString &phone) {
    if (phone.isEmpty())
        setSwitch(QStringLiteral("emulator-boot-delay"), QString::number(seconds));
    else
        setPhoneSwitch(phone, QStringLiteral("boot-delay"), QString::number(seconds));
}

void FakeSdk::setNeverBoots(const QString &phone) {
    setPhoneSwitch(phone, QStringLiteral("never-boot"));
}

void FakeSdk::setExitWhileStarting(const QString &phone, int status, double afterSeconds) {
    setExitAfter(phone, afterSeconds, status);
}

void FakeSdk::setExitAfter(const QString &phone, double afterSeconds, int status) {
    setPhoneSwitch(phone, QStringLiteral("exit"), QString::number(status) + QLatin1Char(' ') + QString::number(afterSeconds));
}

void FakeSdk::setIgnoresKill(const QString &phone, bool adbFails) {
    setPhoneSwitch(phone, QStringLiteral("ignore-kill"), adbFails ? QStringLiteral("refuse") : QString());
}

void FakeSdk::setScreencapSize(int width, int height, bool noise) {
    setSwitch(QStringLiteral("adb-screencap-size"), QStringLiteral("%1 %2%3").arg(width).arg(height).arg(noise ? QStringLiteral(" noise") : QString()));
}

std::optional<QStringList> FakeSdk::emulatorArguments(const QString &phone) const {
    const QByteArray data = readAll(stateDir() + QStringLiteral("/phones/") + phone + QStringLiteral("/argv"));
    const QJsonDocument doc = QJsonDocument::fromJson(data);
    if (!doc.isArray())
        return std::nullopt;
    return toStringList(doc.array());
}

QList<FakeSdk::Call> FakeSdk::calls(const QString &tool) const {
    QList<Call> all;
    QMap<qint64, qsizetype> byPid;  // the latest call of each process
    const QList<QByteArray> lines = readAll(stateDir() + QStringLiteral("/calls.log")).split('\n');
    for (const QByteArray &line : lines) {
        const QJsonObject o = QJsonDocument::fromJson(line).object();
        if (o.isEmpty())
            continue;
        const qint64 pid = o.value(QStringLiteral("pid")).toInteger();
        if (o.contains(QStringLiteral("argv"))) {
            Call c;
            c.tool = o.value(QStringLiteral("tool")).toString();
            c.arguments = toStringList(o.value(QStringLiteral("argv")).toArray());
            const QJsonObject env = o.value(QStringLiteral("env")).toObject();
            for (auto it = env.begin(); it != env.end(); ++it)
                c.environment.insert(it.key(), it.value().toString());
            byPid.insert(pid, all.size());
            all.append(c);
        } else if (byPid.contains(pid)) {
            all[byPid.value(pid)].input += o.value(QStringLiteral("stdin")).toString();
        }
    }
    if (tool.isEmpty())
        return all;
    QList<Call> some;
    for (const Call &c : all) {
        if (c.tool == tool)
            some.append(c);
    }
    return some;
}

QStringList FakeSdk::phoneNames() const {
    QStringList names;
    const QStringList entries = QDir(avdDir()).entryList({QStringLiteral("*.ini")}, QDir::Files, QDir::Name);
    for (const QString &e : entries)
        names.append(e.chopped(4));
    return names;
}

bool FakeSdk::phoneExists(const QString &name) const {
    return QFile::exists(avdDir() + QLatin1Char('/') + name + QStringLiteral(".ini")) &&
           QFileInfo(avdDir() + QLatin1Char('/') + name + QStringLiteral(".avd")).isDir();
}

QString FakeSdk::phoneConfig(const QString &name, const QString &key) const {
    const QList<QByteArray> lines = readAll(avdDir() + QLatin1Char('/') + name + QStringLiteral(".avd/config.ini")).split('\n');
    const QByteArray prefix = key.toUtf8() + '=';
    for (const QByteArray &line : lines) {
        if (line.startsWith(prefix))
            return QString::fromUtf8(line.mid(prefix.size())).trimmed();
    }
    return {};
}

void FakeSdk::breakPhone(const QString &name) {
    QFile::remove(avdDir() + QLatin1Char('/') + name + QStringLiteral(".avd/config.ini"));
}

bool FakeSdk::isPackageInstalled(const QString &packagePath) const {
    QString folder = packagePath;
    folder.replace(QLatin1Char(';'), QLatin1Char('/'));
    return readAll(sdk() + QLatin1Char('/') + folder + QStringLiteral("/package.xml"))
        .contains(QByteArray("path=\"") + packagePath.toUtf8() + '"');
}

bool FakeSdk::licensesAccepted() const {
    return QFile::exists(sdk() + QStringLiteral("/licenses/android-sdk-license"));
}

QStringList FakeSdk::installedApps(const QString &phone) const {
    const QString text = QString::fromUtf8(readAll(avdDir() + QLatin1Char('/') + phone + QStringLiteral(".avd/fake-userdata-packages.txt")));
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void FakeSdk::setInstalledApps(const QString &phone, const QStringList &packages) {
    QByteArray data;
    for (const QString &p : packages)
        data += p.toUtf8() + '\n';
    writeFile(avdDir() + QLatin1Char('/') + phone + QStringLiteral(".avd/fake-userdata-packages.txt"), data);
}

bool FakeSdk::emulatorRunning(int port) const {
    return lockHeld(stateDir() + QStringLiteral("/running/emulator-") + QString::number(port));
}

QStringList FakeSdk::runningStandIns() const {
    QStringList found;
    const QString live = stateDir() + QStringLiteral("/live");
    const QStringList pids = QDir(live).entryList(QDir::Files, QDir::Name);
    for (const QString &pid : pids) {
        const QString path = live + QLatin1Char('/') + pid;
        if (!lockHeld(path)) {
            QFile::remove(path);  // its process has ended
            continue;
        }
        const QJsonObject o = QJsonDocument::fromJson(readAll(path)).object();
        found.append(o.value(QStringLiteral("tool")).toString() + QStringLiteral(" pid ") + pid + QStringLiteral(": ") +
                     toStringList(o.value(QStringLiteral("argv")).toArray()).join(QLatin1Char(' ')));
    }
    return found;
}

QStringList FakeSdk::killStandIns() {
    const QStringList running = runningStandIns();
    const QString live = stateDir() + QStringLiteral("/live");
    for (const QString &entry : running) {
        const qsizetype at = entry.indexOf(QStringLiteral(" pid "));
        const pid_t pid = pid_t(entry.mid(at + 5, entry.indexOf(QLatin1Char(':'), at) - at - 5).toLongLong());
        if (pid > 0)
            ::kill(pid, SIGKILL);
        for (int i = 0; i < 100 && lockHeld(live + QLatin1Char('/') + QString::number(pid)); ++i)
            ::usleep(20 * 1000);
    }
    return running;
}

int FakeSdk::leftoverCount() {
    return g_leftovers.load();
}
