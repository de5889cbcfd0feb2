#pragma once
// The "Controls" window of one running phone: location and route playback, battery and
// network, rotation and device settings, snapshots and screen recording, each setting
// showing the value the phone reports after it was set. One window per phone.

#include "PhoneQuestion.h"
#include "controls/PhoneConsole.h"

#include <QHash>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class RecordingPage;
class RoutePlayer;
class SnapshotsPage;

class ControlsPanel : public QWidget {
    Q_OBJECT
public:
    ControlsPanel(QString serial, QString phoneName, QString avdPath, QWidget *parent = nullptr);
    ~ControlsPanel() override;

    // Opens (or brings forward) the window of the phone with this serial.
    static ControlsPanel *showFor(const QString &serial, const QString &phoneName, const QString &avdPath);

    using FileChooser = std::function<std::optional<QString>()>;
    void setRouteChooser(FileChooser chooser) { m_routeChooser = std::move(chooser); }
    void setQuestionAsker(QuestionAsker asker);
    void setRecordingFolderChooser(FileChooser chooser);

    // Reads every setting back from the phone.
    void refresh();
    // Opens a route file, as the "Open Route…" button does with the chosen file.
    void openRoute(const QString &path);
    RoutePlayer *routePlayer() const { return m_route; }
    // True while no setting waits for the phone.
    bool isIdle() const { return m_pending == 0; }

    // The object names of a setting's editor and of the value the phone reports beside it.
    static QString editorName(PhoneSetting setting);
    static QString valueName(PhoneSetting setting);

private:
    struct Row {
        PhoneSetting setting;
        QWidget *editor = nullptr;
        QLabel *phone = nullptr;
    };

    QWidget *locationPage();
    QWidget *routeBox();
    QWidget *batteryPage();
    QWidget *devicePage();
    QWidget *appLanguageRow();
    QCoro::Task<> applyAppLocale(QString package, QString tag);
    void addRow(class QFormLayout *form, PhoneSetting setting, const QString &label);
    QWidget *makeEditor(PhoneSetting setting);
    QString editorValue(const Row &row) const;
    void showValue(Row &row, const Result<QString> &answer);
    void apply(PhoneSetting setting);
    QCoro::Task<> applyTask(PhoneSetting setting, QString value);
    QCoro::Task<> readTask(PhoneSetting setting);
    QCoro::Task<> refreshTask();
    QCoro::Task<> setLocationTask(double latitude, double longitude);
    void sendLocation();
    static QCoro::Task<bool> sendFix(QString serial, QPointer<ControlsPanel> panel, double latitude, double longitude);
    void renderRoute();
    void showPhoneLocation(const QString &latitudeLongitude);
    void setStatus(const QString &sentence, bool failure);

    QString m_serial;
    PhoneConsole m_console;
    QHash<int, Row> m_rows;
    int m_pending = 0;
    QLineEdit *m_latitude = nullptr;   // ObjectNames::latitudeField
    QLineEdit *m_longitude = nullptr;  // ObjectNames::longitudeField
    QComboBox *m_places = nullptr;     // ObjectNames::placesPicker
    QLabel *m_phoneLocation = nullptr; // ObjectNames::phoneLocation
    RoutePlayer *m_route = nullptr;
    QLabel *m_routeName = nullptr;     // ObjectNames::routeName
    QComboBox *m_speed = nullptr;      // ObjectNames::routeSpeed
    QCheckBox *m_loop = nullptr;       // ObjectNames::routeLoop
    QPushButton *m_play = nullptr;     // ObjectNames::routePlay
    QPushButton *m_stopRoute = nullptr;// ObjectNames::routeStop
    QLabel *m_routePosition = nullptr; // ObjectNames::routePosition
    QLabel *m_status = nullptr;        // ObjectNames::statusLine
    QLineEdit *m_appPackage = nullptr; // ObjectNames::appPackage
    QComboBox *m_appLocale = nullptr;  // ObjectNames::editAppLocale
    QLabel *m_appLocaleShown = nullptr;  // ObjectNames::phoneAppLocale
    SnapshotsPage *m_snapshots = nullptr;
    RecordingPage *m_recording = nullptr;
    FileChooser m_routeChooser;
};
