#pragma once
// The Logs window's content: a picker over the store's runners (in name order), the
// chosen phone's state, its live emulator output and its failure, and the store's error.
// It only reads; nothing here starts, stops or changes a phone.

#include "phones/EmulatorProcess.h"

#include <QPointer>
#include <QWidget>

class DetailsBox;
class EmulatorProcess;
class LogBox;
class PhoneStore;
class QComboBox;
class QLabel;
class RenderCoalescer;

// One runner's state line, log box and failure box.
class EmulatorLogBody : public QWidget {
    Q_OBJECT
public:
    explicit EmulatorLogBody(EmulatorProcess *runner, QWidget *parent = nullptr);
    // Shows another runner; its log is read anew and its failure box starts collapsed.
    void setRunner(EmulatorProcess *runner);
    EmulatorProcess *runner() const { return m_runner; }
    void render();

private:
    QPointer<EmulatorProcess> m_runner;
    QMetaObject::Connection m_connection;
    RenderCoalescer *m_coalescer = nullptr;
    QLabel *m_state = nullptr;        // objectName "runnerState"
    LogBox *m_log = nullptr;          // objectName "runnerLog"; its text is "logText"
    DetailsBox *m_failure = nullptr;  // objectName "runnerFailure"
};

class LogsView : public QWidget {
    Q_OBJECT
public:
    explicit LogsView(PhoneStore *store, QWidget *parent = nullptr);
    ~LogsView() override;

    void render();
    // The runner whose log is shown: the picked one, else the first in name order.
    EmulatorProcess *shownRunner() const;
    const QString &selected() const { return m_selected; }

private:
    QPointer<PhoneStore> m_store;
    RenderCoalescer *m_coalescer = nullptr;
    QString m_selected;                 // view state: the name picked, empty until a pick
    QLabel *m_empty = nullptr;          // objectName "noPhones"
    QWidget *m_pickerRow = nullptr;
    QComboBox *m_picker = nullptr;      // objectName "phonePicker"
    EmulatorLogBody *m_body = nullptr;  // objectName "emulatorLogBody"
    DetailsBox *m_storeError = nullptr; // objectName "storeError"
};

// The single Logs window: open() makes it the first time and brings the same one forward
// afterwards; closing it destroys it, so the next open() starts with a fresh picker.
class LogsWindowHost : public QObject {
    Q_OBJECT
public:
    explicit LogsWindowHost(PhoneStore *store, QObject *parent = nullptr);
    ~LogsWindowHost() override;
    QWidget *open();
    QWidget *window() const { return m_window; }

private:
    QPointer<PhoneStore> m_store;
    QPointer<QWidget> m_window;
};
