#include "LogsWindowHost.h"

#include "LogsView.h"
#include "ObjectNames.h"
#include "phones/PhoneStore.h"

#include <QWidget>

LogsWindowHost::LogsWindowHost(PhoneStore *store, QObject *parent) : QObject(parent), m_store(store) {}

LogsWindowHost::~LogsWindowHost() {
    delete m_window.data();
}

QWidget *LogsWindowHost::open() {
    if (!m_window) {
        auto *view = new LogsView(m_store);
        view->setObjectName(ObjectNames::logsWindow);
        view->setAttribute(Qt::WA_DeleteOnClose);
        view->setWindowTitle(tr("Emulator Logs"));
        view->setMinimumSize(640, 420);
        m_window = view;
    }
    m_window->show();
    if (m_window->isMinimized())
        m_window->showNormal();
    m_window->raise();
    m_window->activateWindow();
    return m_window;
}
