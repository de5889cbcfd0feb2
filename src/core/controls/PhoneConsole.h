#pragma once
// Puts a running phone into a situation through adb: the emulator's console (`adb emu`,
// which authenticates for us) and the phone's shell (`adb shell`). Every setter checks
// its input before anything is sent, and answers with the value read back from the phone
// afterwards, never with the value it sent.

#include "Result.h"
#include "process/ProcessResult.h"

#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

// One answer: the phone's value as read back, or a sentence for the user.
struct ControlAnswer {
    bool ok = false;
    QString value;    // the read-back value, in the setting's own words ("yes", "420", "en-US")
    QString error;    // a whole sentence when !ok
    QString details;  // the tool's own words behind the sentence

    static ControlAnswer success(QString value) { return {true, std::move(value), {}, {}}; }
    static ControlAnswer failure(QString error, QString details = {}) {
        return {false, {}, std::move(error), std::move(details)};
    }
    bool operator==(const ControlAnswer &) const = default;
};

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
public:
    explicit PhoneConsole(QString serial) : m_serial(std::move(serial)) {}
    const QString &serial() const { return m_serial; }

    // Whether the input can be sent; a failure says why not, as a sentence.
    static Result<> checkCoordinates(double latitude, double longitude);
    static Result<> checkValue(PhoneSetting setting, const QString &value);
    static QStringList choices(PhoneSetting setting);  // the fixed words a setting takes, if any

    // "geo fix <longitude> <latitude>", then the phone's last location read back as
    // "<latitude>,<longitude>".
    QCoro::Task<ControlAnswer> setLocation(double latitude, double longitude);
    // The fix alone, for route playback: no read-back per second.
    QCoro::Task<ControlAnswer> sendFix(double latitude, double longitude);
    QCoro::Task<ControlAnswer> location();

    QCoro::Task<ControlAnswer> set(PhoneSetting setting, QString value);
    // One app's own language (Android 13 and later), read back as the tag list it reports.
    static Result<> checkPackage(const QString &package);
    QCoro::Task<ControlAnswer> setAppLocale(QString package, QString tag);
    QCoro::Task<ControlAnswer> appLocale(QString package);
    QCoro::Task<ControlAnswer> read(PhoneSetting setting);

    // One console command: succeeds on its closing OK, fails on a KO line.
    QCoro::Task<ControlAnswer> console(QStringList command);
    // One shell command on the phone. Every word must be safe for the phone's shell,
    // which splits the line adb sends it again: callers pass checked values only.
    QCoro::Task<ControlAnswer> shell(QStringList command);

    // The words of a fixed command line ("avd snapshot list").
    static QStringList words(const char *text);

    // The latitude and longitude in a dumpsys location listing's last location.
    static std::optional<std::pair<double, double>> parseLocation(const QString &dumpsys);
    // "key: value" lines of dumpsys battery.
    static std::optional<QString> dumpsysField(const QString &dumpsys, const QString &key);

private:
    QCoro::Task<ControlAnswer> send(PhoneSetting setting, QString value);
    QCoro::Task<ControlAnswer> readAnimations();
    ControlAnswer judge(const ProcessResult &result, bool console) const;

    QString m_serial;
};
