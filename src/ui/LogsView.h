#pragma once
// The Logs window's content: a picker over the store's runners (in name order) that always
// names the phone shown, that phone's state, its live emulator output and its failure,
// the phone's own log (logcat) on a tab beside it, and the store's error.
// It only reads; nothing here starts, stops or changes a phone.

#include <QPointer>
#include <QStringList>
#include <QWidget>

class DetailsBox;
class EmulatorLogBody;
class EmulatorProcess;
class PhoneLogView;
class PhoneStore;
class QComboBox;
class QTabWidget;
class QLabel;
class RenderCoalescer;

class LogsView : public QWidget {
    Q_OBJECT
public:
    explicit LogsView(PhoneStore *store, QWidget *parent = nullptr);
    ~LogsView() override;

    // The runner whose log is shown: the picked one, else the first in name order.
    EmulatorProcess *shownRunner() const;
    // The name of the phone shown: the one picked, or the first one shown while nothing was
    // picked; it changes when the user picks another or that phone is deleted.
    const QString &selected() const { return m_selected; }
    PhoneLogView *phoneLogView() const { return m_phoneLog; }

private:
    friend class ViewProbe;

    void render();

    QPointer<PhoneStore> m_store;
    RenderCoalescer *m_coalescer = nullptr;
    QStringList m_names;                // the picker's entries
    QString m_selected;                 // view state: the phone shown, empty while there is none
    QLabel *m_empty = nullptr;          // ObjectNames::noPhones
    QWidget *m_pickerRow = nullptr;
    QComboBox *m_picker = nullptr;      // ObjectNames::phonePicker
    QTabWidget *m_tabs = nullptr;       // ObjectNames::logsTabs: the emulator's output, the phone's log
    EmulatorLogBody *m_body = nullptr;  // ObjectNames::emulatorLogBody
    PhoneLogView *m_phoneLog = nullptr; // ObjectNames::phoneLogView
    DetailsBox *m_storeError = nullptr; // ObjectNames::storeError
};
