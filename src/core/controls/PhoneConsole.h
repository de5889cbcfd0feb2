#pragma once
// Puts a running phone into a situation through adb: the emulator's console (`adb emu`,
// which authenticates for us) and the phone's shell (`adb shell`). Every setter checks
// its input before anything is sent, and answers with the value read back from the phone
// afterwards, never with the value it sent: a success holds the value in the setting's own
// words ("yes", "420", "en-US"), a failure the user's sentence and the tool's own words.

#include "Result.h"
#include "process/ProcessResult.h"

#include <QCoreApplication>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>
#include <utility>

// What the panel can set. Values are the words below; each is read back in the same words.
enum class PhoneSetting {
    BatteryLevel,   // "0".."100"
    Charger,        // "on" | "off"
    BatteryStatus,  // "unknown" | "charging" | "discharging" | "not-charging" | "full"
    NetworkSpeed,   // "full" | "lte" | "hsdpa" | "umts" | "edge" | "gprs" | "gsm" ...
    NetworkDelay,   // "none" | "lte" | "umts" | "edge" | "gprs" | "gsm" ...
    MobileData,     // "on" | "off"
    AirplaneMode,   // "on" | "off"
    Rotation,       // set: any value turns a quarter further; read: "0".."3" quarter turns
    NightMode,      // "yes" | "no"
    Locale,         // a language tag: "en-US", "ar-EG"
    FontScale,      // "0.85" .. "2.0"
    Density,        // "72".."1000", or "reset" (read back: the density in use)
    Animations,     // "on" | "off" (the three animation scales together)
    ShowTaps,       // "on" | "off"
};

class PhoneConsole {
    Q_DECLARE_TR_FUNCTIONS(PhoneConsole)

public:
    explicit PhoneConsole(QString serial) : m_serial(std::move(serial)) {}
    const QString &serial() const { return m_serial; }

    // Whether the input can be sent; a failure says why not, as a sentence.
    static Result<> checkCoordinates(double latitude, double longitude);
    static Result<> checkValue(PhoneSetting setting, const QString &value);
    static QStringList choices(PhoneSetting setting);  // the fixed words a setting takes, if any

    // "geo fix <longitude> <latitude>", then the phone's last location read back as
    // "<latitude>,<longitude>".
    QCoro::Task<Result<QString>> setLocation(double latitude, double longitude);
    // The fix alone, for route playback: no read-back per second.
    QCoro::Task<Result<>> sendFix(double latitude, double longitude);
    QCoro::Task<Result<QString>> location();

    QCoro::Task<Result<QString>> set(PhoneSetting setting, QString value);
    // One app's own language (Android 13 and later), read back as the tag list it reports.
    static Result<> checkPackage(const QString &package);
    QCoro::Task<Result<QString>> setAppLocale(QString package, QString tag);
    QCoro::Task<Result<QString>> appLocale(QString package);
    QCoro::Task<Result<QString>> read(PhoneSetting setting);

    // One console command: succeeds on its closing OK, fails on a KO line; the value is
    // what the console printed.
    QCoro::Task<Result<QString>> console(QStringList command);
    // One shell command on the phone. Every word must be safe for the phone's shell,
    // which splits the line adb sends it again: callers pass checked values only. The
    // value is what the command printed.
    QCoro::Task<Result<QString>> shell(QStringList command);

    // The words of a fixed command line ("avd snapshot list").
    static QStringList words(const char *text);

    // The latitude and longitude in a dumpsys location listing's last location.
    static std::optional<std::pair<double, double>> parseLocation(const QString &dumpsys);
    // "key: value" lines of dumpsys battery.
    static std::optional<QString> dumpsysField(const QString &dumpsys, const QString &key);

private:
    QCoro::Task<Result<QString>> send(PhoneSetting setting, QString value);
    // A command of the console (second true) or of the phone's shell.
    QCoro::Task<Result<QString>> sendWords(std::pair<QStringList, bool> command);
    QCoro::Task<Result<QString>> readAnimations();
    Result<QString> judge(const ProcessResult &result, bool console) const;

    QString m_serial;
};
