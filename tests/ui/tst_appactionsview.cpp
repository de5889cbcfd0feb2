// The Apps tab's app actions, links and files against a running fake phone: Clear data
// asks first, the permission switches show what the phone holds, the link field keeps
// its history across runs, and files dropped on the tab land in Download and come back.

#include "ApkDropZone.h"
#include "AppsView.h"
#include "FakeSdk.h"
#include "ObjectNames.h"
#include "TestSupport.h"
#include "apps/ApkInstaller.h"
#include "apps/AppToolsPanel.h"
#include "apps/LinkOpener.h"
#include "apps/PermissionsDialog.h"
#include "apps/PhoneFilesDialog.h"
#include "phones/EmulatorProcess.h"
#include "phones/PhoneStore.h"
#include "sdk/AndroidTools.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDragEnterEvent>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <memory>

using namespace TestSupport;

namespace {

const QString kPhone = QStringLiteral("Tapped");
const QString kApp = QStringLiteral("com.example.hello");

bool shown(const QWidget *w) { return w && w->isVisibleTo(w->window()); }

void trigger(QToolButton *button, const QString &title) {
    for (QAction *action : button->menu()->actions())
        if (action->text() == title) {
            action->trigger();
            return;
        }
    QFAIL(qPrintable(QStringLiteral("no menu item ") + title));
}

} // namespace

class TestAppActionsView final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void clearDataAsksFirst();
    void permissionSwitchesFollowThePhone();
    void linkFieldOpensAndRemembers();
    void droppedFilesGoToDownloadAndComeBack();

private:
    QToolButton *actionsButton() const;
    QString text(const char *name) const { return TestSupport::find<QLabel>(m_view.get(), name)->text(); }
    QString avdPath() const { return m_fake->avdDir() + QLatin1Char('/') + kPhone + QStringLiteral(".avd"); }

    std::unique_ptr<FakeSdk> m_fake;
    std::unique_ptr<PhoneStore> m_store;
    std::unique_ptr<ApkInstaller> m_installer;
    std::unique_ptr<AppsView> m_view;
    std::optional<PhoneQuestion> m_asked;
    bool m_answer = false;
};

void TestAppActionsView::initTestCase() {
    m_fake = std::make_unique<FakeSdk>();
    QVERIFY(m_fake->createPhone(kPhone));
    m_fake->setBootDelay(0);
    m_fake->setInstalledApps(kPhone, {kApp});
    m_store = std::make_unique<PhoneStore>();
    await(m_store->refresh());
    m_store->start(kPhone, StartOptions{});
    QTRY_COMPARE_WITH_TIMEOUT(m_store->runner(kPhone)->state(), EmulatorProcess::State::Running, 30000);
}

void TestAppActionsView::cleanupTestCase() {
    if (m_store && m_store->runner(kPhone)) {
        m_store->runner(kPhone)->stop();
        QTRY_COMPARE_WITH_TIMEOUT(m_store->runner(kPhone)->state(), EmulatorProcess::State::Stopped, 30000);
    }
    m_store.reset();
    m_fake.reset();
    QCOMPARE(FakeSdk::leftoverCount(), 0);
}

void TestAppActionsView::init() {
    m_installer = std::make_unique<ApkInstaller>();
    m_view = std::make_unique<AppsView>(m_store.get(), m_installer.get());
    m_view->tools()->setQuestionAsker([this](QWidget *, const PhoneQuestion &question, std::function<void(bool)> answer) {
        m_asked = question;
        answer(m_answer);
    });
    m_view->resize(820, 700);
    m_view->show();
    QTRY_VERIFY_WITH_TIMEOUT(actionsButton() && shown(actionsButton()), 20000);
}

void TestAppActionsView::cleanup() {
    m_view.reset();
    m_installer.reset();
    m_asked.reset();
}

QToolButton *TestAppActionsView::actionsButton() const {
    return m_view->findChild<QToolButton *>(ObjectNames::appActionsButton);
}

void TestAppActionsView::clearDataAsksFirst() {
    const QString data = avdPath() + QStringLiteral("/fake-appdata/") + kApp;
    trigger(actionsButton(), QStringLiteral("Launch"));
    QTRY_COMPARE_WITH_TIMEOUT(text(ObjectNames::appActionStatus), QStringLiteral("Started com.example.hello/.MainActivity."), 20000);
    QVERIFY(QFileInfo::exists(data));

    m_answer = false;
    trigger(actionsButton(), QStringLiteral("Clear Data\u2026"));
    QVERIFY(m_asked);
    QCOMPARE(m_asked->title, QStringLiteral("Clear the data of com.example.hello?"));
    QCOMPARE(m_asked->confirmText, QStringLiteral("Clear Data"));
    spin(300);
    QVERIFY(QFileInfo::exists(data));  // cancelled: nothing was sent

    m_answer = true;
    trigger(actionsButton(), QStringLiteral("Clear Data\u2026"));
    QTRY_COMPARE_WITH_TIMEOUT(text(ObjectNames::appActionStatus), QStringLiteral("Cleared the data of com.example.hello."), 20000);
    QVERIFY(!QFileInfo::exists(data));
}

void TestAppActionsView::permissionSwitchesFollowThePhone() {
    trigger(actionsButton(), QStringLiteral("Permissions\u2026"));
    PermissionsDialog *dialog = m_view->tools()->permissionsDialog();
    QVERIFY(dialog);
    auto switches = [dialog] {
        QList<QCheckBox *> shownSwitches;
        for (QCheckBox *box : dialog->findChildren<QCheckBox *>(ObjectNames::permissionSwitch))
            if (shown(box))
                shownSwitches << box;
        return shownSwitches;
    };
    QTRY_COMPARE_WITH_TIMEOUT(switches().size(), 3, 20000);
    QCheckBox *camera = nullptr;
    for (QCheckBox *box : switches())
        if (box->text() == QStringLiteral("android.permission.CAMERA"))
            camera = box;
    QVERIFY(camera && !camera->isChecked());
    camera->click();
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::find<QLabel>(dialog, ObjectNames::permissionsStatus)->text(),
                              QStringLiteral("Granted CAMERA to com.example.hello."), 20000);
    QVERIFY(camera->isChecked());
    const ProcessResult dump = await(AndroidTools::runADB(
        {QStringLiteral("shell"), QStringLiteral("dumpsys"), QStringLiteral("package"), kApp}, m_view->serial(), 30));
    QVERIFY(dump.text.contains(QStringLiteral("android.permission.CAMERA: granted=true")));
    camera->click();
    QTRY_COMPARE_WITH_TIMEOUT(TestSupport::find<QLabel>(dialog, ObjectNames::permissionsStatus)->text(),
                              QStringLiteral("Revoked CAMERA from com.example.hello."), 20000);
    QVERIFY(!camera->isChecked());
}

void TestAppActionsView::linkFieldOpensAndRemembers() {
    m_view->tools()->links()->clearHistory();
    auto *field = TestSupport::find<QComboBox>(m_view.get(), ObjectNames::linkField);
    field->setEditText(QStringLiteral("hello://deep/1"));
    TestSupport::find<QPushButton>(m_view.get(), ObjectNames::openLinkButton)->click();
    QTRY_COMPARE_WITH_TIMEOUT(text(ObjectNames::linkResult), QStringLiteral("Opened by com.example.hello/.MainActivity."), 20000);
    field->setEditText(QStringLiteral("nobody://home"));
    QTest::keyClick(field->lineEdit(), Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(text(ObjectNames::linkResult), QStringLiteral("No app on the phone opens this link."), 20000);

    // The next run of the tab offers both, newest first.
    cleanup();
    init();
    field = TestSupport::find<QComboBox>(m_view.get(), ObjectNames::linkField);
    QCOMPARE(field->count(), 2);
    QCOMPARE(field->itemText(0), QStringLiteral("nobody://home"));
    QCOMPARE(field->itemText(1), QStringLiteral("hello://deep/1"));
}

void TestAppActionsView::droppedFilesGoToDownloadAndComeBack() {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("notes ü.txt"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("notes");
    file.close();

    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(path)});
    QWidget *zone = TestSupport::find<ApkDropZone>(m_view.get(), ObjectNames::dropZone);
    const QPoint at = zone->rect().center();
    QDragEnterEvent enter(at, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zone, &enter);
    QDropEvent drop(QPointF(at), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(zone, &drop);
    QTRY_COMPARE_WITH_TIMEOUT(text(ObjectNames::transferStatus), QStringLiteral("Sent notes ü.txt (5 bytes) to Download on the phone."),
                              20000);
    QVERIFY(!m_installer->output().contains(QStringLiteral("Only .apk files")));
    // The install choice is the installer's: later installs pass -g.
    auto *grantAll = TestSupport::find<QCheckBox>(m_view.get(), ObjectNames::grantAllCheck);
    QCOMPARE(grantAll->text(), QStringLiteral("Grant all permissions"));
    grantAll->click();
    QVERIFY(m_installer->grantsPermissions());

    QTemporaryDir back;
    m_view->tools()->setFolderChooser([&back](QWidget *) { return std::optional<QString>(back.path()); });
    TestSupport::find<QPushButton>(m_view.get(), ObjectNames::phoneFilesButton)->click();
    PhoneFilesDialog *files = m_view->tools()->filesDialog();
    QVERIFY(files);
    auto *list = TestSupport::find<QListWidget>(files, ObjectNames::phoneFileList);
    QTRY_VERIFY_WITH_TIMEOUT(!list->findItems(QStringLiteral("notes ü.txt"), Qt::MatchExactly).isEmpty(), 20000);
    list->setCurrentItem(list->findItems(QStringLiteral("notes ü.txt"), Qt::MatchExactly).first());
    TestSupport::find<QPushButton>(files, ObjectNames::copyToComputerButton)->click();
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(back.filePath(QStringLiteral("notes ü.txt"))), 20000);
    QFile pulled(back.filePath(QStringLiteral("notes ü.txt")));
    QVERIFY(pulled.open(QIODevice::ReadOnly));
    QCOMPARE(pulled.readAll(), QByteArray("notes"));
}

QTEST_MAIN(TestAppActionsView)
#include "tst_appactionsview.moc"
