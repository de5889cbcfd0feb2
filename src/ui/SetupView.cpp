#include "SetupView.h"
#include "ObjectNames.h"

#include "sdk/AndroidTools.h"
#include "process/JobRunner.h"
#include "sdk/SdkWriters.h"
#include "setup/SetupController.h"
#include "widgets/JobLogView.h"
#include "widgets/RenderCoalescer.h"
#include "widgets/RoundedPanel.h"
#include "widgets/Spinner.h"
#include "widgets/StatusIcon.h"
#include "widgets/Style.h"

#include <QDesktopServices>
#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QTextDocument>
#include <QPushButton>
#include <QScrollArea>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

void setText(QLabel *label, const QString &text) {
    if (label->text() != text)
        label->setText(text);
}

RoundedPanel *makeCard(const QString &name, int spacing, QWidget *parent) {
    auto *card = new RoundedPanel(RoundedPanel::Tint::Gray10, 8, parent);
    card->setObjectName(name);
    auto *layout = new QVBoxLayout(card);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(spacing);
    return card;
}

constexpr int kLicenseTextHeight = 140;

QLabel *caption(const QString &text, QWidget *parent) {
    QLabel *l = Style::label(text, Style::Text::Caption, parent, Style::Wrap::Yes);
    Style::makeSecondary(l);
    return l;
}

} // namespace

SetupView::SetupView(SetupController *setup, QWidget *parent)
    : QWidget(parent), m_setup(setup), m_openUrl([](const QUrl &url) { QDesktopServices::openUrl(url); }) {
    setObjectName(ObjectNames::setupView);
    m_coalescer = new RenderCoalescer([this] { render(); }, this);

    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    auto *scroll = new QScrollArea(this);
    scroll->setObjectName(ObjectNames::setupScroll);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    outer->addWidget(scroll);

    auto *column = new QWidget;
    column->setObjectName(ObjectNames::setupColumn);
    // The column shows the tab's own background through it.
    column->setAutoFillBackground(false);
    auto *layout = new QVBoxLayout(column);
    layout->setContentsMargins(12, 12, 12, 12);
    layout->setSpacing(16);
    scroll->setWidget(column);
    scroll->viewport()->setAutoFillBackground(false);

    buildRequirementsCard(column);
    buildLicenseCard(column);
    buildEmulatorCard(column);
    buildDoneRow(column);

    m_message = Style::label(QString(), Style::Text::Body, column, Style::Wrap::Yes);
    m_message->setObjectName(ObjectNames::setupMessage);
    m_message->setTextFormat(Qt::PlainText);
    m_message->setTextInteractionFlags(Qt::TextSelectableByMouse);
    Style::setTone(m_message, Style::Tone::Red);
    layout->addWidget(m_message);

    m_writerNote = caption(QString(), column);
    m_writerNote->setObjectName(ObjectNames::sdkWriterNote);
    m_writerNote->setTextFormat(Qt::PlainText);
    m_writerNote->hide();
    layout->insertWidget(layout->indexOf(m_message), m_writerNote);
    connect(&SdkWriters::instance(), &SdkWriters::changed, m_coalescer, &RenderCoalescer::markDirty);

    m_jobDone = Style::label(QString(), Style::Text::Body, column, Style::Wrap::Yes);
    m_jobDone->setObjectName(ObjectNames::jobDone);
    m_jobDone->setTextFormat(Qt::PlainText);
    Style::setTone(m_jobDone, Style::Tone::Green);
    m_jobDone->hide();
    layout->addWidget(m_jobDone);

    m_sdkFolder = caption(QString(), column);
    m_sdkFolder->setObjectName(ObjectNames::sdkFolder);
    m_sdkFolder->setTextFormat(Qt::PlainText);
    Style::makeSelectable(m_sdkFolder, Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    layout->addWidget(m_sdkFolder);
    layout->addStretch(1);

    // The job's log goes above the SDK folder, made when the setup job first has lines.
    if (setup && setup->job()) {
        m_jobLogWatch = connect(setup->job(), &JobRunner::changed, this, &SetupView::makeJobLogWhenNeeded);
        makeJobLogWhenNeeded();
    }

    if (setup)
        connect(setup, &SetupController::changed, m_coalescer, &RenderCoalescer::markDirty);
    render();
}

SetupView::~SetupView() = default;

void SetupView::makeJobLogWhenNeeded() {
    JobRunner *job = m_setup ? m_setup->job() : nullptr;
    if (m_jobLog || !job || job->lines().isEmpty())
        return;
    disconnect(m_jobLogWatch);
    auto *layout = static_cast<QVBoxLayout *>(m_sdkFolder->parentWidget()->layout());
    // It shows itself once it has read the job.
    m_jobLog = new JobLogView(job, m_sdkFolder->parentWidget());
    layout->insertWidget(layout->indexOf(m_sdkFolder), m_jobLog);
    QWidget::setTabOrder(m_emulator.button, m_jobLog);
}

QUrl SetupView::homebrewUrl() {
    return QUrl(QStringLiteral("https://brew.sh"), QUrl::StrictMode);
}

int SetupView::renderCount() const {
    return m_coalescer->renderCount();
}

SetupView::Row SetupView::addRow(QWidget *card, const QString &role, const QString &title, const QString &buttonText) {
    Row row;
    auto *line = new QHBoxLayout;
    line->setSpacing(10);
    row.icon = new StatusIcon(false, card);
    row.icon->setObjectName(role + QStringLiteral("Icon"));
    line->addWidget(row.icon, 0, Qt::AlignVCenter);

    auto *texts = new QVBoxLayout;
    texts->setSpacing(2);
    row.title = Style::label(title, Style::Text::Body, card);
    row.title->setObjectName(role + QStringLiteral("Title"));
    row.detail = caption(QString(), card);
    row.detail->setObjectName(role + QStringLiteral("Detail"));
    row.detail->setTextFormat(Qt::PlainText);
    texts->addWidget(row.title);
    texts->addWidget(row.detail);
    line->addLayout(texts, 1);

    row.button = new QPushButton(buttonText, card);
    row.button->setObjectName(role + QStringLiteral("Button"));
    line->addWidget(row.button, 0, Qt::AlignVCenter);
    static_cast<QBoxLayout *>(card->layout())->addLayout(line);
    return row;
}

void SetupView::buildRequirementsCard(QWidget *column) {
    RoundedPanel *card = makeCard(QStringLiteral("requirementsCard"), 12, column);
    card->layout()->addWidget(Style::label(QStringLiteral("1. Requirements"), Style::Text::Headline, card));
    card->layout()->addWidget(caption(QStringLiteral("Nothing is installed without you pressing its button. Installs run "
                                                     "Homebrew and stream its output below."),
                                      card));
    m_brew = addRow(card, QStringLiteral("brew"), QStringLiteral("Homebrew"), QStringLiteral("Get Homebrew"));
    m_java = addRow(card, QStringLiteral("java"), QStringLiteral("Java (OpenJDK 17)"), QStringLiteral("Install Java"));
    m_tools = addRow(card, QStringLiteral("tools"), QStringLiteral("Android command line tools"),
                     QStringLiteral("Install tools"));
    column->layout()->addWidget(card);

    connect(m_brew.button, &QPushButton::clicked, this, &SetupView::openHomebrewPage);
    connect(m_java.button, &QPushButton::clicked, this, [this] {
        if (m_setup)
            m_setup->installJava();  // fire and forget: the controller's state drives the view
    });
    connect(m_tools.button, &QPushButton::clicked, this, [this] {
        if (m_setup)
            m_setup->installCommandLineTools();
    });
}

void SetupView::buildLicenseCard(QWidget *column) {
    m_licenseCard = makeCard(QStringLiteral("licenseCard"), 8, column);
    auto *layout = static_cast<QVBoxLayout *>(m_licenseCard->layout());
    QLabel *heading = Style::label(QStringLiteral("2. SDK licenses"), Style::Text::Headline, m_licenseCard);
    heading->setObjectName(ObjectNames::licenseHeadline);
    layout->addWidget(heading);
    layout->addWidget(caption(QStringLiteral("Google requires you to accept the Android SDK licenses before anything "
                                             "can be installed. Read them first."),
                              m_licenseCard));

    // The text block (the licence text with "I accept" and "Hide") is made when a text
    // first arrives: most starts never show it.

    // The fetch row: "Show license text" and, while it loads, a small spinner.
    m_fetchRow = new QWidget(m_licenseCard);
    auto *fetch = new QHBoxLayout(m_fetchRow);
    fetch->setContentsMargins(0, 0, 0, 0);
    m_showLicense = new QPushButton(QStringLiteral("Show license text"), m_fetchRow);
    m_showLicense->setObjectName(ObjectNames::showLicenseButton);
    m_licenseSpinner = new Spinner(m_fetchRow);
    m_licenseSpinner->setObjectName(ObjectNames::licenseSpinner);
    fetch->addWidget(m_showLicense, 0, Qt::AlignVCenter);
    fetch->addWidget(m_licenseSpinner, 0, Qt::AlignVCenter);
    fetch->addStretch(1);
    layout->addWidget(m_fetchRow);

    column->layout()->addWidget(m_licenseCard);

    connect(m_showLicense, &QPushButton::clicked, this, [this] {
        if (m_setup)
            m_setup->loadLicenseText();
    });
}

void SetupView::buildLicenseBlock() {
    auto *layout = static_cast<QVBoxLayout *>(m_licenseCard->layout());
    m_licenseBlock = new QWidget(m_licenseCard);
    auto *block = new QVBoxLayout(m_licenseBlock);
    block->setContentsMargins(0, 0, 0, 0);
    block->setSpacing(8);
    auto *textBox = new RoundedPanel(RoundedPanel::Tint::Ink6, 6, m_licenseBlock);
    auto *textLayout = new QVBoxLayout(textBox);
    textLayout->setContentsMargins(6, 6, 6, 6);
    m_licenseText = new QPlainTextEdit(textBox);
    m_licenseText->setObjectName(ObjectNames::licenseText);
    Style::makeLogText(m_licenseText);
    // Low enough that the card, its buttons included, fits the window's default 780×640
    // below the requirements card; the text scrolls inside.
    m_licenseText->setFixedHeight(kLicenseTextHeight);
    textLayout->addWidget(m_licenseText);
    block->addWidget(textBox);
    auto *buttons = new QHBoxLayout;
    m_accept = new QPushButton(QStringLiteral("I accept these licenses"), m_licenseBlock);
    m_accept->setObjectName(ObjectNames::acceptLicensesButton);
    Style::giveRoom(m_accept);
    m_hide = new QPushButton(QStringLiteral("Hide"), m_licenseBlock);
    m_hide->setObjectName(ObjectNames::hideLicenseButton);
    buttons->addWidget(m_accept, 0, Qt::AlignVCenter);
    buttons->addWidget(m_hide, 0, Qt::AlignVCenter);
    buttons->addStretch(1);
    block->addLayout(buttons);
    // Between the card's caption and the fetch row, and so in the keyboard order.
    layout->insertWidget(layout->indexOf(m_fetchRow), m_licenseBlock);
    QWidget::setTabOrder(m_tools.button, m_licenseBlock);

    connect(m_accept, &QPushButton::clicked, this, [this] {
        if (m_setup)
            m_setup->acceptLicenses();
    });
    connect(m_hide, &QPushButton::clicked, this, [this] {
        if (m_setup)
            m_setup->setLicenseText(std::nullopt);
    });
}

void SetupView::buildEmulatorCard(QWidget *column) {
    RoundedPanel *card = makeCard(QStringLiteral("emulatorCard"), 8, column);
    m_emulatorHeadline = Style::label(QString(), Style::Text::Headline, card);
    m_emulatorHeadline->setObjectName(ObjectNames::emulatorHeadline);
    card->layout()->addWidget(m_emulatorHeadline);
    m_emulator = addRow(card, QStringLiteral("emulator"), QStringLiteral("Emulator and platform tools (adb)"),
                        QStringLiteral("Install the emulator"));
    column->layout()->addWidget(card);
    connect(m_emulator.button, &QPushButton::clicked, this, [this] {
        if (m_setup)
            m_setup->installEmulator();
    });
}

// The step flags that an install of this tab can turn on, in the tab's order.
QList<bool> SetupView::readySteps() const {
    const SetupController &s = *m_setup;
    return {s.javaReady(), s.cmdlineReady(), s.emulatorReady() && s.platformToolsReady() && s.sdkToolsReady()};
}

// An install that ended: "Done" when the checks run after it find what it installed, so
// the panel's heading ("Installing Java (OpenJDK 17)") is not the last word.
void SetupView::renderJobDone() {
    const JobRunner *job = m_setup->job();
    const bool running = job && job->isRunning();
    if (running && !m_jobRunning) {
        m_readyBeforeJob = readySteps();
        m_jobDone->hide();
    }
    if (!running && m_jobRunning) {
        static const QStringList names{QStringLiteral("Java (OpenJDK 17) is installed."),
                                       QStringLiteral("The Android command line tools are installed."),
                                       QStringLiteral("The emulator and platform tools are installed.")};
        const QList<bool> now = readySteps();
        QStringList done;
        for (int i = 0; i < now.size() && i < m_readyBeforeJob.size(); ++i) {
            if (now[i] && !m_readyBeforeJob[i])
                done << names[i];
        }
        setText(m_jobDone, QStringLiteral("Done. ") + done.join(QLatin1Char(' ')));
        m_jobDone->setVisible(!done.isEmpty());
    }
    m_jobRunning = running;
}

// Once everything is installed, the way on: phones are made on the Phones tab.
void SetupView::buildDoneRow(QWidget *column) {
    m_doneRow = new QWidget(column);
    m_doneRow->setObjectName(ObjectNames::setupDone);
    auto *line = new QHBoxLayout(m_doneRow);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(10);
    QLabel *text = Style::label(tr("Setup is complete. Phones are created and started on the Phones tab."),
                                Style::Text::Body, m_doneRow, Style::Wrap::Yes);
    text->setObjectName(ObjectNames::setupDoneText);
    Style::setTone(text, Style::Tone::Green);
    auto *go = new QPushButton(tr("Go to Phones"), m_doneRow);
    go->setObjectName(ObjectNames::goToPhonesButton);
    line->addWidget(text, 1);
    line->addWidget(go, 0, Qt::AlignVCenter);
    column->layout()->addWidget(m_doneRow);
    connect(go, &QPushButton::clicked, this, &SetupView::phonesRequested);
}

void SetupView::openHomebrewPage() {
    const QUrl url = homebrewUrl();
    if (url.isValid() && m_openUrl)
        m_openUrl(url);
}

// The licence text has just appeared: the tab scrolls so that the card's buttons are on
// screen, once its layout has placed them.
void SetupView::bringAcceptIntoView() {
    QTimer::singleShot(0, this, [this] {
        if (auto *scroll = findChild<QScrollArea *>(ObjectNames::setupScroll); scroll && m_hide)
            scroll->ensureWidgetVisible(m_hide, 0, 12);
    });
}

void SetupView::showEvent(QShowEvent *event) {
    QWidget::showEvent(event);
    // Only a real showing of the tab counts, not the window coming back from the Dock.
    if (!event->spontaneous() && m_setup)
        m_setup->refresh();
    // The user may have installed something in Terminal meanwhile: coming back to the
    // window checks again. The tab's window is known only once it is shown.
    if (QWidget *top = window(); top != m_watchedWindow) {
        if (m_watchedWindow)
            m_watchedWindow->removeEventFilter(this);
        m_watchedWindow = top;
        top->installEventFilter(this);
    }
}

bool SetupView::eventFilter(QObject *watched, QEvent *event) {
    if (watched == m_watchedWindow && event->type() == QEvent::WindowActivate && isVisible() && m_setup)
        m_setup->refresh();
    return QWidget::eventFilter(watched, event);
}

void SetupView::render() {
    if (!m_setup)
        return;
    const SetupController &s = *m_setup;
    // The image install of a new phone writes the SDK folder too; one writer at a time.
    const JobRunner *otherWriter = SdkWriters::instance().runningBesides(s.job());
    const bool busy = (s.job() && s.job()->isRunning()) || otherWriter;
    m_writerNote->setVisible(otherWriter);
    if (otherWriter)
        setText(m_writerNote, QStringLiteral("%1 for a new phone. The steps here wait until it has finished.")
                                  .arg(otherWriter->title()));
    renderRequirements(s, busy);
    const bool licenseCard = renderLicenseCard(s, busy);
    renderEmulatorStep(s, busy, licenseCard);
    m_doneRow->setVisible(s.phonesReady() && !busy);
    renderJobDone();
    m_message->setVisible(s.message().has_value());
    if (s.message())
        setText(m_message, *s.message());

    setText(m_sdkFolder, QStringLiteral("SDK folder in use: ") + QDir::toNativeSeparators(AndroidTools::sdkRoot()));
}

void SetupView::renderRequirements(const SetupController &s, bool busy) {
    auto requirement = [](Row &row, bool ready, const QString &missing, bool enabled) {
        row.icon->setOk(ready);
        setText(row.detail, ready ? QStringLiteral("Found") : missing);
        row.button->setVisible(!ready);
        row.button->setEnabled(enabled);
    };
    requirement(m_brew, s.brewReady(), QStringLiteral("Not found. This app never installs Homebrew itself."), true);
    requirement(m_java, s.javaReady(),
                QStringLiteral("Needed by sdkmanager and avdmanager. Installs with: brew install openjdk@17"),
                s.brewReady() && !busy);
    requirement(m_tools, s.cmdlineReady(),
                QStringLiteral("Installs with: brew install --cask android-commandlinetools"), s.brewReady() && !busy);
    if (s.cmdlineReady())
        setText(m_tools.detail, QStringLiteral("Found sdkmanager and avdmanager"));
    const bool toolsAccept = s.cmdlineReady() && s.toolsAcceptLicenses();
    if (toolsAccept && !m_toolsLicenseNote) {
        m_toolsLicenseNote = caption(QStringLiteral("These command line tools accept the Android SDK licenses during each "
                                                    "install, so there is no separate step for them."),
                                     m_tools.title->parentWidget());
        m_toolsLicenseNote->setObjectName(ObjectNames::toolsLicenseNote);
        m_tools.title->parentWidget()->layout()->addWidget(m_toolsLicenseNote);
    }
    if (m_toolsLicenseNote)
        m_toolsLicenseNote->setVisible(toolsAccept);
}

// True when the licence card is shown.
bool SetupView::renderLicenseCard(const SetupController &s, bool busy) {
    const bool licenseCard = s.cmdlineReady() && s.javaReady() && !s.licensesAccepted();
    m_licenseCard->setVisible(licenseCard);
    if (licenseCard) {
        const std::optional<QString> &text = s.licenseText();
        if (text && !m_licenseBlock)
            buildLicenseBlock();
        if (m_licenseBlock) {
            const bool appears = text.has_value() && m_licenseBlock->isHidden();
            m_licenseBlock->setVisible(text.has_value());
            if (appears)
                bringAcceptIntoView();
            if (text && m_licenseText->toPlainText() != *text)
                m_licenseText->setPlainText(*text);
            m_accept->setEnabled(!busy);
        }
        m_fetchRow->setVisible(!text.has_value());
        m_showLicense->setEnabled(!s.licenseLoading() && !busy);
        m_licenseSpinner->setVisible(s.licenseLoading());
    }
    return licenseCard;
}

void SetupView::renderEmulatorStep(const SetupController &s, bool busy, bool licenseCard) {
    // The steps are numbered as they are shown: without the licence card the emulator is 2.
    setText(m_emulatorHeadline, licenseCard ? QStringLiteral("3. Emulator") : QStringLiteral("2. Emulator"));
    const bool installed = s.emulatorReady() && s.platformToolsReady() && s.sdkToolsReady();
    // The emulator is there but the SDK folder lacks its own command line tools (set up
    // with Homebrew's copy alone): one press adds them, nothing else is installed again.
    const bool toolsOnly = s.emulatorReady() && s.platformToolsReady() && !s.sdkToolsReady();
    m_emulator.icon->setOk(installed);
    QString detail;
    if (installed)
        detail = QStringLiteral("Installed");
    else if (!s.cmdlineReady() || !s.javaReady())
        detail = QStringLiteral("Finish the requirements first.");
    else if (!s.licensesAccepted())
        detail = QStringLiteral("Accept the SDK licenses first.");
    else if (toolsOnly)
        detail = QStringLiteral("The emulator is installed, but phones are made with command line tools inside the "
                                "SDK folder, and it has none: Homebrew's copy cannot see the SDK's system images. "
                                "About 150 MB.");
    else
        detail = QStringLiteral("Runs sdkmanager for emulator, platform-tools and the SDK's own command line tools. "
                                "sdkmanager does not report the download size beforehand; expect several hundred MB.");
    setText(m_emulator.detail, detail);
    setText(m_emulator.title, toolsOnly ? QStringLiteral("Command line tools in the SDK folder")
                                        : QStringLiteral("Emulator and platform tools (adb)"));
    m_emulator.button->setText(toolsOnly ? QStringLiteral("Install them") : QStringLiteral("Install the emulator"));
    m_emulator.button->setVisible(!installed);
    m_emulator.button->setEnabled(s.cmdlineReady() && s.javaReady() && s.licensesAccepted() && !busy);
}
