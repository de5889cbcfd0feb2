#include "NewPhoneSheet.h"

#include "sdk/AndroidTools.h"
#include "sdk/DiskSpace.h"

#include "ImageInstallProblem.h"
#include "phones/PhoneStore.h"
#include "setup/SetupController.h"
#include "process/JobRunner.h"
#include "sdk/SdkWriters.h"
#include "text/TextLines.h"
#include "widgets/DetailsBox.h"
#include "widgets/JobLogView.h"
#include "widgets/LabelledPicker.h"
#include "widgets/RenderCoalescer.h"
#include "widgets/Spinner.h"
#include "widgets/Style.h"
#include "widgets/WrappingText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

const QString kNameRule = QStringLiteral("Letters (A to Z), digits, full stops, underscores and hyphens, without spaces.");
// 255 bytes for the folder name less the ".avd" that avdmanager adds.
constexpr int kMaxNameLength = 255 - 4;
// At most six lines of a raw listing, with an ellipsis when lines were left out.
QString firstSixLines(const QString &text) {
    // A carriage return ends a line too (sdkmanager redraws its progress bar with it).
    QStringList lines = TextLines::split(text);
    if (lines.size() <= 6)
        return lines.join(QLatin1Char('\n'));
    lines = lines.mid(0, 6);
    lines.last() += QStringLiteral(" \u2026");
    return lines.join(QLatin1Char('\n'));
}

QWidget *busyRow(const QString &text, const char *name, QWidget *parent) {
    auto *row = new QWidget(parent);
    row->setObjectName(QString::fromLatin1(name));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(0, 0, 0, 0);
    line->setSpacing(6);
    line->addWidget(new Spinner(row));
    line->addWidget(new QLabel(text, row), 1);
    return row;
}

QWidget *rawListing(const QString &heading, const char *name, const char *textName, WrappingText **out,
                    QWidget *parent) {
    auto *box = new QWidget(parent);
    box->setObjectName(QString::fromLatin1(name));
    auto *column = new QVBoxLayout(box);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    auto *title = new QLabel(heading, box);
    Style::setTone(title, Style::Tone::Orange);
    auto *text = new WrappingText(box);
    text->setObjectName(QString::fromLatin1(textName));
    Style::apply(text, Style::Text::MonoCaption);
    column->addWidget(title);
    column->addWidget(text);
    *out = text;
    return box;
}

} // namespace

NewPhoneSheet::NewPhoneSheet(PhoneStore *store, QWidget *parent) : NewPhoneSheet(store, nullptr, parent) {}

NewPhoneSheet::NewPhoneSheet(PhoneStore *store, SetupController *setup, QWidget *parent)
    : QDialog(parent, Qt::Sheet), m_store(store), m_setup(setup),
      m_coalescer(new RenderCoalescer([this] { render(); }, this)) {
    setObjectName(QStringLiteral("newPhoneSheet"));
    setWindowModality(Qt::WindowModal);
    setWindowTitle(QStringLiteral("New phone"));

    // Everything but Close and Create scrolls, so the sheet never outgrows the screen and
    // the two buttons stay at its bottom edge.
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 20);
    outer->setSpacing(12);
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(QStringLiteral("sheetScroll"));
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_content = new QWidget(m_scroll);
    m_content->setObjectName(QStringLiteral("sheetContent"));
    m_scroll->setWidget(m_content);
    m_scroll->viewport()->setAutoFillBackground(false);
    m_content->setAutoFillBackground(false);
    outer->addWidget(m_scroll, 1);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(20, 20, 20, 0);
    column->setSpacing(12);

    auto *title = new QLabel(QStringLiteral("New phone"), this);
    title->setObjectName(QStringLiteral("sheetTitle"));
    QFont titleFont = Style::font(Style::Text::Title3, font());
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);

    {
        auto *nameRow = new QHBoxLayout;
        nameRow->setSpacing(6);
        auto *nameLabel = new QLabel(QStringLiteral("Name"), this);
        nameLabel->setObjectName(QStringLiteral("nameLabel"));
        m_name = new QLineEdit(QStringLiteral("Pixel_Phone"), this);
        m_name->setObjectName(QStringLiteral("nameField"));
        nameLabel->setBuddy(m_name);
        // The name becomes the phone's folder, <name>.avd, and a file system takes at most
        // 255 bytes for a folder's name; a valid name is ASCII, one byte a character.
        m_name->setMaxLength(kMaxNameLength);
        nameRow->addWidget(nameLabel);
        nameRow->addWidget(m_name, 1);
        column->addLayout(nameRow);
    }
    // The rule stands below the field before anything is typed; a name that breaks it turns
    // the line red with the reason, in the same place and the same height, so the sheet
    // does not change size as the user types.
    m_nameProblem = new QLabel(kNameRule, this);
    m_nameProblem->setObjectName(QStringLiteral("nameProblem"));
    m_nameProblem->setTextFormat(Qt::PlainText);
    m_nameProblem->setWordWrap(true);
    Style::apply(m_nameProblem, Style::Text::Caption);
    Style::makeSecondary(m_nameProblem);
    m_nameProblem->setMinimumHeight(2 * m_nameProblem->fontMetrics().lineSpacing());
    m_nameProblem->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(m_nameProblem);

    m_devicesLoading = busyRow(QStringLiteral("Reading phone models\u2026"), "devicesLoading", this);
    column->addWidget(m_devicesLoading);
    column->addWidget(labelledPicker(QStringLiteral("Model"), "modelPicker", &m_model, this));
    m_rawDevices = rawListing(QStringLiteral("Could not read the model list. Raw avdmanager text:"), "rawDeviceBox",
                              "rawDeviceListing", &m_rawDevicesText, this);
    column->addWidget(m_rawDevices);

    m_googlePlay = new QCheckBox(QStringLiteral("Google Play"), this);
    m_googlePlay->setObjectName(QStringLiteral("googlePlayToggle"));
    column->addWidget(m_googlePlay);
    auto *note = new QLabel(
        QStringLiteral("Only Google Play images include the Play Store app. Plain Google APIs images do not."), this);
    note->setObjectName(QStringLiteral("playNote"));
    Style::apply(note, Style::Text::Caption);
    Style::makeSecondary(note);
    note->setWordWrap(true);
    column->addWidget(note);

    m_imagesLoading =
        busyRow(QStringLiteral("Reading Android versions from sdkmanager (needs internet)\u2026"), "imagesLoading", this);
    column->addWidget(m_imagesLoading);
    column->addWidget(labelledPicker(QStringLiteral("Android version"), "versionPicker", &m_version, this));
    m_rawImages = rawListing(QStringLiteral("No arm64 images were recognised. Raw sdkmanager text:"), "rawImageBox",
                             "rawImageListing", &m_rawImagesText, this);
    column->addWidget(m_rawImages);

    m_installed = new QLabel(QStringLiteral("System image installed."), this);
    m_installed->setObjectName(QStringLiteral("imageInstalled"));
    Style::setTone(m_installed, Style::Tone::Green);
    column->addWidget(m_installed);
    m_installRow = new QWidget(this);
    m_installRow->setObjectName(QStringLiteral("installRow"));
    {
        auto *line = new QHBoxLayout(m_installRow);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto *text = new QLabel(QStringLiteral("This system image is not installed (about 1.5 GB)."), m_installRow);
        text->setObjectName(QStringLiteral("imageMissing"));
        m_install = new QPushButton(QStringLiteral("Install it"), m_installRow);
        m_install->setObjectName(QStringLiteral("installButton"));
        m_install->setAutoDefault(false);
        line->addWidget(text);
        line->addWidget(m_install);
        line->addStretch(1);
    }
    column->addWidget(m_installRow);
    m_writerNote = new QLabel(this);
    m_writerNote->setObjectName(QStringLiteral("sdkWriterNote"));
    m_writerNote->setTextFormat(Qt::PlainText);
    m_writerNote->setWordWrap(true);
    Style::apply(m_writerNote, Style::Text::Caption);
    Style::makeSecondary(m_writerNote);
    column->addWidget(m_writerNote);

    // The job log shows itself when the job has lines; its box decides whether this
    // sheet has anything to do with them.
    m_jobLogBox = new QWidget(this);
    m_jobLogBox->setObjectName(QStringLiteral("imageJobBox"));
    auto *jobLogLine = new QVBoxLayout(m_jobLogBox);
    jobLogLine->setContentsMargins(0, 0, 0, 0);
    m_jobLog = new JobLogView(m_store ? m_store->imageJob() : nullptr, m_jobLogBox);
    m_jobLog->setObjectName(QStringLiteral("imageJobLog"));
    jobLogLine->addWidget(m_jobLog);
    column->addWidget(m_jobLogBox);
    m_problem = new ImageInstallProblem(setup, this);
    column->addWidget(m_problem);

    m_error = new DetailsBox(this);
    m_error->setObjectName(QStringLiteral("createError"));
    column->addWidget(m_error);

    column->addStretch(1);  // a taller window keeps the 12-point rhythm above the buttons
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 0, 20, 0);
    buttons->addStretch(1);
    m_close = new QPushButton(QStringLiteral("Close"), this);
    m_close->setObjectName(QStringLiteral("closeButton"));
    m_close->setAutoDefault(false);
    m_create = new QPushButton(QStringLiteral("Create"), this);
    m_create->setObjectName(QStringLiteral("createButton"));
    m_create->setDefault(true);  // Return creates
    buttons->addWidget(m_close);
    buttons->addWidget(m_create);
    outer->addLayout(buttons);

    connect(m_name, &QLineEdit::textChanged, this, &NewPhoneSheet::scheduleRender);
    connect(m_model, &QComboBox::activated, this, [this](int index) {
        m_choices.chooseDevice(m_model->itemData(index).toString());
        scheduleRender();
    });
    connect(m_version, &QComboBox::activated, this, [this](int index) {
        m_choices.chooseVersion(m_version->itemData(index).toInt());
        scheduleRender();
    });
    connect(m_googlePlay, &QCheckBox::toggled, this, &NewPhoneSheet::setPlayStore);
    connect(m_install, &QPushButton::clicked, this, &NewPhoneSheet::installChosenImage);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_create, &QPushButton::clicked, this, &NewPhoneSheet::create);
    if (m_store)
        connect(m_store, &PhoneStore::changed, this, &NewPhoneSheet::scheduleRender);
    connect(&SdkWriters::instance(), &SdkWriters::changed, this, &NewPhoneSheet::scheduleRender);
    if (m_setup)
        connect(m_setup, &SetupController::changed, this, &NewPhoneSheet::scheduleRender);

    setFixedWidth(560);
    render();
}

NewPhoneSheet::~NewPhoneSheet() = default;

QString NewPhoneSheet::name() const { return m_name->text(); }

const NewPhoneChoices &NewPhoneSheet::choices() const {
    // The store's lists are shared, not copied, so taking them on every question is cheap.
    if (m_store)
        m_choices.setLists(m_store->devices(), m_store->images(), m_store->phones());
    else
        m_choices.setLists({}, {}, {});
    return m_choices;
}

std::optional<QString> NewPhoneSheet::nameProblem() const { return choices().nameProblem(m_name->text()); }

bool NewPhoneSheet::canCreate() const {
    const bool jobRunning = m_store && m_store->imageJob() && m_store->imageJob()->isRunning();
    return choices().canCreate(m_name->text(), m_creating || jobRunning);
}

void NewPhoneSheet::installChosenImage() {
    const std::optional<SystemImage> image = chosenImage();
    if (!image || !m_store)
        return;
    // A download that fills the disk half-way fails only after a long wait: ask first.
    const DiskSpace::Check space = DiskSpace::checkImageInstall(AndroidTools::sdkRoot());
    if (space.enough()) {
        m_installedHere = true;
        m_store->installImage(*image);  // the result is not used; the store reloads the images
        return;
    }
    QPointer<NewPhoneSheet> self(this);
    const SystemImage chosen = *image;
    m_asker(this,
            {QStringLiteral("Not enough free disk space"),
             space.sentence(QStringLiteral("install this system image")) +
                 QStringLiteral(" The install may fail part-way."),
             QStringLiteral("Install anyway")},
            [self, chosen](bool confirmed) {
                if (confirmed && self && self->m_store) {
                    self->m_installedHere = true;
                    self->m_store->installImage(chosen);
                }
            });
}

void NewPhoneSheet::showEvent(QShowEvent *event) {
    QDialog::showEvent(event);
    if (!m_loaded) {
        m_loaded = true;
        load();
    }
}

void NewPhoneSheet::load() {
    if (!m_store)
        return;
    // An install that outlived an earlier sheet is shown again, running or failed: its
    // image is the choice, so its log or its failure is in view.
    const std::optional<ImageInstallOutcome> &failed = m_store->imageInstallFailure();
    choices();
    m_choices.open(m_store->installingImage(), failed ? std::optional<QString>(failed->imageId) : std::nullopt);
    scheduleRender();
    [](QPointer<PhoneStore> store) -> QCoro::Task<> {
        if (store && store->devices().isEmpty())
            co_await store->loadDevices();
        if (store)
            co_await store->loadImages();
    }(m_store);
}

void NewPhoneSheet::fixAPI() {
    choices();
    m_choices.fixApi();
}

void NewPhoneSheet::chooseApi(int api) {
    choices();
    m_choices.chooseApi(api);
    scheduleRender();
}

void NewPhoneSheet::setPlayStore(bool on) {
    choices();
    if (m_choices.setPlayStore(on))
        scheduleRender();
}

void NewPhoneSheet::create() {
    const auto image = chosenImage();
    const auto device = chosenDevice();
    if (!image || !device)
        return;
    m_creating = true;
    m_errorText.reset();
    render();
    runCreate(m_name->text(), *device, *image);
}

QCoro::Task<> NewPhoneSheet::runCreate(QString name, DeviceDef device, SystemImage image) {
    QPointer<NewPhoneSheet> self(this);
    QPointer<PhoneStore> store = m_store;
    if (!store)
        co_return;
    const Outcome created = co_await store->createPhone(name, device, image);
    if (!self)
        co_return;  // closed meanwhile; the store has recorded the outcome itself
    m_creating = false;
    if (!created) {
        m_errorText = created.error();
        render();
    } else {
        accept();
    }
}

void NewPhoneSheet::scheduleRender() { m_coalescer->markDirty(); }

void NewPhoneSheet::takeStoreChanges() {
    choices();
    if (m_store && m_loaded)
        m_choices.takeListChanges();
}

void NewPhoneSheet::render() {
    if (!m_store)
        return;
    takeStoreChanges();

    m_devicesLoading->setVisible(m_store->devicesLoading());
    const QList<DeviceDef> &devices = m_store->devices();
    bool sameModels = m_model->count() == devices.size();
    for (int i = 0; sameModels && i < devices.size(); ++i)
        sameModels = m_model->itemData(i).toString() == devices[i].id && m_model->itemText(i) == devices[i].name;
    if (!sameModels) {
        QSignalBlocker block(m_model);
        m_model->clear();
        for (const DeviceDef &device : devices)
            m_model->addItem(device.name, device.id);
    }
    {
        QSignalBlocker block(m_model);
        m_model->setCurrentIndex(m_model->findData(m_choices.deviceId()));
    }
    if (const auto &raw = m_store->rawDeviceListing()) {
        m_rawDevicesText->setText(firstSixLines(*raw));
        m_rawDevices->show();
    } else {
        m_rawDevices->hide();
    }

    {
        QSignalBlocker block(m_googlePlay);
        m_googlePlay->setChecked(m_choices.playStore());
    }
    m_imagesLoading->setVisible(m_store->imagesLoading());
    const QList<int> choices = apiChoices();
    QStringList labels;
    for (int level : choices)
        labels << label(level);
    if (choices != m_shownChoices || labels != m_shownLabels) {
        QSignalBlocker block(m_version);
        m_version->clear();
        for (int i = 0; i < choices.size(); ++i)
            m_version->addItem(labels[i], choices[i]);
        m_shownChoices = choices;
        m_shownLabels = labels;
    }
    {
        QSignalBlocker block(m_version);
        m_version->setCurrentIndex(m_version->findData(m_choices.api()));
    }
    if (const auto &raw = m_store->rawImageListing()) {
        m_rawImagesText->setText(firstSixLines(*raw));
        m_rawImages->show();
    } else {
        m_rawImages->hide();
    }

    const bool jobRunning = m_store->imageJob() && m_store->imageJob()->isRunning();
    const auto image = chosenImage();
    m_installed->setVisible(image && image->installed);
    m_installRow->setVisible(image && !image->installed);
    // The Setup tab's job writes the SDK folder too; one writer at a time.
    const JobRunner *otherWriter = SdkWriters::instance().runningBesides(m_store->imageJob());
    m_install->setEnabled(!jobRunning && !otherWriter);
    m_writerNote->setVisible(otherWriter && image && !image->installed);
    if (otherWriter)
        m_writerNote->setText(QStringLiteral("The Setup tab is busy: %1. The image can be installed when it has finished.")
                                  .arg(otherWriter->title()));

    if (m_errorText) {
        if (m_error->isHidden()) {
            m_error->setOpen(false);
            m_error->setTexts(QStringLiteral("avdmanager could not create the phone."), *m_errorText);
        } else if (m_error->details() != *m_errorText) {
            m_error->setTexts(QStringLiteral("avdmanager could not create the phone."), *m_errorText);
        }
        m_error->show();
    } else {
        m_error->hide();
    }

    // The name follows the proposal (a new model chosen, a phone of that name listed)
    // until someone changes the field; a typed name is never replaced.
    if (!m_creating) {
        if (const std::optional<QString> proposal = m_choices.followProposal(m_name->text())) {
            QSignalBlocker block(m_name);
            m_name->setText(*proposal);
        }
    }
    const std::optional<QString> problem = nameProblem();
    const QString ruleLine = problem.value_or(kNameRule);
    if (m_nameProblem->text() != ruleLine)
        m_nameProblem->setText(ruleLine);
    Style::setTone(m_nameProblem, problem ? Style::Tone::Red : Style::Tone::Secondary);
    // A sheet opened again does not show an earlier sheet's install, unless that install
    // still runs for the image chosen here.
    const std::optional<SystemImage> &installing = m_store->installingImage();
    const bool runsForChosen = jobRunning && image && installing && installing->id == image->id;
    m_jobLogBox->setVisible(m_installedHere || runsForChosen);
    // The failure of the chosen image's last install, in the sheet the user looks at.
    const std::optional<ImageInstallOutcome> &failure = m_store->imageInstallFailure();
    const bool failedHere = failure && !jobRunning && image && !image->installed && failure->imageId == image->id;
    m_problem->render(failedHere ? failure : std::nullopt);

    m_create->setEnabled(canCreate());
    fitToScreen();
}

void NewPhoneSheet::setAvailableHeight(std::optional<int> height) {
    m_availableHeight = height;
    fitToScreen();
}

int NewPhoneSheet::availableHeight() const {
    if (m_availableHeight)
        return *m_availableHeight;
    const QScreen *shownOn = parentWidget() ? parentWidget()->screen() : screen();
    // What a window manager's title bar and a little air above the Dock take.
    return shownOn ? shownOn->availableGeometry().height() - 60 : 600;
}

void NewPhoneSheet::fitToScreen() {
    const int width = this->width() > 0 ? this->width() : 560;
    QLayout *content = m_content->layout();
    content->activate();
    const int wanted = content->hasHeightForWidth() ? content->totalHeightForWidth(width) : content->totalSizeHint().height();
    const QMargins outer = layout()->contentsMargins();
    const int below = layout()->spacing() + m_create->sizeHint().height() + outer.top() + outer.bottom();
    const int scrollHeight = qMax(120, qMin(wanted, availableHeight() - below));
    if (m_scroll->height() != scrollHeight || height() != scrollHeight + below) {
        m_scroll->setFixedHeight(scrollHeight);
        setFixedHeight(scrollHeight + below);
    }
}
