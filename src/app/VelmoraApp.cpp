#include "VelmoraApp.h"

#include "ContentView.h"
#include "LogsView.h"
#include "LogsWindowHost.h"
#include "MainWindow.h"
#include "apps/ApkInstaller.h"
#include "phones/PhoneStore.h"
#include "process/AppQuit.h"
#include "setup/SetupController.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QStandardPaths>

#include <csignal>

namespace {

// The platform's save panel, limited to PNG, proposing the given name in the user's
// pictures folder. Modal: the main thread waits here until the user closes it.
std::optional<QString> chooseSaveLocation(const QString &proposedName) {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    QFileDialog dialog(QApplication::activeWindow(), QString(), folder + QLatin1Char('/') + proposedName,
                       QStringLiteral("PNG image (*.png)"));
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
    // A name typed without the extension still becomes a .png file.
    dialog.setDefaultSuffix(QStringLiteral("png"));
    dialog.selectFile(proposedName);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return std::nullopt;
    return dialog.selectedFiles().first();
}

} // namespace

void VelmoraApp::ignoreBrokenPipe() {
    std::signal(SIGPIPE, SIG_IGN);
}

VelmoraApp::VelmoraApp()
    : m_setup(new SetupController(this)), m_store(new PhoneStore(this)), m_installer(new ApkInstaller(this)),
      m_logs(new LogsWindowHost(m_store, this)) {
    m_installer->setSaveLocationChooser(&chooseSaveLocation);
    // Nothing the app started outlives it: jobs cancelled, children ended, reading stopped,
    // all before the application object goes.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [] { AppQuit::run(); });
}

VelmoraApp::~VelmoraApp() {
    // Windows first: their views still read the shared objects while they close.
    const QList<QWidget *> windows = QApplication::topLevelWidgets();
    for (QWidget *w : windows) {
        if (qobject_cast<ContentView *>(w))
            delete w;
    }
    delete m_logs;
    m_logs = nullptr;
}

ContentView *VelmoraApp::openMainWindow() {
    ContentView *content = makeMainWindow(m_setup, m_store, m_installer);
    content->setAttribute(Qt::WA_DeleteOnClose);
    content->setMinimumSize(780, 640);
    connect(content, &ContentView::logsRequested, this, &VelmoraApp::openLogsWindow);
    content->show();
    return content;
}

QWidget *VelmoraApp::openLogsWindow() {
    return m_logs->open();
}
