#pragma once
// The main window's content: the "Velmora" header with the "Logs" button, the note on
// what the app is, and either the Setup / Phones / Apps tabs or, on a Mac without Apple
// silicon, the notice in their place. Showing it refreshes the setup checks; it opens on
// the Phones tab when setup is complete, else on Setup.
//
// In Qt's words: a plain QWidget that is the main window itself, not the content of a
// QMainWindow. makeMainWindow() builds it, VelmoraApp shows it as a top-level window and
// gives it its menu bar.
//
// The tab pages are made by the creator and handed in, so this frame depends on none of
// them; it takes ownership of the three widgets.

#include <QPointer>
#include <QWidget>

class IntelNotice;
class QPushButton;
class QTabWidget;
class RenderCoalescer;
class SetupController;

class ContentView : public QWidget {
    Q_OBJECT
public:
    ContentView(SetupController *setup, QWidget *setupTab, QWidget *phonesTab, QWidget *appsTab,
                QWidget *parent = nullptr);
    ~ContentView() override;

    // Turns to one of the three tab pages given at construction.
    void showTab(QWidget *page);
    QWidget *currentTab() const;

Q_SIGNALS:
    // "Logs" was pressed: the owner opens the Logs window or brings it forward.
    void logsRequested();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void render();
    QPointer<SetupController> m_setup;
    RenderCoalescer *m_coalescer = nullptr;
    QPushButton *m_logs = nullptr;
    IntelNotice *m_notice = nullptr;
    QTabWidget *m_tabs = nullptr;
    bool m_opened = false;  // the window has had its first showing
};
