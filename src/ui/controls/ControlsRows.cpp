// The setting rows of the controls window: an editor per setting and, beside it, the
// value the phone reports, read again after every change.

#include "ControlsPanel.h"

#include "SnapshotsPage.h"

#include "widgets/Style.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The words the editors offer, with what the user reads.
QList<std::pair<QString, QString>> choiceTexts(PhoneSetting s) {
    switch (s) {
    case PhoneSetting::BatteryStatus:
        return {{"charging", "Charging"}, {"discharging", "Discharging"}, {"not-charging", "Not charging"},
                {"full", "Full"}, {"unknown", "Unknown"}};
    case PhoneSetting::NetworkSpeed:
        return {{"full", "Full speed"}, {"lte", "LTE"}, {"hsdpa", "HSDPA"}, {"umts", "UMTS (3G)"},
                {"edge", "EDGE"}, {"gprs", "GPRS"}, {"gsm", "GSM"}};
    case PhoneSetting::NetworkDelay:
        return {{"none", "No delay"}, {"umts", "UMTS (35–200 ms)"}, {"edge", "EDGE (80–400 ms)"}, {"gsm", "GSM (150–550 ms)"}};
    case PhoneSetting::Locale:
        return {{"en-US", "English (US)"}, {"ar-EG", "Arabic (Egypt), right to left"}, {"he-IL", "Hebrew, right to left"},
                {"de-DE", "German"}, {"ja-JP", "Japanese"}, {"pt-BR", "Portuguese (Brazil)"}};
    case PhoneSetting::FontScale:
        return {{"0.85", "Small (0.85)"}, {"1.0", "Default (1.0)"}, {"1.15", "Large (1.15)"}, {"1.3", "Larger (1.3)"},
                {"2.0", "Largest (2.0)"}};
    case PhoneSetting::Density:
        return {{"reset", "The phone's own"}, {"320", "320 dpi"}, {"420", "420 dpi"}, {"560", "560 dpi"}};
    default: return {};
    }
}

bool isSwitch(PhoneSetting s) {
    return s == PhoneSetting::Charger || s == PhoneSetting::MobileData || s == PhoneSetting::AirplaneMode ||
           s == PhoneSetting::Animations || s == PhoneSetting::ShowTaps || s == PhoneSetting::NightMode;
}

QString key(PhoneSetting s) {
    static const char *names[] = {"BatteryLevel", "Charger",      "BatteryStatus", "NetworkSpeed", "NetworkDelay",
                                  "MobileData",   "AirplaneMode", "Rotation",      "NightMode",    "Locale",
                                  "FontScale",    "Density",      "Animations",    "ShowTaps"};
    return QString::fromLatin1(names[int(s)]);
}

// The read-back value in the user's words.
QString shown(PhoneSetting s, const QString &value) {
    if (s == PhoneSetting::Rotation)
        return QStringLiteral("%1°").arg(value.toInt() * 90);
    if (s == PhoneSetting::BatteryLevel)
        return value + QStringLiteral(" %");
    if (s == PhoneSetting::Animations)
        return value == QLatin1String("off") ? QStringLiteral("off") : value == QLatin1String("on") ? QStringLiteral("on")
                                                                                                    : QStringLiteral("some off");
    for (const auto &[word, text] : choiceTexts(s))
        if (word == value)
            return text;
    return value.isEmpty() ? QStringLiteral("not set") : value;
}

} // namespace

QWidget *ControlsPanel::batteryPage() {
    auto *page = new QWidget(this);
    auto *form = new QFormLayout(page);
    addRow(form, PhoneSetting::BatteryLevel, QStringLiteral("Charge level:"));
    addRow(form, PhoneSetting::Charger, QStringLiteral("Charger:"));
    addRow(form, PhoneSetting::BatteryStatus, QStringLiteral("Battery status:"));
    addRow(form, PhoneSetting::NetworkSpeed, QStringLiteral("Network speed:"));
    addRow(form, PhoneSetting::NetworkDelay, QStringLiteral("Latency:"));
    addRow(form, PhoneSetting::MobileData, QStringLiteral("Mobile data:"));
    addRow(form, PhoneSetting::AirplaneMode, QStringLiteral("Airplane mode:"));
    return page;
}

QWidget *ControlsPanel::devicePage() {
    auto *page = new QWidget(this);
    auto *form = new QFormLayout(page);
    addRow(form, PhoneSetting::Rotation, QStringLiteral("Rotation:"));
    addRow(form, PhoneSetting::NightMode, QStringLiteral("Dark mode:"));
    addRow(form, PhoneSetting::Locale, QStringLiteral("Language:"));
    form->addRow(QStringLiteral("App language:"), appLanguageRow());
    addRow(form, PhoneSetting::FontScale, QStringLiteral("Font size:"));
    addRow(form, PhoneSetting::Density, QStringLiteral("Display density:"));
    addRow(form, PhoneSetting::Animations, QStringLiteral("Animations:"));
    addRow(form, PhoneSetting::ShowTaps, QStringLiteral("Show taps:"));
    return page;
}

QWidget *ControlsPanel::appLanguageRow() {
    auto *row = new QWidget(this);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    m_appPackage = new QLineEdit(row);
    m_appPackage->setObjectName(QStringLiteral("appPackage"));
    m_appPackage->setPlaceholderText(QStringLiteral("com.example.app"));
    m_appLocale = new QComboBox(row);
    m_appLocale->setObjectName(QStringLiteral("editAppLocale"));
    for (const auto &[word, text] : choiceTexts(PhoneSetting::Locale))
        m_appLocale->addItem(word, word);
    m_appLocale->setEditable(true);
    m_appLocale->setInsertPolicy(QComboBox::NoInsert);
    auto *set = new QPushButton(QStringLiteral("Set"), row);
    set->setObjectName(QStringLiteral("setAppLocale"));
    m_appLocaleShown = new QLabel(row);
    m_appLocaleShown->setObjectName(QStringLiteral("phoneAppLocale"));
    Style::makeSecondary(m_appLocaleShown);
    line->addWidget(m_appPackage, 1);
    line->addWidget(m_appLocale);
    line->addWidget(set);
    line->addWidget(m_appLocaleShown, 1);
    connect(set, &QPushButton::clicked, this, [this] { applyAppLocale(m_appPackage->text().trimmed(), m_appLocale->currentText().trimmed()); });
    return row;
}

QCoro::Task<> ControlsPanel::applyAppLocale(QString package, QString tag) {
    QPointer<ControlsPanel> self(this);
    ++m_pending;
    PhoneConsole console(m_serial);
    const ControlAnswer r = co_await console.setAppLocale(package, tag);
    if (!self)
        co_return;
    --m_pending;
    if (!r.ok) {
        setStatus(r.error, true);
        co_return;
    }
    setStatus({}, false);
    m_appLocaleShown->setText(QStringLiteral("Phone: %1").arg(r.value.isEmpty() ? QStringLiteral("the system's") : r.value));
}

QWidget *ControlsPanel::makeEditor(PhoneSetting setting) {
    const QString name = QStringLiteral("edit") + key(setting);
    QWidget *editor = nullptr;
    if (isSwitch(setting)) {
        const QString text = setting == PhoneSetting::NightMode    ? QStringLiteral("Dark")
                             : setting == PhoneSetting::Animations ? QStringLiteral("On")
                             : setting == PhoneSetting::Charger    ? QStringLiteral("Connected")
                                                                   : QStringLiteral("On");
        auto *box = new QCheckBox(text, this);
        connect(box, &QCheckBox::clicked, this, [this, setting] { apply(setting); });
        editor = box;
    } else if (setting == PhoneSetting::BatteryLevel) {
        auto *spin = new QSpinBox(this);
        spin->setRange(0, 100);
        spin->setSuffix(QStringLiteral(" %"));
        spin->setKeyboardTracking(false);
        connect(spin, &QSpinBox::valueChanged, this, [this, setting] { apply(setting); });
        editor = spin;
    } else if (setting == PhoneSetting::Rotation) {
        auto *button = new QPushButton(QStringLiteral("Rotate"), this);
        connect(button, &QPushButton::clicked, this, [this, setting] { apply(setting); });
        editor = button;
    } else {
        auto *combo = new QComboBox(this);
        for (const auto &[word, text] : choiceTexts(setting))
            combo->addItem(text, word);
        // A language tag or scale of one's own may be typed in.
        if (setting == PhoneSetting::Locale || setting == PhoneSetting::FontScale || setting == PhoneSetting::Density) {
            combo->setEditable(true);
            combo->setInsertPolicy(QComboBox::NoInsert);
        }
        connect(combo, &QComboBox::activated, this, [this, setting] { apply(setting); });
        editor = combo;
    }
    editor->setObjectName(name);
    return editor;
}

void ControlsPanel::addRow(QFormLayout *form, PhoneSetting setting, const QString &label) {
    Row row{setting, makeEditor(setting), new QLabel(this)};
    row.phone->setObjectName(QStringLiteral("phone") + key(setting));
    Style::makeSecondary(row.phone);
    auto *line = new QHBoxLayout;
    line->addWidget(row.editor);
    line->addWidget(row.phone, 1);
    form->addRow(label, line);
    m_rows.insert(int(setting), row);
}

QString ControlsPanel::editorValue(const Row &row) const {
    if (auto *box = qobject_cast<QCheckBox *>(row.editor)) {
        if (row.setting == PhoneSetting::NightMode)
            return box->isChecked() ? QStringLiteral("yes") : QStringLiteral("no");
        return box->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
    }
    if (auto *spin = qobject_cast<QSpinBox *>(row.editor))
        return QString::number(spin->value());
    if (auto *combo = qobject_cast<QComboBox *>(row.editor)) {
        // A typed text that is one of the items' texts means that item's word.
        const int index = combo->findText(combo->currentText());
        if (index >= 0)
            return combo->itemData(index).toString();
        return combo->currentText().trimmed();
    }
    return {};
}

void ControlsPanel::showValue(Row &row, const ControlAnswer &answer) {
    row.editor->setEnabled(true);
    if (!answer.ok) {
        row.phone->setText(QStringLiteral("Phone: unknown"));
        setStatus(answer.error, true);
        return;
    }
    row.phone->setText(QStringLiteral("Phone: ") + shown(row.setting, answer.value));
    const QSignalBlocker quiet(row.editor);
    if (auto *box = qobject_cast<QCheckBox *>(row.editor))
        box->setChecked(answer.value == QLatin1String("on") || answer.value == QLatin1String("yes"));
    else if (auto *spin = qobject_cast<QSpinBox *>(row.editor))
        spin->setValue(answer.value.toInt());
    else if (auto *combo = qobject_cast<QComboBox *>(row.editor)) {
        const int index = combo->findData(answer.value);
        if (index >= 0)
            combo->setCurrentIndex(index);
        else if (combo->isEditable())
            combo->setEditText(answer.value);
    }
}

void ControlsPanel::apply(PhoneSetting setting) {
    const Row &row = m_rows[int(setting)];
    const QString value = editorValue(row);
    // Refused here, nothing goes to the phone; the editor goes back to the phone's value.
    if (const Result<> checked = PhoneConsole::checkValue(setting, value); !checked) {
        setStatus(checked.error(), true);
        readTask(setting);
        return;
    }
    applyTask(setting, value);
}

QCoro::Task<> ControlsPanel::applyTask(PhoneSetting setting, QString value) {
    QPointer<ControlsPanel> self(this);
    ++m_pending;
    m_rows[int(setting)].editor->setEnabled(false);
    PhoneConsole console(m_serial);
    const ControlAnswer r = co_await console.set(setting, value);
    if (!self)
        co_return;
    --m_pending;
    if (r.ok)
        setStatus({}, false);
    showValue(m_rows[int(setting)], r);
}

QCoro::Task<> ControlsPanel::readTask(PhoneSetting setting) {
    QPointer<ControlsPanel> self(this);
    ++m_pending;
    PhoneConsole console(m_serial);
    const ControlAnswer r = co_await console.read(setting);
    if (!self)
        co_return;
    --m_pending;
    showValue(m_rows[int(setting)], r);
}

void ControlsPanel::refresh() { refreshTask(); }

QCoro::Task<> ControlsPanel::refreshTask() {
    QPointer<ControlsPanel> self(this);
    const QList<int> settings = m_rows.keys();
    ++m_pending;
    for (int s : settings) {
        co_await readTask(PhoneSetting(s));
        if (!self)
            co_return;
    }
    PhoneConsole console(m_serial);
    const ControlAnswer at = co_await console.location();
    if (!self)
        co_return;
    if (at.ok) {
        m_phoneLocation->setText(QStringLiteral("Phone reports %1").arg(QString(at.value).replace(QLatin1Char(','), QStringLiteral(", "))));
        // Empty fields start from where the phone is.
        if (m_latitude->text().isEmpty() && m_longitude->text().isEmpty()) {
            m_latitude->setText(at.value.section(QLatin1Char(','), 0, 0));
            m_longitude->setText(at.value.section(QLatin1Char(','), 1, 1));
        }
    }
    co_await m_snapshots->reload();
    if (!self)
        co_return;
    --m_pending;
}
