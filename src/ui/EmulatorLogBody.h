#pragma once
// One runner's state line, its live emulator output and its failure box, as the Logs
// window shows the phone picked there.

#include "phones/EmulatorProcess.h"

#include <QPointer>
#include <QWidget>

#include <optional>
#include <utility>

class DetailsBox;
class LogBox;
class QLabel;
class RenderCoalescer;

class EmulatorLogBody : public QWidget {
    Q_OBJECT
public:
    explicit EmulatorLogBody(EmulatorProcess *runner, QWidget *parent = nullptr);
    // Shows another runner; its log is read anew and its failure box starts collapsed.
    void setRunner(EmulatorProcess *runner);
    EmulatorProcess *runner() const { return m_runner; }

private:
    friend class ViewProbe;

    void render();
    void renderLog();

    QPointer<EmulatorProcess> m_runner;
    QMetaObject::Connection m_connection;
    RenderCoalescer *m_coalescer = nullptr;
    RenderCoalescer *m_logCoalescer = nullptr;
    std::optional<std::pair<EmulatorProcess::State, quint64>> m_shownState;
    QLabel *m_state = nullptr;        // ObjectNames::runnerState
    LogBox *m_log = nullptr;          // ObjectNames::runnerLog; its text is ObjectNames::logText
    DetailsBox *m_failure = nullptr;  // ObjectNames::runnerFailure
};
