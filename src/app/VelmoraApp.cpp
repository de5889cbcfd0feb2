#include "VelmoraApp.h"

#include "ContentView.h"
#include "LogsView.h"
#include "LogsWindowHost.h"
#include "MainWindow.h"
#include "ObjectNames.h"
#include "QuitGuard.h"
#include "apps/ApkInstaller.h"
#include "phones/PhoneStore.h"
#include "process/AppQuit.h"
#include "setup/SetupController.h"
#include "widgets/AppStyle.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QLayout>
#include <QMenu>
#include <QMenuBar>
#include <QMessageBox>
#include <QProgressDialog>
#include <QStandardPaths>
#include <QTimer>

#include <csignal>

#ifndef VELMORA_VERSION
#define VELMORA_VERSION "0.1"
#endif

namespace {

// The platform's save panel, limited to PNG, proposing the given name in the user's
// pictures folder. Modal: the main thread waits here until the user closes it.
std::optional<QString> chooseSaveLocation(const QString &proposedName) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    QFileDialog dialog(QApplication::activeWindow(), QString(), folder + QLatin1Char('/') + proposedName,
                       QCoreApplication::translate("VelmoraApp", "PNG image (*.png)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without the extension still becomes a .png file.
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

bool onScreen(const QWidget *w) {
    return w && w->isVisible() && !w->isMinimized();
}

} // namespace

void VelmoraApp::ignoreBrokenPipe() {
    std::signal(SIGPIPE, SIG_IGN);
}

VelmoraApp::VelmoraApp(std::function<bool()> processor)
    : m_setup(processor ? new SetupController(std::move(processor), this) : new SetupController(this)),
      m_store(new PhoneStore(this)), m_installer(new ApkInstaller(this)), m_logs(new LogsWindowHost(m_store, this)),
      m_quit(new QuitGuard(m_setup, m_store, m_installer, this)) {
    m_installer->setSaveLocationChooser(&chooseSaveLocation);
    // Nothing the app started outlives it: jobs cancelled, children ended, reading stopped,
    // all before the application object goes.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [] { AppQuit::run(); });
    // The app ends through requestQuit() only. On a Mac closing a window closes only the
    // window: phones and installs go on, and Window > Velmora or the Dock brings it back.
    // Elsewhere nothing could bring a closed main window back (no Dock, no menu bar of the
    // app's own), so closing the last one is quitting, which asks first when it would end
    // phones or installs; the Logs window alone never keeps the app open.
    QApplication::setQuitOnLastWindowClosed(false);
    AppStyle::install();
    makeActions();
#if defined(Q_OS_MACOS)
    // One menu bar without a parent is the Mac's menu bar for every window of the app.
    m_sharedMenuBar = makeMenuBar(nullptr);
    // A click on the Dock icon makes the app active again, also when it already was.
    connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive)
            applicationActivated();
    });
#endif
    connect(m_quit, &QuitGuard::stoppingStarted, this, &VelmoraApp::showStopping);
    connect(m_quit, &QuitGuard::readyToQuit, this, &VelmoraApp::finish);
}

VelmoraApp::~VelmoraApp() {
    // Windows first: their views still read the shared objects while they close.
    m_finishing = true;
    delete m_stopping.data();
    const QList<ContentView *> windows = mainWindows();
    for (ContentView *w : windows)
        delete w;
    delete m_logs;
    m_logs = nullptr;
    delete m_sharedMenuBar;
}

void VelmoraApp::makeActions() {
    auto make = [this](const char *name, const QString &text, const QKeySequence &keys, auto slot) {
        auto *a = new QAction(text, this);
        a->setObjectName(QLatin1String(name));
        if (!keys.isEmpty()) {
            a->setShortcut(keys);
            // In every window of the app, the Logs window included, also where it has no menu bar.
            a->setShortcutContext(Qt::ApplicationShortcut);
        }
        connect(a, &QAction::triggered, this, slot);
        m_actions.append(a);
        return a;
    };
    make(ObjectNames::aboutAction, tr("About Velmora"), {}, &VelmoraApp::showAbout)->setMenuRole(QAction::AboutRole);
    make(ObjectNames::quitAction, tr("Quit Velmora"), QKeySequence::Quit, &VelmoraApp::requestQuit)
        ->setMenuRole(QAction::QuitRole);
    make(ObjectNames::closeWindowAction, tr("Close Window"), QKeySequence::Close, &VelmoraApp::closeActiveWindow);
    // Ctrl+M is Command-M on a Mac.
    make(ObjectNames::minimizeAction, tr("Minimize"), QKeySequence(Qt::CTRL | Qt::Key_M),
         &VelmoraApp::minimizeActiveWindow);
    // The main window's entry in the Window menu: the product's name alone.
    make(ObjectNames::mainWindowAction, QStringLiteral("Velmora"), {}, &VelmoraApp::showMainWindow);
    //: The Window menu's entry for the Logs window.
    make(ObjectNames::logsWindowAction, tr("Emulator Logs"), {}, &VelmoraApp::openLogsWindow);
    for (QAction *a : std::as_const(m_actions)) {
        if (a->menuRole() == QAction::TextHeuristicRole)
            a->setMenuRole(QAction::NoRole);
    }
}

QAction *VelmoraApp::action(const char *objectName) const {
    for (QAction *a : m_actions) {
        if (a->objectName() == QLatin1String(objectName))
            return a;
    }
    return nullptr;
}

QMenuBar *VelmoraApp::makeMenuBar(QWidget *parent) {
    auto *bar = new QMenuBar(parent);
    bar->setObjectName(ObjectNames::menuBar);
    QMenu *file = bar->addMenu(tr("&File"));
    file->setObjectName(ObjectNames::fileMenu);
    file->addAction(action(ObjectNames::closeWindowAction));
#if defined(Q_OS_MACOS)
    // Both move into the application menu ("Velmora") by their roles.
    file->addAction(action(ObjectNames::aboutAction));
    file->addAction(action(ObjectNames::quitAction));
#else
    file->addSeparator();
    file->addAction(action(ObjectNames::quitAction));
#endif
    QMenu *window = bar->addMenu(tr("&Window"));
    window->setObjectName(ObjectNames::windowMenu);
    window->addAction(action(ObjectNames::minimizeAction));
    window->addSeparator();
    window->addAction(action(ObjectNames::mainWindowAction));
    window->addAction(action(ObjectNames::logsWindowAction));
#if !defined(Q_OS_MACOS)
    QMenu *help = bar->addMenu(tr("&Help"));
    help->setObjectName(ObjectNames::helpMenu);
    help->addAction(action(ObjectNames::aboutAction));
#endif
    return bar;
}

QMenuBar *VelmoraApp::menuBar(QWidget *window) const {
    if (m_sharedMenuBar)
        return m_sharedMenuBar;
    return window ? window->findChild<QMenuBar *>(ObjectNames::menuBar, Qt::FindDirectChildrenOnly) : nullptr;
}

ContentView *VelmoraApp::openMainWindow() {
    ContentView *content = makeMainWindow(m_setup, m_store, m_installer);
    content->setAttribute(Qt::WA_DeleteOnClose);
    content->setWindowTitle(QStringLiteral("Velmora"));
    content->setMinimumSize(780, 640);
    if (!m_sharedMenuBar)
        content->layout()->setMenuBar(makeMenuBar(content));
    content->installEventFilter(this);
    connect(content, &ContentView::logsRequested, this, &VelmoraApp::openLogsWindow);
    content->show();
    return content;
}

QWidget *VelmoraApp::openLogsWindow() {
    return m_logs->open();
}

QList<ContentView *> VelmoraApp::mainWindows() const {
    QList<ContentView *> found;
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (auto *content = qobject_cast<ContentView *>(w); content && content->isVisible())
            found.append(content);
    }
    return found;
}

ContentView *VelmoraApp::showMainWindow() {
    if (m_finishing || m_quit->isStopping()) {
        if (!mainWindows().isEmpty())
            mainWindows().first()->raise();
        return mainWindows().isEmpty() ? nullptr : mainWindows().first();
    }
    const QList<ContentView *> windows = mainWindows();
    if (windows.isEmpty())
        return openMainWindow();
    ContentView *w = windows.first();
    if (w->isMinimized())
        w->showNormal();
    w->show();
    w->raise();
    w->activateWindow();
    return w;
}

void VelmoraApp::applicationActivated() {
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (w->isWindow() && onScreen(w) && !qobject_cast<QMenu *>(w) && !qobject_cast<QMenuBar *>(w))
            return;
    }
    showMainWindow();
}

void VelmoraApp::showAbout() {
    //: %1 is the version number.
    const QString version = tr("Velmora %1").arg(QStringLiteral(VELMORA_VERSION));
    auto *box = new QMessageBox(QMessageBox::NoIcon, tr("About Velmora"), version, QMessageBox::Ok,
                                QApplication::activeWindow());
    box->setObjectName(ObjectNames::aboutBox);
    box->setInformativeText(tr("Runs Android phones in Google's Android Emulator without a terminal. "
                               "Velmora only drives Google's own command line tools; the emulator "
                               "and its window belong to Google's Android Emulator."));
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void VelmoraApp::showOneCopyNotice(const QString &sentence) {
    QWidget *parent = mainWindows().isEmpty() ? nullptr : mainWindows().first();
    auto *box = new QMessageBox(QMessageBox::Information, QStringLiteral("Velmora"),
                                tr("Velmora started, but one of its lock files is in the way."),
                                QMessageBox::Ok, parent);
    box->setObjectName(ObjectNames::oneCopyNotice);
    box->setInformativeText(sentence);
    box->setAttribute(Qt::WA_DeleteOnClose);
    box->open();
}

void VelmoraApp::closeActiveWindow() {
    if (QWidget *w = QApplication::activeWindow())
        w->close();
}

void VelmoraApp::minimizeActiveWindow() {
    if (QWidget *w = QApplication::activeWindow())
        w->showMinimized();
}

void VelmoraApp::requestQuit() {
    if (m_finishing)
        return;
    QWidget *parent = QApplication::activeWindow();
    if (!parent && !mainWindows().isEmpty())
        parent = mainWindows().first();
    if (!m_quit->request(parent))
        return;
    if (!m_quit->isStopping())
        finish();
}

void VelmoraApp::showStopping(const QString &text) {
    QWidget *parent = mainWindows().isEmpty() ? nullptr : mainWindows().first();
    auto *progress = new QProgressDialog(text, QString(), 0, 0, parent);
    progress->setObjectName(ObjectNames::quitProgress);
    progress->setWindowTitle(tr("Quitting Velmora"));
    progress->setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    progress->setCancelButton(nullptr);
    progress->setMinimumDuration(0);
    progress->show();
    m_stopping = progress;
}

void VelmoraApp::finish() {
    if (m_finishing)
        return;
    m_finishing = true;
    delete m_stopping.data();
    const QList<ContentView *> windows = mainWindows();
    for (ContentView *w : windows)
        w->close();
    if (QWidget *logs = m_logs->window())
        logs->close();
    Q_EMIT finished();
}

bool VelmoraApp::eventFilter(QObject *watched, QEvent *event) {
    if (event->type() == QEvent::Close && !m_finishing && m_lastWindowQuits && qobject_cast<ContentView *>(watched)) {
        const QList<ContentView *> windows = mainWindows();
        const bool last = windows.size() <= 1;
        if (last) {
            // The last main window closes only by quitting, which may ask first.
            event->ignore();
            QTimer::singleShot(0, this, &VelmoraApp::requestQuit);
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}
