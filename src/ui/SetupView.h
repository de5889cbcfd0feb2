#pragma once
// The Setup tab: the requirements card, the SDK licence card, the emulator card, the
// controller's last message, the setup job's log and the SDK folder in use. A thin view
// over SetupController: it keeps no state, and each button starts one controller action
// without waiting for it.

#include <QList>
#include <QPointer>
#include <QUrl>
#include <QWidget>

#include <functional>

class JobLogView;
class QLabel;
class QPlainTextEdit;
class QPushButton;
class RenderCoalescer;
class RoundedPanel;
class SetupController;
class Spinner;
class StatusIcon;
struct SetupRowNames;

class SetupView : public QWidget {
    Q_OBJECT
public:
    // Opens a web page in the default browser; a test puts its own in its place (ViewProbe).
    using UrlOpener = std::function<void(const QUrl &)>;

    explicit SetupView(SetupController *setup, QWidget *parent = nullptr);
    ~SetupView() override;

    static QUrl homebrewUrl();

Q_SIGNALS:
    // "Go to Phones", shown once setup is complete.
    void phonesRequested();

protected:
    void showEvent(QShowEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void renderRequirements(const SetupController &s, bool busy);
    bool renderLicenseCard(const SetupController &s, bool busy);
    void renderEmulatorStep(const SetupController &s, bool busy, bool licenseCard);
    friend class ViewProbe;
    // Reads the controller and updates the widgets; change notifications schedule it.
    void render();

    struct Row {
        StatusIcon *icon = nullptr;
        QLabel *title = nullptr;
        QLabel *detail = nullptr;
        QPushButton *button = nullptr;
    };
    Row addRow(QWidget *card, const SetupRowNames &names, const QString &title, const QString &buttonText);
    void buildRequirementsCard(QWidget *column);
    void buildLicenseCard(QWidget *column);
    void buildLicenseBlock();
    void buildEmulatorCard(QWidget *column);
    void buildDoneRow(QWidget *column);
    void bringAcceptIntoView();
    QList<bool> readySteps() const;
    void renderJobDone();
    void makeJobLogWhenNeeded();
    void openHomebrewPage();

    QPointer<SetupController> m_setup;
    QPointer<QWidget> m_watchedWindow;
    RenderCoalescer *m_coalescer = nullptr;
    UrlOpener m_openUrl;

    Row m_brew, m_java, m_tools, m_emulator;
    RoundedPanel *m_licenseCard = nullptr;
    QWidget *m_licenseBlock = nullptr;      // the text and its two buttons, made on first need
    QPlainTextEdit *m_licenseText = nullptr;
    QPushButton *m_accept = nullptr;
    QPushButton *m_hide = nullptr;
    QWidget *m_fetchRow = nullptr;
    QPushButton *m_showLicense = nullptr;
    Spinner *m_licenseSpinner = nullptr;
    QLabel *m_toolsLicenseNote = nullptr;  // made when the tools in use accept the licences themselves
    QLabel *m_emulatorHeadline = nullptr;
    QLabel *m_message = nullptr;
    QWidget *m_doneRow = nullptr;    // ObjectNames::setupDone: setup is complete, "Go to Phones"
    QLabel *m_jobDone = nullptr;     // ObjectNames::jobDone: what the install that just ended installed
    bool m_jobRunning = false;
    QList<bool> m_readyBeforeJob;
    QLabel *m_writerNote = nullptr;  // ObjectNames::sdkWriterNote: another job writes the SDK folder
    JobLogView *m_jobLog = nullptr;         // made when the setup job first has lines
    QMetaObject::Connection m_jobLogWatch;
    QLabel *m_sdkFolder = nullptr;
};
