/*
 * Counts the running phones and installs, asks the user whether to end them, and then carries out
 * the ending. request() takes one count and builds the question, the consequence and the progress
 * text from it. On Quit it raises m_stopping, emits stoppingStarted() and calls stopEverything(),
 * which sends the stop and cancel requests and starts a poll timer. checkDone() then counts afresh
 * on each tick until nothing runs or the deadline passes, and emits readyToQuit().
 */
#include "QuitGuard.h"
#include "ObjectNames.h"
#include "QuitGuardTesting.h"

#include "apps/ApkInstaller.h"
#include "phones/EmulatorProcess.h"
#include "phones/PhoneStore.h"
#include "process/JobRunner.h"
#include "setup/SetupController.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QGridLayout>
#include <QMessageBox>
#include <QSpacerItem>
#include <QPushButton>
#include <QTimer>

namespace {
// Shared by all guards in the process and used up by the first question asked after it is set.
std::optional<QuitGuard::Answer> g_nextAnswer;
} // namespace

// A null argument counts as no work of its kind. Phones are counted one by one, while each of the
// three install sources adds at most one, so installs ranges from 0 to 3.
RunningWork runningWork(SetupController *setup, PhoneStore *store, ApkInstaller *installer) {
    RunningWork work;
    if (store) {
        for (EmulatorProcess *runner : store->allRunners()) {
            // Anything but Stopped counts, so a phone that is still shutting down keeps
            // checkDone() waiting.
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

// Each combination of phones and installs is one whole sentence, so that a translation
// may order and inflect it as its language needs.
QString describe(const RunningWork &work) {
    const int p = work.phones;
    const int i = work.installs;
    if (p <= 0 && i <= 0)
        return {};
    // Past the empty case above, i is at least 1 here, so the plural never has to read "0
    // installs".
    if (p <= 0)
        return i == 1 ? QCoreApplication::translate("QuitGuard", "An install is in progress.")
                      : QCoreApplication::translate("QuitGuard", "%1 installs are in progress.").arg(i);
    if (i <= 0)
        return p == 1 ? QCoreApplication::translate("QuitGuard", "1 phone is running.")
                      : QCoreApplication::translate("QuitGuard", "%1 phones are running.").arg(p);
    if (p == 1) {
        if (i == 1)
            return QCoreApplication::translate("QuitGuard", "1 phone is running and an install is in progress.");
        return QCoreApplication::translate("QuitGuard", "1 phone is running and %1 installs are in progress.").arg(i);
    }
    if (i == 1)
        return QCoreApplication::translate("QuitGuard", "%1 phones are running and an install is in progress.").arg(p);
    // Each arg() fills the lowest marker left, so the phones must come first: p = 2 and i = 3 give
    // "2 phones are running and 3 installs are in progress."
    return QCoreApplication::translate("QuitGuard", "%1 phones are running and %2 installs are in progress.")
        .arg(p)
        .arg(i);
}

QString QuitGuard::stoppingText(const RunningWork &work) {
    const int p = work.phones;
    const int i = work.installs;
    if (p <= 0 && i <= 0)
        return tr("Quitting…");
    if (p <= 0)
        return i == 1 ? tr("Cancelling the install before quitting…")
                      : tr("Cancelling %1 installs before quitting…").arg(i);
    if (i <= 0)
        return p == 1 ? tr("Stopping 1 phone before quitting…") : tr("Stopping %1 phones before quitting…").arg(p);
    if (p == 1)
        return i == 1 ? tr("Stopping 1 phone and cancelling the install before quitting…")
                      : tr("Stopping 1 phone and cancelling %1 installs before quitting…").arg(i);
    return i == 1 ? tr("Stopping %1 phones and cancelling the install before quitting…").arg(p)
                  : tr("Stopping %1 phones and cancelling %2 installs before quitting…").arg(p).arg(i);
}

QuitGuard::QuitGuard(SetupController *setup, PhoneStore *store, ApkInstaller *installer, QObject *parent)
    : QObject(parent), m_setup(setup), m_store(store), m_installer(installer) {}

void QuitGuardTesting::setNextAnswer(QuitGuard::Answer answer) {
    g_nextAnswer = answer;
}

// When nothing runs, this returns true without emitting a signal and leaves isStopping() false,
// which is how a caller can tell that no readyToQuit() will follow.
bool QuitGuard::request(QWidget *parent) {
    if (m_stopping)
        return false;
    const RunningWork work = runningWork(m_setup, m_store, m_installer);
    if (work.isEmpty())
        return true;
    const QString question = describe(work);
    // Recorded before ask(), so a question answered by a preset answer is listed too.
    m_questions.append(question);
    if (ask(parent, question, work) != Answer::Quit)
        return false;
    // Nothing sets this back, so a guard runs one ending and every later request() returns false.
    m_stopping = true;
    // Emitted before the stopping starts, because stopEverything() may already emit readyToQuit()
    // before it returns.
    Q_EMIT stoppingStarted(stoppingText(work));
    stopEverything();
    return true;
}

// Expects some work: with both counts at zero it would fall through to the plural install
// sentence, but request() returns before asking in that case.
QString QuitGuard::consequence(const RunningWork &work) {
    const bool onePhone = work.phones == 1;
    const bool oneInstall = work.installs == 1;
    if (work.phones > 0 && work.installs > 0) {
        if (onePhone)
            return oneInstall ? tr("Quitting stops the phone the way Stop does, so it keeps its quick-boot "
                                   "state, and cancels the install.")
                              : tr("Quitting stops the phone the way Stop does, so it keeps its quick-boot "
                                   "state, and cancels the installs.");
        return oneInstall ? tr("Quitting stops each phone the way Stop does, so each keeps its quick-boot "
                               "state, and cancels the install.")
                          : tr("Quitting stops each phone the way Stop does, so each keeps its quick-boot "
                               "state, and cancels the installs.");
    }
    if (work.phones > 0)
        return onePhone ? tr("Quitting stops the phone the way Stop does, so it keeps its quick-boot state.")
                        : tr("Quitting stops each phone the way Stop does, so each keeps its quick-boot "
                             "state.");
    return oneInstall ? tr("Quitting cancels the install.") : tr("Quitting cancels the installs.");
}

QuitGuard::Answer QuitGuard::ask(QWidget *parent, const QString &question, const RunningWork &work) {
    // A preset answer skips the message box entirely and is cleared, so the next question is shown
    // again.
    if (g_nextAnswer) {
        const Answer answer = *g_nextAnswer;
        g_nextAnswer.reset();
        return answer;
    }
    QMessageBox box(QMessageBox::Warning, tr("Quit Velmora?"), question, QMessageBox::NoButton, parent);
    box.setObjectName(ObjectNames::quitQuestion);
    box.setInformativeText(consequence(work));
    //: The button of the quit question that quits.
    QPushButton *quit = box.addButton(tr("Quit"), QMessageBox::DestructiveRole);
    //: The button of the quit question that keeps the app open.
    QPushButton *cancel = box.addButton(tr("Cancel"), QMessageBox::RejectRole);
    box.setDefaultButton(cancel);
    // Enter and Escape both lead to Cancel, so ending the work takes a deliberate choice of Quit.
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

// Sends the requests without waiting for them, so the event loop stays free to deliver the timer's
// ticks.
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
    // Checked at once rather than after the first 50 ms. If everything has already ended,
    // readyToQuit() is emitted inside request(), so its receiver must be connected before that
    // call.
    checkDone();
}

void QuitGuard::checkDone() {
    if (!m_poll)
        return;
    const bool quiet = runningWork(m_setup, m_store, m_installer).isEmpty();
    // With the default limit of 30000 ms, work still running at 29950 ms waits for another tick;
    // from 30000 ms on the ending goes ahead regardless.
    if (!quiet && QDateTime::currentMSecsSinceEpoch() < m_deadline)
        return;
    m_poll->stop();
    // Deleted later because this method may be running from the timer's own timeout signal.
    m_poll->deleteLater();
    // A null m_poll marks the wait as over, so the check at the top keeps readyToQuit() from being
    // emitted twice.
    m_poll = nullptr;
    Q_EMIT readyToQuit();
}
