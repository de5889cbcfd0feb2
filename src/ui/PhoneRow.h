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
class QVBoxLayout;
class QPushButton;
class RenderCoalescer;
class Spinner;

// "Pixel 7 · Android 15 · Google Play" from the model's name and avdmanager's "Based on:"
// text; the parts it cannot read are left out.
QString phoneSubtitle(const QString &model, const QString &basedOn);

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

    bool confirmDelete() const { return m_confirmDelete; }
    bool confirmWipe() const { return m_confirmWipe; }

Q_SIGNALS:
    // The failure's remedy is a new phone or an image install, both in the New phone sheet.
    void newPhoneRequested();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void addMainLine(QVBoxLayout *outer);
    void addNotes(QVBoxLayout *outer);
    void connectButtons();
    friend class PhonesView;  // renders its rows when the list changes
    friend class ViewProbe;
    // After how long a first start (no good boot of this phone known this session) the row
    // suggests a cold boot: two minutes; tests shorten it. Later starts get the hint at
    // three times the last good boot.
    void setLongBootMs(qint64 ms) { m_longBootMs = ms; }
    // Reads the runner and the file system and updates the widgets.
    void render();
    void attachRunner();
    void askDelete();
    void startChecked();
    void askWipe();
    void takeFailureStep();
    void renderFailureStep(bool offered);
    void renderStage();
    void renderSubtitle();

    QPointer<PhoneStore> m_store;
    QPointer<EmulatorProcess> m_runner;
    AVDInfo m_phone;
    StartOptions m_options;
    QuestionAsker m_asker;
    bool m_confirmDelete = false;
    bool m_confirmWipe = false;
    RenderCoalescer *m_coalescer = nullptr;

    ElidedLabel *m_name = nullptr;    // "phoneName": elided, the whole name as tooltip
    ElidedLabel *m_basedOn = nullptr;  // "basedOn": "Pixel 7 · Android 15 · Google Play"
    QString m_model;                  // the model's name, read from the phone's config.ini
    QString m_modelFor;               // the phone folder m_model was read from
    qsizetype m_modelDevices = -1;    // the size of the model list it was named with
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
    QLabel *m_stageTime = nullptr;    // "stageTime": "0:04" since Start, then "booted in 18 s"; a stop's time
    QLabel *m_bootHint = nullptr;     // "bootHint"
    QLabel *m_stopStep = nullptr;     // "stopStep": what a stop is waiting for
    qint64 m_longBootMs = 2 * 60 * 1000;
    QTimer *m_tick = nullptr;         // redraws the stage time while the phone starts
    QString m_shownFailure;
};
