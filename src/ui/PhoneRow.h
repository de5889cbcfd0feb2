#pragma once
// One line of the phone list: the phone's name, what it is based on and its problem, the
// runner's state with a spinner, "Start", "Stop", "Wipe data" and "Delete", and the failure
// box of a run that ended badly. The row owns nothing but its two open questions.

#include "PhoneQuestion.h"
#include "phones/EmulatorFailure.h"
#include "phones/StartOptions.h"
#include "sdk/SdkRecords.h"

#include <QPointer>
#include <QWidget>

class DetailsBox;
class ElidedLabel;
class EmulatorProcess;
class PhoneStore;
class QLabel;
class QTimer;
class QPushButton;
class RenderCoalescer;
class Spinner;

class PhoneRow : public QWidget {
    Q_OBJECT
public:
    PhoneRow(PhoneStore *store, AVDInfo phone, QWidget *parent = nullptr);
    ~PhoneRow() override;

    const AVDInfo &phone() const { return m_phone; }
    void setPhone(const AVDInfo &phone);
    // The tab's start options as they are now; used by the next "Start" or "Wipe and start".
    void setOptions(const StartOptions &options) { m_options = options; }
    void setQuestionAsker(QuestionAsker asker) { m_asker = std::move(asker); }
    // After how long in Booting the row suggests a cold boot (five minutes; tests shorten it).
    void setLongBootMs(qint64 ms) { m_longBootMs = ms; }

    bool confirmDelete() const { return m_confirmDelete; }
    bool confirmWipe() const { return m_confirmWipe; }

    // Reads the runner and the file system and updates the widgets.
    void render();

Q_SIGNALS:
    // The failure's remedy is a new phone or an image install, both in the New phone sheet.
    void newPhoneRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void attachRunner();
    void askDelete();
    void startChecked();
    void askWipe();
    void takeFailureStep();
    void renderFailureStep(bool offered);
    void renderStage();

    QPointer<PhoneStore> m_store;
    QPointer<EmulatorProcess> m_runner;
    AVDInfo m_phone;
    StartOptions m_options;
    QuestionAsker m_asker;
    bool m_confirmDelete = false;
    bool m_confirmWipe = false;
    RenderCoalescer *m_coalescer = nullptr;

    ElidedLabel *m_name = nullptr;    // "phoneName": elided, the whole name as tooltip
    QLabel *m_basedOn = nullptr;      // "basedOn"
    QLabel *m_problem = nullptr;      // "problem"
    Spinner *m_spinner = nullptr;     // "stateSpinner"
    QLabel *m_state = nullptr;        // "stateLabel"
    QPushButton *m_start = nullptr;   // "startButton"
    QPushButton *m_stop = nullptr;    // "stopButton"
    QPushButton *m_controls = nullptr;  // "controlsButton": the running phone's controls window
    QPushButton *m_wipe = nullptr;    // "wipeButton"
    QPushButton *m_delete = nullptr;  // "deleteButton"
    DetailsBox *m_failure = nullptr;  // "failureBox"
    QPushButton *m_failureStep = nullptr;  // "failureStepButton"
    EmulatorNextStep m_step = EmulatorNextStep::None;
    QString m_stepFor;  // the failure details m_step was worked out for
    QLabel *m_note = nullptr;         // "runNote"
    QLabel *m_stageTime = nullptr;    // "stageTime": "0:04", then "booted in 18 s"
    QLabel *m_bootHint = nullptr;     // "bootHint"
    qint64 m_longBootMs = 5 * 60 * 1000;
    QTimer *m_tick = nullptr;         // redraws the stage time while the phone starts
    QString m_shownFailure;
};
