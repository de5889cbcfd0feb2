#include "PhoneRow.h"

#include "ObjectNames.h"
#include "controls/ControlsPanel.h"
#include "phones/EmulatorProcess.h"
#include "phones/PhoneStore.h"
#include "sdk/AndroidTools.h"
#include "sdk/DiskSpace.h"
#include "widgets/DetailsBox.h"
#include "widgets/ElidedLabel.h"
#include "widgets/RenderCoalescer.h"
#include "widgets/Spinner.h"
#include "widgets/Style.h"

#include <QApplication>
#include <QFile>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QRegularExpression>
#include <QLabel>
#include <QMessageBox>
#include <QPainter>
#include <QTimer>
#include <QPushButton>
#include <QVBoxLayout>

// ---- PhoneRow --------------------------------------------------------------------------

PhoneRow::PhoneRow(PhoneStore *store, AVDInfo phone, QWidget *parent)
    : QWidget(parent), m_store(store), m_phone(std::move(phone)), m_asker(messageBoxAsker()),
      m_coalescer(new RenderCoalescer([this] { render(); }, this)) {
    setObjectName(ObjectNames::phoneRow);
    // Holds the keyboard focus while every button of the row is off.
    setFocusPolicy(Qt::ClickFocus);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 4, 0, 4);
    outer->setSpacing(6);

    addMainLine(outer);
    addNotes(outer);
    connectButtons();
    render();
}

// The name with the state, the model under them, and the buttons, on one line.
void PhoneRow::addMainLine(QVBoxLayout *outer) {
    auto *line = new QHBoxLayout;
    line->setSpacing(8);
    outer->addLayout(line);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    m_name = new ElidedLabel(this);
    m_name->setObjectName(ObjectNames::phoneName);
    Style::apply(m_name, Style::Text::Headline);
    // One line in words ("Pixel 7 · Android 15 · Google Play"), elided at its end rather
    // than wrapped inside a word; the tool's own text is its tooltip.
    m_basedOn = new ElidedLabel(this);
    m_basedOn->setObjectName(ObjectNames::basedOn);
    Style::apply(m_basedOn, Style::Text::Caption);
    Style::makeSecondary(m_basedOn);
    m_problem = new QLabel(this);
    m_problem->setObjectName(ObjectNames::problem);
    Style::apply(m_problem, Style::Text::Caption);
    m_problem->setWordWrap(true);
    Style::setTone(m_problem, Style::Tone::Red);
    // The state stands on the name's line, so the model line under both has the whole
    // width up to the buttons and stays whole while the phone runs.
    auto *nameLine = new QHBoxLayout;
    nameLine->setSpacing(6);
    nameLine->addWidget(m_name, 1);
    texts->addLayout(nameLine);
    texts->addWidget(m_basedOn);
    texts->addWidget(m_problem);
    line->addLayout(texts, 1);

    m_spinner = new Spinner(this);
    m_spinner->setObjectName(ObjectNames::stateSpinner);
    m_state = new QLabel(this);
    m_state->setObjectName(ObjectNames::stateLabel);
    // Green while running, secondary otherwise; render() sets it.
    Style::setTone(m_state, Style::Tone::Green);
    nameLine->addWidget(m_spinner);
    nameLine->addWidget(m_state);
    m_stageTime = new QLabel(this);
    m_stageTime->setObjectName(ObjectNames::stageTime);
    Style::makeSecondary(m_stageTime);
    m_stageTime->hide();
    nameLine->addWidget(m_stageTime);

    auto makeButton = [this, line](const char *name, const QString &text) {
        auto *b = new QPushButton(text, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        line->addWidget(b);
        return b;
    };
    m_start = makeButton(ObjectNames::startButton, tr("Start"));
    m_stop = makeButton(ObjectNames::stopButton, tr("Stop"));
    //: Opens the running phone's controls window.
    m_controls = makeButton(ObjectNames::controlsButton, tr("Controls"));
    m_wipe = makeButton(ObjectNames::wipeButton, tr("Wipe data"));
    m_delete = makeButton(ObjectNames::deleteButton, tr("Delete"));
}

// What stands under the line: the last failure and its next step, and the notes.
void PhoneRow::addNotes(QVBoxLayout *outer) {
    m_failure = new DetailsBox(this);
    m_failure->setObjectName(ObjectNames::failureBox);
    m_failure->hide();
    outer->addWidget(m_failure);
    m_failureStep = new QPushButton(this);
    m_failureStep->setObjectName(ObjectNames::failureStepButton);
    m_failureStep->setAutoDefault(false);
    m_failureStep->hide();
    outer->addWidget(m_failureStep, 0, Qt::AlignLeft);
    connect(m_failureStep, &QPushButton::clicked, this, &PhoneRow::takeFailureStep);
    m_note = new QLabel(this);
    m_note->setObjectName(ObjectNames::runNote);
    m_note->setWordWrap(true);
    Style::apply(m_note, Style::Text::Caption);
    Style::makeSecondary(m_note);
    m_note->hide();
    outer->addWidget(m_note);
    m_bootHint = new QLabel(this);
    m_bootHint->setObjectName(ObjectNames::bootHint);
    m_bootHint->setWordWrap(true);
    Style::apply(m_bootHint, Style::Text::Caption);
    Style::makeSecondary(m_bootHint);
    m_bootHint->hide();
    outer->addWidget(m_bootHint);
    m_stopStep = new QLabel(this);
    m_stopStep->setObjectName(ObjectNames::stopStep);
    Style::apply(m_stopStep, Style::Text::Caption);
    Style::makeSecondary(m_stopStep);
    m_stopStep->hide();
    outer->addWidget(m_stopStep);
    m_tick = new QTimer(this);
    m_tick->setInterval(1000);
    connect(m_tick, &QTimer::timeout, m_coalescer, &RenderCoalescer::markDirty);
}

void PhoneRow::connectButtons() {
    connect(m_start, &QPushButton::clicked, this, &PhoneRow::startChecked);
    connect(m_stop, &QPushButton::clicked, this, [this] {
        if (!m_store)
            return;
        // Fire and forget: the runner's state redraws the row as the stop goes on.
        if (m_store->outsidePort(m_phone.name))
            m_store->stopOutside(m_phone.name);
        else if (EmulatorProcess *runner = m_store->runner(m_phone.name))
            runner->stop();
    });
    connect(m_controls, &QPushButton::clicked, this, [this] {
        if (m_runner)
            ControlsPanel::showFor(m_runner->serial(), m_phone.name, m_phone.path);
    });
    connect(m_wipe, &QPushButton::clicked, this, &PhoneRow::askWipe);
    connect(m_delete, &QPushButton::clicked, this, &PhoneRow::askDelete);
}

PhoneRow::~PhoneRow() = default;

void PhoneRow::setPhone(const AVDInfo &phone) {
    if (phone == m_phone)
        return;
    m_phone = phone;
    render();
}

void PhoneRow::attachRunner() {
    if (!m_store)
        return;
    EmulatorProcess *runner = m_store->runner(m_phone.name);
    if (runner == m_runner)
        return;
    if (m_runner)
        disconnect(m_runner, nullptr, m_coalescer, nullptr);
    m_runner = runner;
    if (runner)
        connect(runner, &EmulatorProcess::changed, m_coalescer, &RenderCoalescer::markDirty);
}

void PhoneRow::render() {
    attachRunner();
    const auto state = m_runner ? m_runner->state() : EmulatorProcess::State::Stopped;
    const bool stopped = state == EmulatorProcess::State::Stopped;

    m_name->setFullText(m_phone.name);
    renderSubtitle();
    //: %1 is avdmanager's own words for what is wrong with the phone.
    m_problem->setText(tr("Problem: %1").arg(m_phone.error));
    m_problem->setVisible(!m_phone.error.isEmpty());

    m_state->setText(stateLabel(state));
    Style::setTone(m_state, state == EmulatorProcess::State::Running ? Style::Tone::Green : Style::Tone::Secondary);
    m_spinner->setVisible(state == EmulatorProcess::State::Starting || state == EmulatorProcess::State::Booting ||
                          state == EmulatorProcess::State::Stopping);

    // The file system is asked only for a stopped phone; the other states decide alone.
    const bool emulatorPresent =
        stopped &&
        AndroidTools::firstExecutable({AndroidTools::sdkRoot() + QStringLiteral("/emulator/emulator")}).has_value();
    // A button that turns off while it has the focus would send the focus on to the next
    // control of the window; it stays in this row instead.
    QWidget *focused = QApplication::focusWidget();
    const bool focusHere = focused && (focused == this || isAncestorOf(focused));
    m_start->setEnabled(stopped && emulatorPresent);
    m_stop->setEnabled(state == EmulatorProcess::State::Starting || state == EmulatorProcess::State::Booting ||
                       state == EmulatorProcess::State::Running);
    m_wipe->setEnabled(stopped && emulatorPresent);
    m_delete->setEnabled(stopped);
    m_controls->setVisible(state == EmulatorProcess::State::Running);
    // An emulator the user started elsewhere: it can be stopped, nothing more.
    if (stopped && m_store && m_store->outsidePort(m_phone.name)) {
        m_state->setText(tr("Running outside Velmora"));
        Style::setTone(m_state, Style::Tone::Green);  // it runs, as a running phone does
        m_start->setEnabled(false);
        m_stop->setEnabled(true);
        m_wipe->setEnabled(false);
        m_delete->setEnabled(false);
    }
    if (focusHere) {
        QWidget *now = QApplication::focusWidget();
        if (!now || now == this || !isAncestorOf(now) || !now->isEnabled()) {
            QPushButton *next = nullptr;
            for (QPushButton *b : {stopped ? m_start : m_stop, m_start, m_stop, m_wipe, m_delete}) {
                if (b->isEnabled()) {
                    next = b;
                    break;
                }
            }
            if (next)
                next->setFocus(Qt::OtherFocusReason);
            else
                setFocus(Qt::OtherFocusReason);  // while it stops, until Start is back
        }
    }

    const bool failed = m_runner && m_runner->failure().has_value();
    if (failed) {
        // The failure's one sentence (the Logs window shows the same), the output below it.
        const QString summary = m_runner->failureSummary();
        const QString details = m_runner->failureDetailText();
        if (m_failure->isHidden() || m_failure->summary() != summary || m_shownFailure != details) {
            if (m_failure->isHidden())
                m_failure->setOpen(false);  // a box that comes back starts collapsed
            m_failure->setTexts(summary, details);
            m_shownFailure = details;
        }
        m_failure->show();
    } else {
        m_failure->hide();
        m_shownFailure.clear();
    }
    renderFailureStep(stopped && failed && emulatorPresent);
    renderStage();
}

QString phoneSubtitle(const QString &model, const QString &basedOn) {
    QStringList parts;
    if (!model.isEmpty())
        parts << model;
    // "Android 15.0 ("VanillaIceCream") Tag/ABI: google_apis_playstore/arm64-v8a"
    static const QRegularExpression version(QStringLiteral(R"(^\s*Android\s+(\d+)(?:\.\d+)*\b)"));
    static const QRegularExpression tagAbi(QStringLiteral(R"(\s*Tag/ABI:\s*([^/\s]+)(?:/\S*)?)"));
    const QRegularExpressionMatch tag = tagAbi.match(basedOn);
    const QString platform = (tag.hasMatch() ? basedOn.left(tag.capturedStart()) : basedOn).trimmed();
    if (const QRegularExpressionMatch v = version.match(platform); v.hasMatch())
        //: %1 is the Android version's number, such as 15.
        parts << QCoreApplication::translate("PhoneRow", "Android %1").arg(v.captured(1));
    else if (!platform.isEmpty())
        parts << platform;
    if (tag.hasMatch()) {
        const QString t = tag.captured(1);
        parts << (t == QLatin1String("google_apis_playstore") ? QStringLiteral("Google Play")
                  : t == QLatin1String("google_apis")         ? QStringLiteral("Google APIs")
                                                              : t);
    }
    return parts.join(QStringLiteral(" \u00b7 "));
}

namespace {

// The model a phone was made as (config.ini's hw.device.name, such as pixel_7), in the
// listing's words when the model list is loaded, else from the id ("pixel_7" is "Pixel 7").
QString modelName(const QString &avdPath, const QList<DeviceDef> &devices) {
    QFile file(avdPath + QStringLiteral("/config.ini"));
    if (avdPath.isEmpty() || !file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QString id;
    while (!file.atEnd()) {
        const QString line = QString::fromUtf8(file.readLine(4096)).trimmed();
        if (line.startsWith(QLatin1String("hw.device.name"))) {
            id = line.section(QLatin1Char('='), 1).trimmed();
            break;
        }
    }
    if (id.isEmpty())
        return {};
    for (const DeviceDef &device : devices) {
        if (device.id == id)
            return device.name;
    }
    QStringList words = id.split(QLatin1Char('_'), Qt::SkipEmptyParts);
    for (QString &word : words)
        word[0] = word[0].toUpper();
    return words.join(QLatin1Char(' '));
}

} // namespace

void PhoneRow::renderSubtitle() {
    // The phone's file is read once per phone and model list, not at every redraw.
    const qsizetype devices = m_store ? m_store->devices().size() : 0;
    if (m_modelFor != m_phone.path || m_modelDevices != devices) {
        m_modelFor = m_phone.path;
        m_modelDevices = devices;
        m_model = modelName(m_phone.path, m_store ? m_store->devices() : QList<DeviceDef>());
    }
    m_basedOn->setFullText(phoneSubtitle(m_model, m_phone.basedOn));
    m_basedOn->setToolTip(m_phone.basedOn.isEmpty() ? QString() : m_phone.basedOn + QLatin1Char('\n') + m_phone.path);
    m_basedOn->setVisible(!m_basedOn->fullText().isEmpty());
}

namespace {
QString minutesAndSeconds(qint64 ms) {
    const qint64 seconds = ms / 1000;
    return QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
}
} // namespace

void PhoneRow::renderStage() {
    const auto state = m_runner ? m_runner->state() : EmulatorProcess::State::Stopped;
    const bool starting = state == EmulatorProcess::State::Starting || state == EmulatorProcess::State::Booting;
    const bool stopping = state == EmulatorProcess::State::Stopping;
    QString time;
    if (starting)
        time = minutesAndSeconds(m_runner->runElapsedMs());  // since Start, across the stages
    else if (stopping)
        time = minutesAndSeconds(m_runner->stageElapsedMs());
    else if (state == EmulatorProcess::State::Running && m_runner->bootDurationMs())
        //: %1 is a number of seconds.
        time = tr("booted in %1 s").arg((*m_runner->bootDurationMs() + 500) / 1000);
    m_stageTime->setText(time);
    m_stageTime->setVisible(!time.isEmpty());
    if ((starting || stopping) && !m_tick->isActive())
        m_tick->start();
    else if (!starting && !stopping)
        m_tick->stop();

    const QString step = stopping ? stopStepText(m_runner->stopStep()) : QString();
    if (m_stopStep->text() != step)
        m_stopStep->setText(step);
    m_stopStep->setVisible(stopping);

    // Help comes when this boot takes three times as long as the phone's last good one
    // did, or, for a first boot, after the first-boot wait.
    const std::optional<qint64> lastBoot = m_runner ? m_runner->lastGoodBootMs() : std::nullopt;
    const qint64 waited = starting ? m_runner->runElapsedMs() : 0;
    const bool longBoot = starting && waited >= (lastBoot ? 3 * *lastBoot : m_longBootMs);
    if (longBoot) {
        // A phone stuck this long is often held up by a quick-boot snapshot it cannot use.
        const QString remedy =
            tr("If it does not finish, stop it and start it again with Cold boot in Start options.");
        const QString phone = m_phone.name;
        const QString time = minutesAndSeconds(waited);
        if (lastBoot) {
            //: %1 is the phone's name, %2 the time since Start ("2:05"), %3 the last start's seconds,
            //: %4 the sentence on what to do.
            m_bootHint->setText(tr("%1 is still starting after %2; its last start took %3 s. %4")
                                    .arg(phone, time, QString::number((*lastBoot + 500) / 1000), remedy));
        } else {
            //: %1 is the phone's name, %2 the time since Start ("2:05"), %3 the sentence on what to do.
            m_bootHint->setText(tr("%1 is still starting after %2. A first start can take a few minutes. %3")
                                    .arg(phone, time, remedy));
        }
    }
    m_bootHint->setVisible(longBoot);
}

void PhoneRow::renderFailureStep(bool offered) {
    // Only while the phone is stopped: the button starts or leads to a new start. The step
    // is worked out once per failure shown: it may look at the phone's lock files, and rows
    // redraw whenever any phone changes.
    const QString stepFor = offered ? m_shownFailure : QString();
    if (stepFor != m_stepFor || !offered) {
        m_stepFor = stepFor;
        m_step = offered && m_store ? m_store->failureStep(m_phone.name) : EmulatorNextStep::None;
    }
    if (m_step == EmulatorNextStep::ReinstallEmulator)
        m_step = EmulatorNextStep::None;  // the sentence points to the Setup tab
    m_failureStep->setVisible(m_step != EmulatorNextStep::None);
    m_failureStep->setText(EmulatorFailure::nextStepTitle(m_step));
    const std::optional<QString> note =
        m_runner && m_runner->state() != EmulatorProcess::State::Stopped ? m_runner->note() : std::nullopt;
    m_note->setVisible(note.has_value());
    m_note->setText(note.value_or(QString()));
}

void PhoneRow::takeFailureStep() {
    if (!m_store)
        return;
    StartOptions options = m_options;
    switch (m_step) {
    case EmulatorNextStep::RemoveStaleLockAndStart:
        m_store->removeStaleLockAndStart(m_phone.name, options);
        return;
    case EmulatorNextStep::UseSoftwareRenderer:
        options.gpu = QStringLiteral("swiftshader_indirect");
        break;
    case EmulatorNextStep::ColdBoot:
        options.coldBoot = true;
        break;
    case EmulatorNextStep::InstallSystemImage:
    case EmulatorNextStep::CreateNewPhone:
        Q_EMIT newPhoneRequested();
        return;
    case EmulatorNextStep::StartAgain:
        break;
    case EmulatorNextStep::None:
    case EmulatorNextStep::ReinstallEmulator:
        return;
    }
    m_store->start(m_phone.name, options);
}

void PhoneRow::startChecked() {
    if (!m_store)
        return;
    // The emulator stops with "Not enough space" only after the user waited for it; the
    // data partition's needs are known before.
    const DiskSpace::Check space = m_phone.path.isEmpty() ? DiskSpace::Check{} : DiskSpace::checkPhoneStart(m_phone.path);
    if (space.enough()) {
        m_store->start(m_phone.name, m_options);
        return;
    }
    QPointer<PhoneRow> self(this);
    const QString title =
        space.refusedSize.isEmpty() ? tr("Not enough free disk space") : tr("Free disk space not checked");
    //: %1 is the sentence on the disk space, such as "There is not enough free disk space to
    //: start Pixel_7: 1.2 GB free, 7.7 GB needed."
    const QString message = tr("%1 The emulator may stop before the phone boots.").arg(space.phoneStartSentence(m_phone.name));
    m_asker(this, {title, message, tr("Start anyway")},
            [self](bool confirmed) {
                if (confirmed && self && self->m_store)
                    self->m_store->start(self->m_phone.name, self->m_options);
            });
}

void PhoneRow::askDelete() {
    m_confirmDelete = true;
    QPointer<PhoneRow> self(this);
    const QString name = m_phone.name;
    QPointer<PhoneStore> store = m_store;
    m_asker(this,
            //: %1 is the phone's name.
            {tr("Delete %1?").arg(name), tr("This removes the phone and all its data. It cannot be undone."),
             tr("Delete")},
            [self, store, name](bool confirmed) {
                if (self)
                    self->m_confirmDelete = false;
                if (confirmed && store)
                    store->deletePhone(name);
            });
}

void PhoneRow::askWipe() {
    m_confirmWipe = true;
    QPointer<PhoneRow> self(this);
    m_asker(this,
            //: %1 is the phone's name.
            {tr("Wipe data on %1?").arg(m_phone.name),
             tr("All apps and data on this phone are erased. The phone starts with the factory reset "
                "(emulator -wipe-data)."),
             tr("Wipe and start")},
            [self](bool confirmed) {
                if (!self)
                    return;
                self->m_confirmWipe = false;
                if (confirmed && self->m_store) {
                    StartOptions once = self->m_options;
                    once.wipeData = true;
                    self->m_store->start(self->m_phone.name, once);
                }
            });
}

void PhoneRow::paintEvent(QPaintEvent *) {
    // The list's separator below each row.
    QPainter p(this);
    QColor c = palette().color(QPalette::WindowText);
    c.setAlpha(30);
    p.setPen(c);
    p.drawLine(0, height() - 1, width(), height() - 1);
}
