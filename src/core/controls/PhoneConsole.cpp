#include "PhoneConsole.h"

#include "sdk/AndroidTools.h"
#include "text/TextLines.h"

#include <QRegularExpression>

#include <cmath>

namespace {

constexpr double kTimeout = 30.0;

const QStringList kOnOff = {QStringLiteral("on"), QStringLiteral("off")};
const QStringList kAnimationScales = {QStringLiteral("window_animation_scale"),
                                      QStringLiteral("transition_animation_scale"),
                                      QStringLiteral("animator_duration_scale")};
// dumpsys battery's status numbers, from 1 (unknown) on.
const QStringList kStatuses = {QStringLiteral("unknown"), QStringLiteral("charging"), QStringLiteral("discharging"),
                               QStringLiteral("not-charging"), QStringLiteral("full")};
const QStringList kSpeeds = {QStringLiteral("full"), QStringLiteral("lte"),  QStringLiteral("evdo"),
                             QStringLiteral("hsdpa"), QStringLiteral("umts"), QStringLiteral("edge"),
                             QStringLiteral("gprs"), QStringLiteral("hscsd"), QStringLiteral("gsm")};
const QStringList kDelays = {QStringLiteral("none"), QStringLiteral("lte"),  QStringLiteral("evdo"),
                             QStringLiteral("hsdpa"), QStringLiteral("umts"), QStringLiteral("edge"),
                             QStringLiteral("gprs"), QStringLiteral("hscsd"), QStringLiteral("gsm")};
// Download speed (kbit/s) and minimum latency (ms) of each preset, as the console's
// "network status" reports them; several delay presets share a latency, the first wins.
const QList<std::pair<QString, double>> kSpeedKbits = {
    {QStringLiteral("full"), 0},       {QStringLiteral("lte"), 173000}, {QStringLiteral("evdo"), 280000},
    {QStringLiteral("hsdpa"), 13980},  {QStringLiteral("umts"), 384},   {QStringLiteral("edge"), 473.6},
    {QStringLiteral("gprs"), 57.6},    {QStringLiteral("hscsd"), 57.6}, {QStringLiteral("gsm"), 14.4}};
const QList<std::pair<QString, int>> kDelayMs = {{QStringLiteral("none"), 0}, {QStringLiteral("umts"), 35},
                                                 {QStringLiteral("edge"), 80}, {QStringLiteral("gsm"), 150}};

QString firstLine(const QString &text) {
    for (const QString &line : TextLines::split(text))
        if (!line.trimmed().isEmpty())
            return line.trimmed();
    return {};
}

QString numberText(double value) { return QString::number(value, 'f', 6); }

std::optional<double> toNumber(const QString &text) {
    bool ok = false;
    const double value = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

QString onOff(bool on) { return on ? QStringLiteral("on") : QStringLiteral("off"); }

} // namespace

QStringList PhoneConsole::words(const char *text) {
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

Result<> PhoneConsole::checkCoordinates(double latitude, double longitude) {
    if (!std::isfinite(latitude) || latitude < -90 || latitude > 90)
        return Result<>::failure(QStringLiteral("The latitude must be a number from -90 to 90."));
    if (!std::isfinite(longitude) || longitude < -180 || longitude > 180)
        return Result<>::failure(QStringLiteral("The longitude must be a number from -180 to 180."));
    return Result<>::success();
}

QStringList PhoneConsole::choices(PhoneSetting setting) {
    switch (setting) {
    case PhoneSetting::Charger:
    case PhoneSetting::MobileData:
    case PhoneSetting::AirplaneMode:
    case PhoneSetting::Animations:
    case PhoneSetting::ShowTaps: return kOnOff;
    case PhoneSetting::BatteryStatus: return kStatuses;
    case PhoneSetting::NetworkSpeed: return kSpeeds;
    case PhoneSetting::NetworkDelay: return kDelays;
    case PhoneSetting::NightMode: return {QStringLiteral("yes"), QStringLiteral("no")};
    default: return {};
    }
}

Result<> PhoneConsole::checkValue(PhoneSetting setting, const QString &value) {
    const QStringList fixed = choices(setting);
    if (!fixed.isEmpty()) {
        if (fixed.contains(value))
            return Result<>::success();
        return Result<>::failure(QStringLiteral("“%1” is not one of the choices: %2.").arg(value, fixed.join(QStringLiteral(", "))));
    }
    static const QRegularExpression whole(QStringLiteral("^[0-9]{1,4}$"));
    static const QRegularExpression tag(QStringLiteral("^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8}){0,3}$"));
    switch (setting) {
    case PhoneSetting::BatteryLevel:
        if (whole.match(value).hasMatch() && value.toInt() <= 100)
            return Result<>::success();
        return Result<>::failure(QStringLiteral("The charge level must be a whole number from 0 to 100."));
    case PhoneSetting::Locale:
        if (tag.match(value).hasMatch())
            return Result<>::success();
        return Result<>::failure(QStringLiteral("The language must be a language tag such as en-US or ar-EG."));
    case PhoneSetting::FontScale: {
        static const QRegularExpression decimal(QStringLiteral("^[0-9](\\.[0-9]{1,3})?$"));
        if (decimal.match(value).hasMatch() && value.toDouble() >= 0.5 && value.toDouble() <= 3.0)
            return Result<>::success();
        return Result<>::failure(QStringLiteral("The font scale must be a number from 0.5 to 3, such as 1.3."));
    }
    case PhoneSetting::Density:
        if (value == QLatin1String("reset") ||
            (whole.match(value).hasMatch() && value.toInt() >= 72 && value.toInt() <= 1000))
            return Result<>::success();
        return Result<>::failure(QStringLiteral("The density must be a whole number from 72 to 1000."));
    default: return Result<>::success();  // rotation takes no value
    }
}

ControlAnswer PhoneConsole::judge(const ProcessResult &result, bool console) const {
    static const QRegularExpression gone(QStringLiteral(R"(device '[^']*' not found|no devices/emulators found)"));
    if (!result.succeeded()) {
        if (gone.match(result.text).hasMatch())
            return ControlAnswer::failure(QStringLiteral("The phone %1 is no longer running.").arg(m_serial),
                                          result.text);
        if (result.launchError)
            return ControlAnswer::failure(*result.launchError);
        const QString said = firstLine(result.text);
        return ControlAnswer::failure(said.isEmpty() ? result.failureSummary()
                                                     : QStringLiteral("The phone refused the command: %1").arg(said),
                                      result.text);
    }
    if (console) {
        // adb ends with 0 whatever the console answered: only a closing OK is success.
        const QStringList lines = TextLines::split(result.text);
        for (const QString &line : lines)
            if (line.trimmed().startsWith(QLatin1String("KO")))
                return ControlAnswer::failure(
                    QStringLiteral("The emulator refused the command: %1.").arg(line.trimmed().mid(2).remove(0, 1).trimmed()),
                    result.text);
        bool closed = false;
        for (const QString &line : lines)
            closed = closed || line.trimmed() == QLatin1String("OK");
        if (!closed)
            return ControlAnswer::failure(QStringLiteral("The emulator's console did not confirm the command."),
                                          result.text);
    }
    return ControlAnswer::success(result.text);
}

QCoro::Task<ControlAnswer> PhoneConsole::console(QStringList command) {
    const QStringList arguments = words("emu") + command;
    const ProcessResult r = co_await AndroidTools::runADB(arguments, m_serial, kTimeout);
    co_return judge(r, true);
}

QCoro::Task<ControlAnswer> PhoneConsole::shell(QStringList command) {
    const QStringList arguments = words("shell") + command;
    const ProcessResult r = co_await AndroidTools::runADB(arguments, m_serial, kTimeout);
    co_return judge(r, false);
}

std::optional<std::pair<double, double>> PhoneConsole::parseLocation(const QString &dumpsys) {
    // "last location=Location[gps 48.858370,2.294481 hAcc=5.0 ...]"; the last one listed.
    static const QRegularExpression fix(QStringLiteral(R"(Location\[\w+ (-?[0-9.]+),(-?[0-9.]+))"));
    std::optional<std::pair<double, double>> found;
    for (auto it = fix.globalMatch(dumpsys); it.hasNext();) {
        const auto m = it.next();
        const auto lat = toNumber(m.captured(1)), lon = toNumber(m.captured(2));
        if (lat && lon)
            found = std::make_pair(*lat, *lon);
    }
    return found;
}

std::optional<QString> PhoneConsole::dumpsysField(const QString &dumpsys, const QString &key) {
    for (const QString &line : TextLines::split(dumpsys)) {
        const QString t = line.trimmed();
        if (t.startsWith(key + QLatin1Char(':')))
            return t.mid(key.size() + 1).trimmed();
    }
    return std::nullopt;
}

QCoro::Task<ControlAnswer> PhoneConsole::sendFix(double latitude, double longitude) {
    if (const Result<> checked = checkCoordinates(latitude, longitude); !checked)
        co_return ControlAnswer::failure(checked.error());
    co_return co_await console(words("geo fix") << numberText(longitude) << numberText(latitude));
}

QCoro::Task<ControlAnswer> PhoneConsole::setLocation(double latitude, double longitude) {
    const ControlAnswer sent = co_await sendFix(latitude, longitude);
    if (!sent.ok)
        co_return sent;
    co_return co_await location();
}

QCoro::Task<ControlAnswer> PhoneConsole::location() {
    const ControlAnswer r = co_await shell((words("dumpsys location")));
    if (!r.ok)
        co_return r;
    const auto fix = parseLocation(r.value);
    if (!fix)
        co_return ControlAnswer::failure(QStringLiteral("The phone did not report a location."), r.value);
    co_return ControlAnswer::success(numberText(fix->first) + QLatin1Char(',') + numberText(fix->second));
}

QCoro::Task<ControlAnswer> PhoneConsole::set(PhoneSetting setting, QString value) {
    if (const Result<> checked = checkValue(setting, value); !checked)
        co_return ControlAnswer::failure(checked.error());
    const ControlAnswer sent = co_await send(setting, value);
    if (!sent.ok)
        co_return sent;
    co_return co_await read(setting);
}

namespace {

// The command that sets a setting (not the animations, which take three), and whether it
// goes to the console.
std::pair<QStringList, bool> setCommand(PhoneSetting setting, const QString &value) {
    const bool on = value == QLatin1String("on");
    const QString enable = on ? QStringLiteral("enable") : QStringLiteral("disable");
    switch (setting) {
    case PhoneSetting::BatteryLevel: return {PhoneConsole::words("power capacity") << value, true};
    case PhoneSetting::Charger: return {PhoneConsole::words("power ac") << value, true};
    case PhoneSetting::BatteryStatus: return {PhoneConsole::words("power status") << value, true};
    case PhoneSetting::NetworkSpeed: return {PhoneConsole::words("network speed") << value, true};
    case PhoneSetting::NetworkDelay: return {PhoneConsole::words("network delay") << value, true};
    case PhoneSetting::Rotation: return {PhoneConsole::words("rotate"), true};
    case PhoneSetting::MobileData: return {PhoneConsole::words("svc data") << enable, false};
    case PhoneSetting::AirplaneMode: return {PhoneConsole::words("cmd connectivity airplane-mode") << enable, false};
    case PhoneSetting::NightMode: return {PhoneConsole::words("cmd uimode night") << value, false};
    case PhoneSetting::Locale: return {PhoneConsole::words("settings put system system_locales") << value, false};
    case PhoneSetting::FontScale: return {PhoneConsole::words("settings put system font_scale") << value, false};
    case PhoneSetting::Density: return {PhoneConsole::words("wm density") << value, false};
    case PhoneSetting::ShowTaps:
        return {PhoneConsole::words(on ? "settings put system show_touches 1" : "settings put system show_touches 0"), false};
    case PhoneSetting::Animations: break;
    }
    return {{}, false};
}

} // namespace

QCoro::Task<ControlAnswer> PhoneConsole::send(PhoneSetting setting, QString value) {
    if (setting == PhoneSetting::Animations) {
        const QString scaleValue = value == QLatin1String("on") ? QStringLiteral("1.0") : QStringLiteral("0.0");
        for (const QString &scale : kAnimationScales) {
            const QStringList put = words("settings put global") << scale << scaleValue;
            const ControlAnswer r = co_await shell(put);
            if (!r.ok)
                co_return r;
        }
        co_return ControlAnswer::success({});
    }
    const std::pair<QStringList, bool> command = setCommand(setting, value);
    if (command.second)
        co_return co_await console(command.first);
    co_return co_await shell(command.first);
}

namespace {

ControlAnswer unreadable(const QString &what, const QString &text) {
    return ControlAnswer::failure(QStringLiteral("The phone did not report its %1.").arg(what), text);
}

} // namespace

namespace {

// The setting read with "settings get <namespace> <key>".
const char *settingKey(PhoneSetting setting) {
    switch (setting) {
    case PhoneSetting::MobileData: return "global mobile_data";
    case PhoneSetting::AirplaneMode: return "global airplane_mode_on";
    case PhoneSetting::ShowTaps: return "system show_touches";
    case PhoneSetting::Rotation: return "system user_rotation";
    case PhoneSetting::Locale: return "system system_locales";
    case PhoneSetting::FontScale: return "system font_scale";
    default: return nullptr;
    }
}

ControlAnswer batteryValue(PhoneSetting setting, const QString &dumpsys) {
    const QString key = setting == PhoneSetting::BatteryLevel ? QStringLiteral("level")
                        : setting == PhoneSetting::Charger    ? QStringLiteral("AC powered")
                                                              : QStringLiteral("status");
    const auto field = PhoneConsole::dumpsysField(dumpsys, key);
    if (!field)
        return unreadable(QStringLiteral("battery"), dumpsys);
    if (setting == PhoneSetting::Charger)
        return ControlAnswer::success(onOff(*field == QLatin1String("true")));
    if (setting == PhoneSetting::BatteryStatus) {
        const int n = field->toInt();
        return n >= 1 && n <= kStatuses.size() ? ControlAnswer::success(kStatuses.at(n - 1))
                                               : unreadable(QStringLiteral("battery status"), dumpsys);
    }
    return ControlAnswer::success(*field);
}

ControlAnswer networkValue(PhoneSetting setting, const QString &status) {
    const bool speed = setting == PhoneSetting::NetworkSpeed;
    const auto field = PhoneConsole::dumpsysField(status, speed ? QStringLiteral("download speed") : QStringLiteral("minimum latency"));
    const auto number = field ? toNumber(field->section(QLatin1Char(' '), 0, 0)) : std::nullopt;
    if (!number)
        return unreadable(QStringLiteral("network"), status);
    if (speed) {
        for (const auto &[name, kbits] : kSpeedKbits)
            if (std::abs(kbits * 1000 - *number) < 1)
                return ControlAnswer::success(name);
        return ControlAnswer::success(QStringLiteral("%1 bit/s").arg(*number));
    }
    for (const auto &[name, ms] : kDelayMs)
        if (std::abs(ms - *number) < 0.5)
            return ControlAnswer::success(name);
    return ControlAnswer::success(QStringLiteral("%1 ms").arg(*number));
}

ControlAnswer settingValue(PhoneSetting setting, const QString &text) {
    const QString v = firstLine(text);
    switch (setting) {
    case PhoneSetting::MobileData:
    case PhoneSetting::AirplaneMode:
    case PhoneSetting::ShowTaps:
        if (v != QLatin1String("0") && v != QLatin1String("1"))
            return unreadable(QStringLiteral("setting"), text);
        return ControlAnswer::success(onOff(v == QLatin1String("1")));
    case PhoneSetting::Rotation:
        if (v.size() == 1 && v >= QLatin1String("0") && v <= QLatin1String("3"))
            return ControlAnswer::success(v);
        return unreadable(QStringLiteral("rotation"), text);
    default:
        // An unset setting reads "null": the phone uses its default then.
        if (v == QLatin1String("null") || v.isEmpty())
            return ControlAnswer::success(setting == PhoneSetting::FontScale ? QStringLiteral("1.0") : QString());
        return ControlAnswer::success(v);
    }
}

ControlAnswer densityValue(const QString &text) {
    const auto over = PhoneConsole::dumpsysField(text, QStringLiteral("Override density"));
    const auto physical = PhoneConsole::dumpsysField(text, QStringLiteral("Physical density"));
    if (!over && !physical)
        return unreadable(QStringLiteral("density"), text);
    return ControlAnswer::success(over ? *over : *physical);
}

} // namespace

QCoro::Task<ControlAnswer> PhoneConsole::read(PhoneSetting setting) {
    if (setting == PhoneSetting::Animations)
        co_return co_await readAnimations();
    ControlAnswer r;
    const bool battery = setting == PhoneSetting::BatteryLevel || setting == PhoneSetting::Charger ||
                         setting == PhoneSetting::BatteryStatus;
    const bool network = setting == PhoneSetting::NetworkSpeed || setting == PhoneSetting::NetworkDelay;
    if (battery)
        r = co_await shell(words("dumpsys battery"));
    else if (network)
        r = co_await console(words("network status"));
    else if (setting == PhoneSetting::NightMode)
        r = co_await shell(words("cmd uimode night"));
    else if (setting == PhoneSetting::Density)
        r = co_await shell(words("wm density"));
    else
        r = co_await shell(words("settings get") << QString::fromLatin1(settingKey(setting)).split(QLatin1Char(' ')));
    if (!r.ok)
        co_return r;
    if (battery)
        co_return batteryValue(setting, r.value);
    if (network)
        co_return networkValue(setting, r.value);
    if (setting == PhoneSetting::Density)
        co_return densityValue(r.value);
    if (setting == PhoneSetting::NightMode) {
        const auto field = dumpsysField(r.value, QStringLiteral("Night mode"));
        co_return field ? ControlAnswer::success(*field) : unreadable(QStringLiteral("dark mode"), r.value);
    }
    co_return settingValue(setting, r.value);
}

QCoro::Task<ControlAnswer> PhoneConsole::readAnimations() {
    bool allOff = true, allOn = true;
    for (const QString &scale : kAnimationScales) {
        const QStringList get = words("settings get global") << scale;
        const ControlAnswer r = co_await shell(get);
        if (!r.ok)
            co_return r;
        const auto v = toNumber(firstLine(r.value));
        const double x = v ? *v : 1.0;  // "null": the default scale of 1
        allOff = allOff && x == 0.0;
        allOn = allOn && x != 0.0;
    }
    co_return ControlAnswer::success(allOff ? QStringLiteral("off") : allOn ? QStringLiteral("on") : QStringLiteral("mixed"));
}

Result<> PhoneConsole::checkPackage(const QString &package) {
    static const QRegularExpression name(QStringLiteral(R"(^[A-Za-z][A-Za-z0-9_]*(\.[A-Za-z][A-Za-z0-9_]*)+$)"));
    if (name.match(package).hasMatch())
        return Result<>::success();
    return Result<>::failure(QStringLiteral("The app must be given by its package name, such as com.example.app."));
}

QCoro::Task<ControlAnswer> PhoneConsole::setAppLocale(QString package, QString tag) {
    if (const Result<> checked = checkPackage(package); !checked)
        co_return ControlAnswer::failure(checked.error());
    if (const Result<> checked = checkValue(PhoneSetting::Locale, tag); !checked)
        co_return ControlAnswer::failure(checked.error());
    const QStringList command = words("cmd locale set-app-locales") << package << words("--user current --locales") << tag;
    const ControlAnswer sent = co_await shell(command);
    if (!sent.ok)
        co_return sent;
    co_return co_await appLocale(package);
}

QCoro::Task<ControlAnswer> PhoneConsole::appLocale(QString package) {
    if (const Result<> checked = checkPackage(package); !checked)
        co_return ControlAnswer::failure(checked.error());
    const QStringList command = words("cmd locale get-app-locales") << package << words("--user current");
    const ControlAnswer r = co_await shell(command);
    if (!r.ok)
        co_return r;
    // "Locales for com.example.app for user 0 are [ar-EG]"
    static const QRegularExpression list(QStringLiteral(R"(are \[([^\]]*)\])"));
    const QRegularExpressionMatch m = list.match(r.value);
    if (!m.hasMatch())
        co_return unreadable(QStringLiteral("app language"), r.value);
    co_return ControlAnswer::success(m.captured(1));
}
