#include "QuitGuard.h"
#include "QuitGuardTesting.h"

#include "apps/ApkInstaller.h"
#include "phones/EmulatorProcess.h"
#include "phones/PhoneStore.h"
#include "process/JobRunner.h"
#include "setup/SetupController.h"

#include <QDateTime>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QPushButton>
#include <QTimer>

namespace {
std::optional<QuitGuard::Answer> g_nextAnswer;

QString capitalised(QString text) {
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}
} // namespace

RunningWork runningWork(SetupController *setup, PhoneStore *store, ApkInstaller *installer) {
    RunningWork work;
    if (store) {
        for (EmulatorProcess *runner : store->allRunners()) {
            if (runner->state() != EmulatorProcess::State::Stopped)
                ++work.phones;
        }
        if (store->imageJob() && store->imageJob()->isRunning())
            ++work.installs;
    }
    if (setup && setup->job() && setup->job()->isRunning())
        ++work.installs;
    if (installer && installer->busy())
        ++work.installs;
    return work;
}

QString describe(const RunningWork &work) {
    QStringList parts;
    if (work.phones == 1)
        parts << QStringLiteral("1 phone is running");
    else if (work.phones > 1)
        parts << QStringLiteral("%1 phones are running").arg(work.phones);
    if (work.installs == 1)
        parts << QStringLiteral("an install is in progress");
    else if (work.installs > 1)
        parts << QStringLiteral("%1 installs are in progress").arg(work.installs);
    if (parts.isEmpty())
        return {};
    return capitalised(parts.join(QStringLiteral(" and "))) + QLatin1Char('.');
}

QString QuitGuard::stoppingText(const RunningWork &work) {
    QStringList parts;
    if (work.phones == 1)
        parts << QStringLiteral("stopping 1 phone");
    else if (work.phones > 1)
        parts << QStringLiteral("stopping %1 phones").arg(work.phones);
    if (work.installs == 1)
        parts << QStringLiteral("cancelling the install");
    else if (work.installs > 1)
        parts << QStringLiteral("cancelling %1 installs").arg(work.installs);
    if (parts.isEmpty())
        return QStringLiteral("Quitting…");
    return capitalised(parts.join(QStringLiteral(" and "))) + QStringLiteral(" before quitting…");
}

QuitGuard::QuitGuard(SetupController *setup, PhoneStore *store, ApkInstaller *installer, QObject *parent)
    : QObject(parent), m_setup(setup), m_store(store), m_installer(installer) {}

void QuitGuardTesting::setNextAnswer(QuitGuard::Answer answer) {
    g_nextAnswer = answer;
}

bool QuitGuard::request(QWidget *parent) {
    if (m_stopping)
        return false;
    const RunningWork work = runningWork(m_setup, m_store, m_installer);
    if (work.isEmpty())
        return true;
    const QString question = describe(work);
    m_questions.append(question);
    if (ask(parent, question, work) != Answer::Quit)
        return false;
    m_stopping = true;
    Q_EMIT stoppingStarted(stoppingText(work));
    stopEverything();
    return true;
}

QString QuitGuard::consequence(const RunningWork &work) {
    const QString phones = work.phones == 1 ? QStringLiteral("stops the phone the way Stop does, so it keeps its quick-boot state")
                                            : QStringLiteral("stops each phone the way Stop does, so each keeps its quick-boot state");
    const QString installs = work.installs == 1 ? QStringLiteral("cancels the install")
                                                : QStringLiteral("cancels the installs");
    if (work.phones > 0 && work.installs > 0)
        return QStringLiteral("Quitting %1, and %2.").arg(phones, installs);
    return QStringLiteral("Quitting %1.").arg(work.phones > 0 ? phones : installs);
}

QuitGuard::Answer QuitGuard::ask(QWidget *parent, const QString &question, const RunningWork &work) {
    if (g_nextAnswer) {
        const Answer answer = *g_nextAnswer;
        g_nextAnswer.reset();
        return answer;
    }
    QMessageBox box(QMessageBox::Warning, QStringLiteral("Quit Velmora?"), question, QMessageBox::NoButton, parent);
    box.setObjectName(QStringLiteral("quitQuestion"));
    box.setInformativeText(consequence(work));
    QPushButton *quit = box.addButton(QStringLiteral("Quit"), QMessageBox::DestructiveRole);
    QPushButton *cancel = box.addButton(QStringLiteral("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    // The box would size itself to its short first line; the consequence reads better wider.
    if (auto *grid = qobject_cast<QGridLayout *>(box.layout()))
        grid->addItem(new QSpacerItem(420, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), grid->rowCount(), 0, 1,
                      grid->columnCount());
    // A sheet on the window on a Mac.
    box.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
    box.exec();
    return box.clickedButton() == quit ? Answer::Quit : Answer::Cancel;
}

void QuitGuard::stopEverything() {
    if (m_store) {
        for (EmulatorProcess *runner : m_store->allRunners()) {
            // Fire and forget: the runner publishes its state as the stop goes on.
            if (runner->state() != EmulatorProcess::State::Stopped)
                runner->stop();
        }
        if (m_store->imageJob())
            m_store->imageJob()->cancel();
    }
    if (m_setup && m_setup->job())
        m_setup->job()->cancel();
    // The APK work has no cancel of its own: adb gives up once its phone has gone, and
    // the wait below covers it.
    m_deadline = QDateTime::currentMSecsSinceEpoch() + m_waitLimitMs;
    m_poll = new QTimer(this);
    m_poll->setInterval(50);
    connect(m_poll, &QTimer::timeout, this, &QuitGuard::checkDone);
    m_poll->start();
    checkDone();
}

void QuitGuard::checkDone() {
    if (!m_poll)
        return;
    const bool quiet = runningWork(m_setup, m_store, m_installer).isEmpty();
    if (!quiet && QDateTime::currentMSecsSinceEpoch() < m_deadline)
        return;
    m_poll->stop();
    m_poll->deleteLater();
    m_poll = nullptr;
    Q_EMIT readyToQuit();
}
