// The setting rows of the controls window: an editor per setting and, beside it, the
// value the phone reports, read again after every change.

#include "ControlsPanel.h"

#include "ObjectNames.h"
#include "SnapshotsPage.h"

#include "widgets/Style.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The words the editors offer, with what the user reads. The network standards' names
// are the same in every language.
QList<std::pair<QString, QString>> choiceTexts(PhoneSetting s) {
    // Each pair holds first the word exchanged with the phone, then the text the user reads. The
    // word goes into the combo box as item data, is sent by apply() and is compared with the
    // read-back value in shown(), so it must match the phone's spelling exactly and must not be
    // translated. Settings without a list get an empty one.
    switch (s) {
    case PhoneSetting::BatteryStatus:
        return {{QStringLiteral("charging"), QCoreApplication::translate("ControlsPanel", "Charging")},
                {QStringLiteral("discharging"), QCoreApplication::translate("ControlsPanel", "Discharging")},
                {QStringLiteral("not-charging"), QCoreApplication::translate("ControlsPanel", "Not charging")},
                {QStringLiteral("full"), QCoreApplication::translate("ControlsPanel", "Full", "battery status")},
                {QStringLiteral("unknown"), QCoreApplication::translate("ControlsPanel", "Unknown", "battery status")}};
    case PhoneSetting::NetworkSpeed:
        return {{QStringLiteral("full"), QCoreApplication::translate("ControlsPanel", "Full speed")},
                {QStringLiteral("lte"), QStringLiteral("LTE")}, {QStringLiteral("hsdpa"), QStringLiteral("HSDPA")},
                {QStringLiteral("umts"), QCoreApplication::translate("ControlsPanel", "UMTS (3G)")},
                {QStringLiteral("edge"), QStringLiteral("EDGE")}, {QStringLiteral("gprs"), QStringLiteral("GPRS")},
                {QStringLiteral("gsm"), QStringLiteral("GSM")}};
    case PhoneSetting::NetworkDelay:
        return {{QStringLiteral("none"), QCoreApplication::translate("ControlsPanel", "No delay")},
                {QStringLiteral("umts"), QCoreApplication::translate("ControlsPanel", "UMTS (35–200 ms)")},
                {QStringLiteral("edge"), QCoreApplication::translate("ControlsPanel", "EDGE (80–400 ms)")},
                {QStringLiteral("gsm"), QCoreApplication::translate("ControlsPanel", "GSM (150–550 ms)")}};
    case PhoneSetting::Locale:
        return {{QStringLiteral("en-US"), QCoreApplication::translate("ControlsPanel", "English (US)")},
                {QStringLiteral("ar-EG"), QCoreApplication::translate("ControlsPanel", "Arabic (Egypt), right to left")},
                {QStringLiteral("he-IL"), QCoreApplication::translate("ControlsPanel", "Hebrew, right to left")},
                {QStringLiteral("de-DE"), QCoreApplication::translate("ControlsPanel", "German")},
                {QStringLiteral("ja-JP"), QCoreApplication::translate("ControlsPanel", "Japanese")},
                {QStringLiteral("pt-BR"), QCoreApplication::translate("ControlsPanel", "Portuguese (Brazil)")}};
    case PhoneSetting::FontScale:
        return {{QStringLiteral("0.85"), QCoreApplication::translate("ControlsPanel", "Small (0.85)")},
                {QStringLiteral("1.0"), QCoreApplication::translate("ControlsPanel", "Default (1.0)")},
                {QStringLiteral("1.15"), QCoreApplication::translate("ControlsPanel", "Large (1.15)")},
                {QStringLiteral("1.3"), QCoreApplication::translate("ControlsPanel", "Larger (1.3)")},
                {QStringLiteral("2.0"), QCoreApplication::translate("ControlsPanel", "Largest (2.0)")}};
    case PhoneSetting::Density:
        return {{QStringLiteral("reset"), QCoreApplication::translate("ControlsPanel", "The phone's own")},
                {QStringLiteral("320"), QCoreApplication::translate("ControlsPanel", "320 dpi")},
                {QStringLiteral("420"), QCoreApplication::translate("ControlsPanel", "420 dpi")},
                {QStringLiteral("560"), QCoreApplication::translate("ControlsPanel", "560 dpi")}};
    default: return {};
    }
}

// These settings get a check box. makeEditor() asks this first, so an on/off setting left out here
// would end up as a combo box without items.
bool isSwitch(PhoneSetting s) {
    return s == PhoneSetting::Charger || s == PhoneSetting::MobileData || s == PhoneSetting::AirplaneMode ||
           s == PhoneSetting::Animations || s == PhoneSetting::ShowTaps || s == PhoneSetting::NightMode;
}

// The enumerator's integer value is the index into the table, so the names must stand in the order
// of PhoneSetting, and a new enumerator needs its name at the same position. The result becomes
// part of the widgets' object names.
QString key(PhoneSetting s) {
    static const char *names[] = {"BatteryLevel", "Charger",      "BatteryStatus", "NetworkSpeed", "NetworkDelay",
                                  "MobileData",   "AirplaneMode", "Rotation",      "NightMode",    "Locale",
                                  "FontScale",    "Density",      "Animations",    "ShowTaps"};
    return QString::fromLatin1(names[int(s)]);
}

// The read-back value in the user's words.
QString shown(PhoneSetting s, const QString &value) {
    // The phone reports quarter turns: "1" is shown as 90° and "3" as 270°. Text that is no number
    // counts as 0.
    if (s == PhoneSetting::Rotation)
        //: %1 is the phone's rotation in degrees
        return QCoreApplication::translate("ControlsPanel", "%1°").arg(value.toInt() * 90);
    if (s == PhoneSetting::BatteryLevel)
        //: %1 is the phone's charge level in percent
        return QCoreApplication::translate("ControlsPanel", "%1 %").arg(value);
    // Animations have a third state besides on and off: every other answer reads as "some off".
    if (s == PhoneSetting::Animations)
        return value == QLatin1String("off") ? QCoreApplication::translate("ControlsPanel", "off", "animations")
               : value == QLatin1String("on") ? QCoreApplication::translate("ControlsPanel", "on", "animations")
                                              : QCoreApplication::translate("ControlsPanel", "some off", "animations");
    // The comparison is by text, not by number: a font scale of "1.0" is shown as "Default (1.0)",
    // while "1" would match no word and be shown as it is.
    for (const auto &[word, text] : choiceTexts(s))
        if (word == value)
            return text;
    //: A setting the phone has no value for
    return value.isEmpty() ? QCoreApplication::translate("ControlsPanel", "not set") : value;
}

} // namespace

// The order of the calls is just the order on screen. Each addRow() also registers its row in
// m_rows, so the page must be built before refresh() or apply() can reach these settings.
QWidget *ControlsPanel::batteryPage() {
    auto *page = new QWidget(this);
    auto *form = new QFormLayout(page);
    addRow(form, PhoneSetting::BatteryLevel, tr("Charge level:"));
    addRow(form, PhoneSetting::Charger, tr("Charger:"));
    addRow(form, PhoneSetting::BatteryStatus, tr("Battery status:"));
    addRow(form, PhoneSetting::NetworkSpeed, tr("Network speed:"));
    addRow(form, PhoneSetting::NetworkDelay, tr("Latency:"));
    addRow(form, PhoneSetting::MobileData, tr("Mobile data:"));
    addRow(form, PhoneSetting::AirplaneMode, tr("Airplane mode:"));
    return page;
}

QWidget *ControlsPanel::devicePage() {
    auto *page = new QWidget(this);
    auto *form = new QFormLayout(page);
    addRow(form, PhoneSetting::Rotation, tr("Rotation:"));
    addRow(form, PhoneSetting::NightMode, tr("Dark mode:"));
    addRow(form, PhoneSetting::Locale, tr("Language:"));
    // This row is no PhoneSetting and gets no entry in m_rows, so refreshTask() does not read it
    // back.
    form->addRow(tr("App language:"), appLanguageRow());
    addRow(form, PhoneSetting::FontScale, tr("Font size:"));
    addRow(form, PhoneSetting::Density, tr("Display density:"));
    addRow(form, PhoneSetting::Animations, tr("Animations:"));
    addRow(form, PhoneSetting::ShowTaps, tr("Show taps:"));
    return page;
}

QWidget *ControlsPanel::appLanguageRow() {
    auto *row = new QWidget(this);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    m_appPackage = new QLineEdit(row);
    m_appPackage->setObjectName(ObjectNames::appPackage);
    m_appPackage->setPlaceholderText(QStringLiteral("com.example.app"));  // a package name, the same in every language
    m_appLocale = new QComboBox(row);
    m_appLocale->setObjectName(ObjectNames::editAppLocale);
    // The tag is the visible text as well as the data, because the Set button sends currentText().
    // A translated name here would be sent in place of the tag.
    for (const auto &[word, text] : choiceTexts(PhoneSetting::Locale))
        m_appLocale->addItem(word, word);
    // A tag outside the list can be typed; NoInsert keeps it from being added to the items.
    m_appLocale->setEditable(true);
    m_appLocale->setInsertPolicy(QComboBox::NoInsert);
    auto *set = new QPushButton(tr("Set", "app language"), row);
    set->setObjectName(ObjectNames::setAppLocale);
    m_appLocaleShown = new QLabel(row);
    m_appLocaleShown->setObjectName(ObjectNames::phoneAppLocale);
    Style::makeSecondary(m_appLocaleShown);
    line->addWidget(m_appPackage, 1);
    line->addWidget(m_appLocale);
    line->addWidget(set);
    line->addWidget(m_appLocaleShown, 1);
    // Both texts are taken at the moment of the click, so later typing does not change a request
    // under way. The returned task may be dropped: a QCoro coroutine starts at once and runs on
    // without it.
    connect(set, &QPushButton::clicked, this, [this] { applyAppLocale(m_appPackage->text().trimmed(), m_appLocale->currentText().trimmed()); });
    return row;
}

// The parameters are taken by value because the coroutine outlives the call that started it;
// references could dangle after the first co_await.
QCoro::Task<> ControlsPanel::applyAppLocale(QString package, QString tag) {
    // The window can be deleted while the phone is answering. After each co_await, self must be
    // tested before any member is touched.
    QPointer<ControlsPanel> self(this);
    ++m_pending;
    // A console of its own lives in the coroutine's frame and so stays valid during the call even
    // if the window and its m_console are gone.
    PhoneConsole console(m_serial);
    const Result<QString> r = co_await console.setAppLocale(package, tag);
    if (!self)
        co_return;
    // Balances the increment above on success and failure alike, so that isIdle() can become true
    // again. It has to follow the test of self, since the counter belongs to the window.
    --m_pending;
    // After a failure the label keeps the value shown before; just the status line tells of the
    // error.
    if (!r) {
        setStatus(r.error(), true);
        co_return;
    }
    setStatus({}, false);
    //: The app has no language of its own and follows the phone's
    m_appLocaleShown->setText(r->isEmpty() ? tr("Phone: the system's") : tr("Phone: %1").arg(*r));
}

QString ControlsPanel::editorName(PhoneSetting setting) {
    return QLatin1String(ObjectNames::controlsEditorPrefix) + key(setting);
}

QString ControlsPanel::valueName(PhoneSetting setting) {
    return QLatin1String(ObjectNames::controlsValuePrefix) + key(setting);
}

// Picks the widget by the kind of setting and connects its signal to apply(). editorValue() and
// showValue() recognise the same widget classes by cast, so a new kind of editor needs a branch in
// both.
QWidget *ControlsPanel::makeEditor(PhoneSetting setting) {
    QWidget *editor = nullptr;
    if (isSwitch(setting)) {
        const QString text = setting == PhoneSetting::NightMode    ? tr("Dark", "dark mode switch")
                             : setting == PhoneSetting::Animations ? tr("On", "animations switch")
                             : setting == PhoneSetting::Charger    ? tr("Connected", "charger switch")
                                                                   : tr("On", "setting switch");
        auto *box = new QCheckBox(text, this);
        // clicked comes from the user's action and not from setChecked(), so showing the phone's
        // value does not send it back.
        connect(box, &QCheckBox::clicked, this, [this, setting] { apply(setting); });
        editor = box;
    } else if (setting == PhoneSetting::BatteryLevel) {
        auto *spin = new QSpinBox(this);
        spin->setRange(0, 100);
        //: The charge level's unit, after the number
        spin->setSuffix(tr(" %"));
        // Without this, typing 85 would send 8 first and then 85. Now the value is sent once, on
        // Enter or when the field loses the focus.
        spin->setKeyboardTracking(false);
        // valueChanged also fires on setValue() from code, which is why showValue() blocks the
        // editor's signals.
        connect(spin, &QSpinBox::valueChanged, this, [this, setting] { apply(setting); });
        editor = spin;
    } else if (setting == PhoneSetting::Rotation) {
        // The button holds no value: editorValue() returns an empty string for it, and the label
        // beside it shows the rotation reported afterwards.
        auto *button = new QPushButton(tr("Rotate"), this);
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
        // activated, unlike currentIndexChanged, is not emitted when showValue() sets the index.
        connect(combo, &QComboBox::activated, this, [this, setting] { apply(setting); });
        editor = combo;
    }
    editor->setObjectName(editorName(setting));
    return editor;
}

// Builds one row and files it under the setting's number. A setting may have one row only: a
// second insert would replace the first entry, and the earlier widgets would no longer be updated.
// The Row holds plain pointers; the widgets belong to their Qt parents.
void ControlsPanel::addRow(QFormLayout *form, PhoneSetting setting, const QString &label) {
    Row row{setting, makeEditor(setting), new QLabel(this)};
    row.phone->setObjectName(valueName(setting));
    Style::makeSecondary(row.phone);
    auto *line = new QHBoxLayout;
    line->addWidget(row.editor);
    line->addWidget(row.phone, 1);
    // The form already sits on its page, so adding the line moves the editor and the label from
    // the panel to that page.
    form->addRow(label, line);
    m_rows.insert(int(setting), row);
}

// Turns the editor's state into the word for the phone, the reverse of what showValue() does with
// the answer.
QString ControlsPanel::editorValue(const Row &row) const {
    if (auto *box = qobject_cast<QCheckBox *>(row.editor)) {
        // Dark mode is set with yes and no, the other switches with on and off.
        if (row.setting == PhoneSetting::NightMode)
            return box->isChecked() ? QStringLiteral("yes") : QStringLiteral("no");
        return box->isChecked() ? QStringLiteral("on") : QStringLiteral("off");
    }
    if (auto *spin = qobject_cast<QSpinBox *>(row.editor))
        return QString::number(spin->value());
    if (auto *combo = qobject_cast<QComboBox *>(row.editor)) {
        // A typed text that is one of the items' texts means that item's word.
        const int index = combo->findText(combo->currentText());
        // With the font scale, "Large (1.15)" is found among the items and gives "1.15", while a
        // typed "1.5" is not found and is passed on as typed, without outer spaces.
        if (index >= 0)
            return combo->itemData(index).toString();
        return combo->currentText().trimmed();
    }
    // Reached for the Rotate button, which has nothing to read.
    return {};
}

// Common end of applyTask() and readTask(): brings the label and the editor in line with the
// phone's answer.
void ControlsPanel::showValue(Row &row, const Result<QString> &answer) {
    // Undoes the disabling in applyTask(). It comes before the test for failure so that the user
    // can try again after an error.
    row.editor->setEnabled(true);
    // The editor keeps its present state here, as there is no value from the phone to put into it.
    if (!answer) {
        row.phone->setText(tr("Phone: unknown"));
        setStatus(answer.error(), true);
        return;
    }
    const QString &value = *answer;
    //: %1 is the setting's value as the phone reports it
    row.phone->setText(tr("Phone: %1").arg(shown(row.setting, value)));
    // Without the blocker, setValue() on the spin box would call apply() and send the value just
    // read back to the phone. It has to stay alive until the end of the function.
    const QSignalBlocker quiet(row.editor);
    if (auto *box = qobject_cast<QCheckBox *>(row.editor))
        box->setChecked(value == QLatin1String("on") || value == QLatin1String("yes"));
    else if (auto *spin = qobject_cast<QSpinBox *>(row.editor))
        spin->setValue(value.toInt());
    else if (auto *combo = qobject_cast<QComboBox *>(row.editor)) {
        // A value outside the list, such as a font scale of "1.1", goes into the edit field if
        // there is one. A fixed list keeps its selection, and the label alone shows the reported
        // value.
        const int index = combo->findData(value);
        if (index >= 0)
            combo->setCurrentIndex(index);
        else if (combo->isEditable())
            combo->setEditText(value);
    }
}

// Called by the editors' signals. The setting must have been added with addRow(), because
// operator[] would otherwise insert a blank row with a null editor.
void ControlsPanel::apply(PhoneSetting setting) {
    const Row &row = m_rows[int(setting)];
    const QString value = editorValue(row);
    // Refused here, nothing goes to the phone; the editor goes back to the phone's value.
    if (const Result<> checked = PhoneConsole::checkValue(setting, value); !checked) {
        setStatus(checked.error(), true);
        // A successful read leaves the status line alone, so the reason for the refusal stays
        // visible while the editor is put back.
        readTask(setting);
        return;
    }
    applyTask(setting, value);
}

QCoro::Task<> ControlsPanel::applyTask(PhoneSetting setting, QString value) {
    QPointer<ControlsPanel> self(this);
    ++m_pending;
    // Locked until the answer arrives, so the user cannot start a second change of the same
    // setting meanwhile. showValue() unlocks it.
    m_rows[int(setting)].editor->setEnabled(false);
    PhoneConsole console(m_serial);
    // The answer is the value the phone reports after the change, not an echo of the request: if a
    // switch was set to on and the phone says off, the box goes back to off.
    const Result<QString> r = co_await console.set(setting, value);
    if (!self)
        co_return;
    --m_pending;
    // Clears an older message on success only; on failure showValue() writes the error. Clearing
    // it there instead would wipe the refusal that apply() has just shown.
    if (r)
        setStatus({}, false);
    // The row is looked up again after the wait, as a reference into the hash held across it could
    // have become invalid.
    showValue(m_rows[int(setting)], r);
}

// Reads one setting without locking its editor. Used alone after a refused value and once per row
// by refreshTask().
QCoro::Task<> ControlsPanel::readTask(PhoneSetting setting) {
    QPointer<ControlsPanel> self(this);
    ++m_pending;
    PhoneConsole console(m_serial);
    const Result<QString> r = co_await console.read(setting);
    if (!self)
        co_return;
    --m_pending;
    showValue(m_rows[int(setting)], r);
}

void ControlsPanel::refresh() { refreshTask(); }

QCoro::Task<> ControlsPanel::refreshTask() {
    QPointer<ControlsPanel> self(this);
    // A copy of the keys, so the loop depends neither on changes to the hash nor on the window's
    // life. The order is that of the hash, not of the screen.
    const QList<int> settings = m_rows.keys();
    // Holds one count for the whole refresh on top of the one in each readTask(). Otherwise the
    // counter would drop to 0 between two reads and isIdle() would be true too early.
    ++m_pending;
    for (int s : settings) {
        // The settings are read one after another. readTask() also returns normally when the
        // window has gone, hence the new test of self after it.
        co_await readTask(PhoneSetting(s));
        if (!self)
            co_return;
    }
    PhoneConsole console(m_serial);
    const Result<QString> at = co_await console.location();
    if (!self)
        co_return;
    // A failed location read is passed over without a message, and the fields and the shown
    // position stay as they are.
    if (at) {
        showPhoneLocation(*at);
        // Empty fields start from where the phone is.
        if (m_latitude->text().isEmpty() && m_longitude->text().isEmpty()) {
            // The answer is latitude, comma, longitude: "52.5,13.4" puts 52.5 in the first field
            // and 13.4 in the second.
            m_latitude->setText(at->section(QLatin1Char(','), 0, 0));
            m_longitude->setText(at->section(QLatin1Char(','), 1, 1));
        }
    }
    co_await m_snapshots->reload();
    if (!self)
        co_return;
    // Released last, after the snapshots have been reloaded, so that isIdle() covers the whole
    // refresh.
    --m_pending;
}
