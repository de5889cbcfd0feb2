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
#include "widgets/RenderCoalescer.h"
#include "widgets/Style.h"
#include "widgets/WrappingText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>

#include <algorithm>

namespace {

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

} // namespace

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

Result<> NewPhoneSheet::checkName() const { return choices().checkName(m_name->text()); }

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
    //: %1 is the sentence on the disk space, such as "There is not enough free disk space to
    //: install this system image: 1.2 GB free, 2.5 GB needed."
    const QString message = tr("%1 The install may fail part-way.").arg(space.imageInstallSentence());
    m_asker(this, {tr("Not enough free disk space"), message, tr("Install anyway")},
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
    m_created = Result<>::success();
    render();
    runCreate(m_name->text(), *device, *image);
}

QCoro::Task<> NewPhoneSheet::runCreate(QString name, DeviceDef device, SystemImage image) {
    QPointer<NewPhoneSheet> self(this);
    QPointer<PhoneStore> store = m_store;
    if (!store)
        co_return;
    const Result<> created = co_await store->createPhone(name, device, image);
    if (!self)
        co_return;  // closed meanwhile; the store has recorded the outcome itself
    m_creating = false;
    m_created = created;
    if (!created)
        render();
    else
        accept();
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
    renderModels();
    renderVersions();
    renderInstall();
    renderCreateError();
    renderName();
    m_create->setEnabled(canCreate());
    fitToScreen();
}

void NewPhoneSheet::renderModels() {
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
}

void NewPhoneSheet::renderVersions() {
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
}

// The chosen image: installed, or what installing it takes, its install's log or failure.
void NewPhoneSheet::renderInstall() {
    const bool jobRunning = m_store->imageJob() && m_store->imageJob()->isRunning();
    const auto image = chosenImage();
    m_installed->setVisible(image && image->installed);
    m_installRow->setVisible(image && !image->installed);
    // The Setup tab's job writes the SDK folder too; one writer at a time.
    const JobRunner *otherWriter = SdkWriters::instance().runningBesides(m_store->imageJob());
    m_install->setEnabled(!jobRunning && !otherWriter);
    m_writerNote->setVisible(otherWriter && image && !image->installed);
    //: %1 is the Setup tab's running job, such as "Installing the emulator".
    if (otherWriter)
        m_writerNote->setText(tr("The Setup tab is busy: %1. The image can be installed when it has finished.")
                                  .arg(otherWriter->title()));

    // A sheet opened again does not show an earlier sheet's install, unless that install
    // still runs for the image chosen here.
    const std::optional<SystemImage> &installing = m_store->installingImage();
    const bool runsForChosen = jobRunning && image && installing && installing->id == image->id;
    m_jobLogBox->setVisible(m_installedHere || runsForChosen);
    // The failure of the chosen image's last install, in the sheet the user looks at.
    const std::optional<ImageInstallOutcome> &failure = m_store->imageInstallFailure();
    const bool failedHere = failure && !jobRunning && image && !image->installed && failure->imageId == image->id;
    m_problem->render(failedHere ? failure : std::nullopt);
}

void NewPhoneSheet::renderCreateError() {
    if (!m_created) {
        // What avdmanager printed, or why it could not run, goes under Show Details.
        const QString details = m_created.error();
        if (m_error->isHidden()) {
            m_error->setOpen(false);
            m_error->setTexts(tr("avdmanager could not create the phone."), details);
        } else if (m_error->details() != details) {
            m_error->setTexts(tr("avdmanager could not create the phone."), details);
        }
        m_error->show();
    } else {
        m_error->hide();
    }
}

void NewPhoneSheet::renderName() {
    // The name follows the proposal (a new model chosen, a phone of that name listed)
    // until someone changes the field; a typed name is never replaced.
    if (!m_creating) {
        if (const std::optional<QString> proposal = m_choices.followProposal(m_name->text())) {
            QSignalBlocker block(m_name);
            m_name->setText(*proposal);
        }
    }
    const Result<> name = checkName();
    const QString ruleLine = name ? nameRule() : name.error();
    if (m_nameProblem->text() != ruleLine)
        m_nameProblem->setText(ruleLine);
    Style::setTone(m_nameProblem, name ? Style::Tone::Secondary : Style::Tone::Red);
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
