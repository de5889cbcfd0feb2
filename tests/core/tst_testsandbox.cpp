// The tests' own safety net: every test program starts in a sandbox of its own, a
// Sandbox hands out only paths inside its folder (and says which one is not), and the
// descriptor, thread and child counters see what they count.

#include "TestSupport.h"
#include "sdk/AndroidTools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <condition_variable>
#include <mutex>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using TestSupport::EnvGuard;
using TestSupport::isInside;

class TestSandbox final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Before any test sets up folders of its own, the app's folders, the homes and the
    // fixed root all lie in the program's sandbox, which lies in the temporary folder.
    void programStartsInItsOwnSandbox() {
        const QString box = TestSupport::programSandboxPath();
        QVERIFY(isInside(box, QDir::tempPath()));
        QVERIFY2(isInside(AndroidTools::appSupportDir(), box), qPrintable(AndroidTools::appSupportDir()));
        QVERIFY(isInside(AndroidTools::sdkRoot(), box));
        QVERIFY(isInside(AndroidTools::fixedRoot(), box));
        QVERIFY(isInside(QDir::homePath(), box));
        QVERIFY(isInside(AndroidTools::environment().value(QStringLiteral("HOME")), box));
        QVERIFY(qEnvironmentVariableIsEmpty("ANDROID_HOME"));
        QVERIFY(qEnvironmentVariableIsEmpty("ANDROID_SDK_ROOT"));
    }

    // A test that takes the data folder variable away still lands in the program's
    // sandbox, not in the platform's folder of the user.
    void dataFolderWithoutTheVariableStaysInTheSandbox() {
        EnvGuard data("XDG_DATA_HOME", QString());
        QCOMPARE(AndroidTools::appSupportDir(), TestSupport::programSandboxPath() + QStringLiteral("/data/Velmora"));
    }

    void sandboxHandsOutOnlyItsOwnPaths() {
        TestSupport::Sandbox box;
        QCOMPARE(box.pathOutside(), std::nullopt);
        QCOMPARE(AndroidTools::appSupportDir(), box.data() + QStringLiteral("/Velmora"));
        QCOMPARE(AndroidTools::sdkRoot(), box.sdk());
        QCOMPARE(AndroidTools::environment().value(QStringLiteral("HOME")), box.home());
        QVERIFY(isInside(box.path(), QDir::tempPath()));
    }

    // The check must name a path that leaves the folder, whether it is written outside or
    // reaches outside through a symbolic link inside.
    void sandboxNamesAPathThatLeavesIt_data() {
        QTest::addColumn<QString>("how");
        QTest::newRow("an SDK variable naming a folder outside") << QStringLiteral("androidHome");
        QTest::newRow("a data folder that is a link to outside") << QStringLiteral("dataLink");
        QTest::newRow("a home folder outside") << QStringLiteral("home");
    }
    void sandboxNamesAPathThatLeavesIt() {
        QFETCH(QString, how);
        QTemporaryDir outside;
        QVERIFY(outside.isValid());
        TestSupport::Sandbox box;
        std::optional<EnvGuard> change;
        if (how == QLatin1String("androidHome")) {
            TestSupport::writeScript(outside.path() + QStringLiteral("/emulator"), QStringLiteral("emulator"),
                                     QStringLiteral("#!/bin/sh\n"));
            change.emplace("ANDROID_HOME", outside.path());
        } else if (how == QLatin1String("dataLink")) {
            const QString link = box.path() + QStringLiteral("/data-link");
            QVERIFY(QFile::link(outside.path(), link));
            change.emplace("XDG_DATA_HOME", link);
        } else {
            change.emplace("HOME", outside.path());
        }
        const std::optional<QString> escaped = box.pathOutside();
        QVERIFY(escaped.has_value());
        QVERIFY2(!isInside(*escaped, box.path()), qPrintable(*escaped));
        change.reset();
        QCOMPARE(box.pathOutside(), std::nullopt);
    }

    void insideResolvesLinksAndDots_data() {
        QTest::addColumn<QString>("path");    // relative to the test folder; "@" is the outside folder
        QTest::addColumn<QString>("folder");  // relative to the test folder
        QTest::addColumn<bool>("inside");
        QTest::newRow("the folder itself") << "box" << "box" << true;
        QTest::newRow("a file that does not exist yet") << "box/a/b/c" << "box" << true;
        QTest::newRow("a space and non-ASCII letters") << "box/Application Support/Velmora ø ü" << "box" << true;
        QTest::newRow("a sibling sharing the name's start") << "box2/x" << "box" << false;
        QTest::newRow("dots leading out") << "box/a/../../box2" << "box" << false;
        QTest::newRow("dots staying in") << "box/a/../b" << "box" << true;
        QTest::newRow("a link inside to outside") << "box/out/file" << "box" << false;
        QTest::newRow("a link to inside") << "box/in/file" << "box" << true;
        QTest::newRow("the folder reached through a link") << "boxlink/file" << "box" << true;
        QTest::newRow("outside altogether") << "@/file" << "box" << false;
        QTest::newRow("an empty path") << "" << "box" << false;
    }
    void insideResolvesLinksAndDots() {
        QFETCH(QString, path);
        QFETCH(QString, folder);
        QFETCH(bool, inside);
        QTemporaryDir dir, outside;
        QVERIFY(dir.isValid() && outside.isValid());
        const QString d = dir.path();
        QVERIFY(QDir().mkpath(d + QStringLiteral("/box/target")));
        QVERIFY(QDir().mkpath(d + QStringLiteral("/box2")));
        QVERIFY(QFile::link(outside.path(), d + QStringLiteral("/box/out")));
        QVERIFY(QFile::link(d + QStringLiteral("/box/target"), d + QStringLiteral("/box/in")));
        QVERIFY(QFile::link(d + QStringLiteral("/box"), d + QStringLiteral("/boxlink")));
        QString p = path;
        if (p.startsWith(QLatin1Char('@')))
            p = outside.path() + p.mid(1);
        else if (!p.isEmpty())
            p = d + QLatin1Char('/') + p;
        QCOMPARE(isInside(p, d + QLatin1Char('/') + folder), inside);
    }

    void countersSeeWhatTheyCount() {
        const int fds = TestSupport::openDescriptorCount();
        int ends[2];
        QCOMPARE(::pipe(ends), 0);
        QCOMPARE(TestSupport::openDescriptorCount(), fds + 2);
        ::close(ends[0]);
        ::close(ends[1]);
        QCOMPARE(TestSupport::openDescriptorCount(), fds);

        const int threads = TestSupport::threadCount();
        QVERIFY(threads >= 1);
        std::mutex lock;
        std::condition_variable wake;
        bool release = false;
        std::thread waiter([&] {
            std::unique_lock g(lock);
            wake.wait(g, [&] { return release; });
        });
        QCOMPARE(TestSupport::threadCount(), threads + 1);
        {
            std::lock_guard g(lock);
            release = true;
        }
        wake.notify_all();
        waiter.join();
        QTRY_COMPARE(TestSupport::threadCount(), threads);

        QCOMPARE(TestSupport::zombieChildCount(), 0);
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(0);
        QVERIFY(child > 0);
        QTRY_COMPARE(TestSupport::zombieChildCount(), 1);
        int status = 0;
        QCOMPARE(::waitpid(child, &status, 0), child);
        QCOMPARE(TestSupport::zombieChildCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TestSandbox)
#include "tst_testsandbox.moc"
