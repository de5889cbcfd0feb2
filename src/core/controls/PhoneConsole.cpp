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

// A command's success without the words it printed.
Result<> withoutValue(const Result<QString> &r) { return r ? Result<>::success() : Result<>::failure(r.error(), r.details()); }

} // namespace

QStringList PhoneConsole::words(const char *text) {
    return QString::fromLatin1(text).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

Result<> PhoneConsole::checkCoordinates(double latitude, double longitude) {
    if (!std::isfinite(latitude) || latitude < -90 || latitude > 90)
        return Result<>::failure(tr("The latitude must be a number from -90 to 90."));
    if (!std::isfinite(longitude) || longitude < -180 || longitude > 180)
        return Result<>::failure(tr("The longitude must be a number from -180 to 180."));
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
        //: %1 is the value given, %2 the list of values the setting takes
        return Result<>::failure(tr("“%1” is not one of the choices: %2.").arg(value, fixed.join(QStringLiteral(", "))));
    }
    static const QRegularExpression whole(QStringLiteral("^[0-9]{1,4}$"));
    static const QRegularExpression tag(QStringLiteral("^[A-Za-z]{2,3}(-[A-Za-z0-9]{2,8}){0,3}$"));
    switch (setting) {
    case PhoneSetting::BatteryLevel:
        if (whole.match(value).hasMatch() && value.toInt() <= 100)
            return Result<>::success();
        return Result<>::failure(tr("The charge level must be a whole number from 0 to 100."));
    case PhoneSetting::Locale:
        if (tag.match(value).hasMatch())
            return Result<>::success();
        return Result<>::failure(tr("The language must be a language tag such as en-US or ar-EG."));
    case PhoneSetting::FontScale: {
        static const QRegularExpression decimal(QStringLiteral("^[0-9](\\.[0-9]{1,3})?$"));
        if (decimal.match(value).hasMatch() && value.toDouble() >= 0.5 && value.toDouble() <= 3.0)
            return Result<>::success();
        return Result<>::failure(tr("The font scale must be a number from 0.5 to 3, such as 1.3."));
    }
    case PhoneSetting::Density:
        if (value == QLatin1String("reset") ||
            (whole.match(value).hasMatch() && value.toInt() >= 72 && value.toInt() <= 1000))
            return Result<>::success();
        return Result<>::failure(tr("The density must be a whole number from 72 to 1000."));
    default: return Result<>::success();  // rotation takes no value
    }
}

Result<QString> PhoneConsole::judge(const ProcessResult &result, bool console) const {
    static const QRegularExpression gone(QStringLiteral(R"(device '[^']*' not found|no devices/emulators found)"));
    if (!result.succeeded()) {
        if (gone.match(result.text).hasMatch())
            //: %1 is the phone's serial, such as emulator-5554
            return Result<QString>::failure(tr("The phone %1 is no longer running.").arg(m_serial), result.text);
        if (result.launchError)
            return Result<QString>::failure(*result.launchError);
        const QString said = firstLine(result.text);
        //: %1 is the first line of the phone's own answer
        return Result<QString>::failure(said.isEmpty() ? result.failureSummary() : tr("The phone refused the command: %1").arg(said),
                                        result.text);
    }
    if (console) {
        // adb ends with 0 whatever the console answered: only a closing OK is success.
        const QStringList lines = TextLines::split(result.text);
        for (const QString &line : lines)
            if (line.trimmed().startsWith(QLatin1String("KO")))
                //: %1 is the emulator console's own reason
                return Result<QString>::failure(
                    tr("The emulator refused the command: %1.").arg(line.trimmed().mid(2).remove(0, 1).trimmed()), result.text);
        bool closed = false;
        for (const QString &line : lines)
            closed = closed || line.trimmed() == QLatin1String("OK");
        if (!closed)
            return Result<QString>::failure(tr("The emulator's console did not confirm the command."), result.text);
    }
    return Result<QString>::success(result.text);
}

QCoro::Task<Result<QString>> PhoneConsole::console(QStringList command) {
    const QStringList arguments = words("emu") + command;
    const ProcessResult r = co_await AndroidTools::runADB(arguments, m_serial, kTimeout);
    co_return judge(r, true);
}

QCoro::Task<Result<QString>> PhoneConsole::shell(QStringList command) {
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

QCoro::Task<Result<>> PhoneConsole::sendFix(double latitude, double longitude) {
    if (const Result<> checked = checkCoordinates(latitude, longitude); !checked)
        co_return checked;
    const Result<QString> sent = co_await console(words("geo fix") << numberText(longitude) << numberText(latitude));
    co_return withoutValue(sent);
}

QCoro::Task<Result<QString>> PhoneConsole::setLocation(double latitude, double longitude) {
    const Result<> sent = co_await sendFix(latitude, longitude);
    if (!sent)
        co_return Result<QString>::failure(sent.error(), sent.details());
    co_return co_await location();
}

QCoro::Task<Result<QString>> PhoneConsole::location() {
    const Result<QString> r = co_await shell(words("dumpsys location"));
    if (!r)
        co_return r;
    const auto fix = parseLocation(*r);
    if (!fix)
        co_return Result<QString>::failure(tr("The phone did not report a location."), *r);
    co_return Result<QString>::success(numberText(fix->first) + QLatin1Char(',') + numberText(fix->second));
}

QCoro::Task<Result<QString>> PhoneConsole::set(PhoneSetting setting, QString value) {
    if (const Result<> checked = checkValue(setting, value); !checked)
        co_return Result<QString>::failure(checked.error());
    const Result<QString> sent = co_await send(setting, value);
    if (!sent)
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

QCoro::Task<Result<QString>> PhoneConsole::send(PhoneSetting setting, QString value) {
    if (setting == PhoneSetting::Animations) {
        const QString scaleValue = value == QLatin1String("on") ? QStringLiteral("1.0") : QStringLiteral("0.0");
        for (const QString &scale : kAnimationScales) {
            const QStringList put = words("settings put global") << scale << scaleValue;
            const Result<QString> r = co_await shell(put);
            if (!r)
                co_return r;
        }
        co_return Result<QString>::success({});
    }
    co_return co_await sendWords(setCommand(setting, value));
}

QCoro::Task<Result<QString>> PhoneConsole::sendWords(std::pair<QStringList, bool> command) {
    if (command.second)
        co_return co_await console(command.first);
    co_return co_await shell(command.first);
}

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

Result<QString> batteryValue(PhoneSetting setting, const QString &dumpsys) {
    const QString key = setting == PhoneSetting::BatteryLevel ? QStringLiteral("level")
                        : setting == PhoneSetting::Charger    ? QStringLiteral("AC powered")
                                                              : QStringLiteral("status");
    const auto field = PhoneConsole::dumpsysField(dumpsys, key);
    if (!field)
        return Result<QString>::failure(QCoreApplication::translate("PhoneConsole", "The phone did not report its battery."), dumpsys);
    if (setting == PhoneSetting::Charger)
        return Result<QString>::success(onOff(*field == QLatin1String("true")));
    if (setting == PhoneSetting::BatteryStatus) {
        const int n = field->toInt();
        return n >= 1 && n <= kStatuses.size() ? Result<QString>::success(kStatuses.at(n - 1))
                                               : Result<QString>::failure(QCoreApplication::translate("PhoneConsole", "The phone did not report its battery status."), dumpsys);
    }
    return Result<QString>::success(*field);
}

Result<QString> networkValue(PhoneSetting setting, const QString &status) {
    const bool speed = setting == PhoneSetting::NetworkSpeed;
    const auto field = PhoneConsole::dumpsysField(status, speed ? QStringLiteral("download speed") : QStringLiteral("minimum latency"));
    const auto number = field ? toNumber(field->section(QLatin1Char(' '), 0, 0)) : std::nullopt;
    if (!number)
        return Result<QString>::failure(QCoreApplication::translate("PhoneConsole", "The phone did not report its network."), status);
    if (speed) {
        for (const auto &[name, kbits] : kSpeedKbits)
            if (std::abs(kbits * 1000 - *number) < 1)
                return Result<QString>::success(name);
        //: %1 is a download speed in bits per second
        return Result<QString>::success(QCoreApplication::translate("PhoneConsole", "%1 bit/s").arg(*number));
    }
    for (const auto &[name, ms] : kDelayMs)
        if (std::abs(ms - *number) < 0.5)
            return Result<QString>::success(name);
    //: %1 is a latency in milliseconds
    return Result<QString>::success(QCoreApplication::translate("PhoneConsole", "%1 ms").arg(*number));
}

Result<QString> settingValue(PhoneSetting setting, const QString &text) {
    const QString v = firstLine(text);
    switch (setting) {
    case PhoneSetting::MobileData:
    case PhoneSetting::AirplaneMode:
    case PhoneSetting::ShowTaps:
        if (v != QLatin1String("0") && v != QLatin1String("1"))
            return Result<QString>::failure(QCoreApplication::translate("PhoneConsole", "The phone did not report its setting."), text);
        return Result<QString>::success(onOff(v == QLatin1String("1")));
    case PhoneSetting::Rotation:
        if (v.size() == 1 && v >= QLatin1String("0") && v <= QLatin1String("3"))
            return Result<QString>::success(v);
        return Result<QString>::failure(QCoreApplication::translate("PhoneConsole", "The phone did not report its rotation."), text);
    default:
        // An unset setting reads "null": the phone uses its default then.
        if (v == QLatin1String("null") || v.isEmpty())
            return Result<QString>::success(setting == PhoneSetting::FontScale ? QStringLiteral("1.0") : QString());
        return Result<QString>::success(v);
    }
}

Result<QString> densityValue(const QString &text) {
    const auto over = PhoneConsole::dumpsysField(text, QStringLiteral("Override density"));
    const auto physical = PhoneConsole::dumpsysField(text, QStringLiteral("Physical density"));
    if (!over && !physical)
        return Result<QString>::failure(QCoreApplication::translate("PhoneConsole", "The phone did not report its density."), text);
    return Result<QString>::success(over ? *over : *physical);
}

} // namespace

namespace {

// The command that reads a setting (not the animations, which take three), and whether it
// goes to the console.
std::pair<QStringList, bool> readCommand(PhoneSetting setting) {
    switch (setting) {
    case PhoneSetting::BatteryLevel:
    case PhoneSetting::Charger:
    case PhoneSetting::BatteryStatus: return {PhoneConsole::words("dumpsys battery"), false};
    case PhoneSetting::NetworkSpeed:
    case PhoneSetting::NetworkDelay: return {PhoneConsole::words("network status"), true};
    case PhoneSetting::NightMode: return {PhoneConsole::words("cmd uimode night"), false};
    case PhoneSetting::Density: return {PhoneConsole::words("wm density"), false};
    default:
        return {PhoneConsole::words("settings get") << QString::fromLatin1(settingKey(setting)).split(QLatin1Char(' ')), false};
    }
}

} // namespace

QCoro::Task<Result<QString>> PhoneConsole::read(PhoneSetting setting) {
    if (setting == PhoneSetting::Animations)
        co_return co_await readAnimations();
    const Result<QString> r = co_await sendWords(readCommand(setting));
    if (!r)
        co_return r;
    switch (setting) {
    case PhoneSetting::BatteryLevel:
    case PhoneSetting::Charger:
    case PhoneSetting::BatteryStatus: co_return batteryValue(setting, *r);
    case PhoneSetting::NetworkSpeed:
    case PhoneSetting::NetworkDelay: co_return networkValue(setting, *r);
    case PhoneSetting::Density: co_return densityValue(*r);
    case PhoneSetting::NightMode: {
        const auto field = dumpsysField(*r, QStringLiteral("Night mode"));
        co_return field ? Result<QString>::success(*field) : Result<QString>::failure(tr("The phone did not report its dark mode."), *r);
    }
    default: co_return settingValue(setting, *r);
    }
}

QCoro::Task<Result<QString>> PhoneConsole::readAnimations() {
    bool allOff = true, allOn = true;
    for (const QString &scale : kAnimationScales) {
        const QStringList get = words("settings get global") << scale;
        const Result<QString> r = co_await shell(get);
        if (!r)
            co_return r;
        const auto v = toNumber(firstLine(*r));
        const double x = v ? *v : 1.0;  // "null": the default scale of 1
        allOff = allOff && x == 0.0;
        allOn = allOn && x != 0.0;
    }
    co_return Result<QString>::success(allOff ? QStringLiteral("off") : allOn ? QStringLiteral("on") : QStringLiteral("mixed"));
}

Result<> PhoneConsole::checkPackage(const QString &package) {
    static const QRegularExpression name(QStringLiteral(R"(^[A-Za-z][A-Za-z0-9_]*(\.[A-Za-z][A-Za-z0-9_]*)+$)"));
    if (name.match(package).hasMatch())
        return Result<>::success();
    return Result<>::failure(tr("The app must be given by its package name, such as com.example.app."));
}

QCoro::Task<Result<QString>> PhoneConsole::setAppLocale(QString package, QString tag) {
    if (const Result<> checked = checkPackage(package); !checked)
        co_return Result<QString>::failure(checked.error());
    if (const Result<> checked = checkValue(PhoneSetting::Locale, tag); !checked)
        co_return Result<QString>::failure(checked.error());
    const QStringList command = words("cmd locale set-app-locales") << package << words("--user current --locales") << tag;
    const Result<QString> sent = co_await shell(command);
    if (!sent)
        co_return sent;
    co_return co_await appLocale(package);
}

QCoro::Task<Result<QString>> PhoneConsole::appLocale(QString package) {
    if (const Result<> checked = checkPackage(package); !checked)
        co_return Result<QString>::failure(checked.error());
    const QStringList command = words("cmd locale get-app-locales") << package << words("--user current");
    const Result<QString> r = co_await shell(command);
    if (!r)
        co_return r;
    // "Locales for com.example.app for user 0 are [ar-EG]"
    static const QRegularExpression list(QStringLiteral(R"(are \[([^\]]*)\])"));
    const QRegularExpressionMatch m = list.match(*r);
    if (!m.hasMatch())
        co_return Result<QString>::failure(tr("The phone did not report its app language."), *r);
    co_return Result<QString>::success(m.captured(1));
}
