// The widgets of the New phone sheet, made once when the sheet is; NewPhoneSheet.cpp
// fills them in.

#include "NewPhoneSheet.h"

#include "ImageInstallProblem.h"
#include "ObjectNames.h"
#include "phones/PhoneStore.h"
#include "sdk/SdkWriters.h"
#include "setup/SetupController.h"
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
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// 255 bytes for the folder name less the ".avd" that avdmanager adds.
constexpr int kMaxNameLength = 255 - 4;

// Builds a spinner and a text as one named widget, so that hiding or showing the returned row
// covers both. The text has stretch 1 and takes the width the spinner leaves. The caller still has
// to put the row into a layout.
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

// Returns the whole block, heading and text, and hands the text widget back through out. The
// caller keeps both: the box to show or hide the block, the text to fill in the listing. out is
// written without a check, so it must point to a real pointer, as &m_rawDevicesText does.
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

QString NewPhoneSheet::nameRule() {
    return tr("Letters (A to Z), digits, full stops, underscores and hyphens, without spaces.");
}

// Passes null for setup: connectControls() then leaves out that connection, and
// ImageInstallProblem receives the null.
NewPhoneSheet::NewPhoneSheet(PhoneStore *store, QWidget *parent) : NewPhoneSheet(store, nullptr, parent) {}

// The steps build on each other. The add methods create the widgets from top to bottom,
// connectControls() needs those pointers, and render() comes last because it updates the finished
// widgets. A control added later has to exist before connectControls() runs.
NewPhoneSheet::NewPhoneSheet(PhoneStore *store, SetupController *setup, QWidget *parent)
    : QDialog(parent, Qt::Sheet), m_store(store), m_setup(setup),
      m_coalescer(new RenderCoalescer([this] { render(); }, this)) {
    setObjectName(ObjectNames::newPhoneSheet);
    setWindowModality(Qt::WindowModal);
    setWindowTitle(tr("New phone"));

    // Everything but Close and Create scrolls, so the sheet never outgrows the screen and
    // the two buttons stay at its bottom edge.
    auto *outer = new QVBoxLayout(this);
    // No side margins here: the column and the button row each bring their own 20, so the scroll
    // area spans the full width and its bar sits at the sheet's edge. Of the fixed 560, that
    // leaves 560 - 20 - 20 = 520 for the rows while no scroll bar takes room.
    outer->setContentsMargins(0, 0, 0, 20);
    outer->setSpacing(12);
    QVBoxLayout *column = addScrollArea(outer);
    // The add methods create their rows with the sheet as parent; putting them into the column
    // moves them under m_content, since a layout reparents the widgets it manages. Whatever skips
    // the column stays outside the scrolling part.
    addNameRows(column);
    addModelRows(column);
    addImageRows(column, setup);
    column->addStretch(1);  // a taller window keeps the 12-point rhythm above the buttons
    addButtons(outer);
    connectControls();

    setFixedWidth(560);
    render();
}

QVBoxLayout *NewPhoneSheet::addScrollArea(QVBoxLayout *outer) {
    m_scroll = new QScrollArea(this);
    m_scroll->setObjectName(ObjectNames::sheetScroll);
    // Lets the content follow the width of the viewport, so word-wrapped labels break their lines
    // to fit. With the horizontal bar off, a wider row would be cut off with no bar to reach the
    // rest.
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_content = new QWidget(m_scroll);
    m_content->setObjectName(ObjectNames::sheetContent);
    m_scroll->setWidget(m_content);
    m_scroll->viewport()->setAutoFillBackground(false);
    // Has to follow setWidget(), which turns autoFillBackground on for the widget it takes; set
    // earlier, this would be undone and the content would paint its own background.
    m_content->setAutoFillBackground(false);
    outer->addWidget(m_scroll, 1);
    auto *column = new QVBoxLayout(m_content);
    column->setContentsMargins(20, 20, 20, 0);
    column->setSpacing(12);
    return column;
}

void NewPhoneSheet::addNameRows(QVBoxLayout *column) {
    auto *title = new QLabel(tr("New phone"), this);
    title->setObjectName(ObjectNames::sheetTitle);
    QFont titleFont = Style::font(Style::Text::Title3, font());
    titleFont.setBold(true);
    title->setFont(titleFont);
    column->addWidget(title);

    {
        auto *nameRow = new QHBoxLayout;
        nameRow->setSpacing(6);
        //: The phone's name.
        auto *nameLabel = new QLabel(tr("Name"), this);
        nameLabel->setObjectName(ObjectNames::nameLabel);
        // The starting text already keeps to nameRule(), and it is set before connectControls(),
        // so it schedules no render.
        m_name = new QLineEdit(QStringLiteral("Pixel_Phone"), this);
        m_name->setObjectName(ObjectNames::nameField);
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
    m_nameProblem = new QLabel(nameRule(), this);
    m_nameProblem->setObjectName(ObjectNames::nameProblem);
    // Plain text, so that a reason containing something like <b> is shown as it stands and not
    // read as markup.
    m_nameProblem->setTextFormat(Qt::PlainText);
    m_nameProblem->setWordWrap(true);
    Style::apply(m_nameProblem, Style::Text::Caption);
    Style::makeSecondary(m_nameProblem);
    // Room for two lines, measured after Style::apply() so that the caption's font counts: a line
    // spacing of 14 would give 28. It is a minimum, so a text that wraps to three lines would
    // still make the label grow.
    m_nameProblem->setMinimumHeight(2 * m_nameProblem->fontMetrics().lineSpacing());
    m_nameProblem->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    column->addWidget(m_nameProblem);

}

// Builds the loading row, the picker and the raw listing side by side in the column and hides none
// of them; which ones show is left to rendering.
void NewPhoneSheet::addModelRows(QVBoxLayout *column) {
    m_devicesLoading = busyRow(tr("Reading phone models…"), ObjectNames::devicesLoading, this);
    column->addWidget(m_devicesLoading);
    //: The phone model, such as Pixel 7.
    column->addWidget(labelledPicker(tr("Model"), ObjectNames::modelPicker, &m_model, this));
    m_rawDevices = rawListing(tr("Could not read the model list. Raw avdmanager text:"), ObjectNames::rawDeviceBox,
                              ObjectNames::rawDeviceListing, &m_rawDevicesText, this);
    column->addWidget(m_rawDevices);

    m_googlePlay = new QCheckBox(QStringLiteral("Google Play"), this);
    m_googlePlay->setObjectName(ObjectNames::googlePlayToggle);
    column->addWidget(m_googlePlay);
    auto *note = new QLabel(
        tr("Only Google Play images include the Play Store app. Plain Google APIs images do not."), this);
    note->setObjectName(ObjectNames::playNote);
    Style::apply(note, Style::Text::Caption);
    Style::makeSecondary(note);
    note->setWordWrap(true);
    column->addWidget(note);

}

void NewPhoneSheet::addImageRows(QVBoxLayout *column, SetupController *setup) {
    m_imagesLoading =
        busyRow(tr("Reading Android versions from sdkmanager (needs internet)…"), ObjectNames::imagesLoading, this);
    column->addWidget(m_imagesLoading);
    column->addWidget(labelledPicker(tr("Android version"), ObjectNames::versionPicker, &m_version, this));
    m_rawImages = rawListing(tr("No arm64 images were recognised. Raw sdkmanager text:"), ObjectNames::rawImageBox,
                             ObjectNames::rawImageListing, &m_rawImagesText, this);
    column->addWidget(m_rawImages);

    m_installed = new QLabel(tr("System image installed."), this);
    m_installed->setObjectName(ObjectNames::imageInstalled);
    Style::setTone(m_installed, Style::Tone::Green);
    column->addWidget(m_installed);
    // A widget and not a bare layout, because a layout cannot be hidden: this way the text and its
    // button can come and go in one step.
    m_installRow = new QWidget(this);
    m_installRow->setObjectName(ObjectNames::installRow);
    {
        auto *line = new QHBoxLayout(m_installRow);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(8);
        auto *text = new QLabel(tr("This system image is not installed (about 1.5 GB)."), m_installRow);
        text->setObjectName(ObjectNames::imageMissing);
        m_install = new QPushButton(tr("Install it"), m_installRow);
        m_install->setObjectName(ObjectNames::installButton);
        // Push buttons in a QDialog are autoDefault unless told otherwise, and one with the focus
        // would take Return away from Create. Close is set the same way.
        m_install->setAutoDefault(false);
        line->addWidget(text);
        line->addWidget(m_install);
        line->addStretch(1);
    }
    column->addWidget(m_installRow);
    m_writerNote = new QLabel(this);
    m_writerNote->setObjectName(ObjectNames::sdkWriterNote);
    m_writerNote->setTextFormat(Qt::PlainText);
    m_writerNote->setWordWrap(true);
    Style::apply(m_writerNote, Style::Text::Caption);
    Style::makeSecondary(m_writerNote);
    column->addWidget(m_writerNote);

    // The job log shows itself when the job has lines; its box decides whether this
    // sheet has anything to do with them.
    m_jobLogBox = new QWidget(this);
    m_jobLogBox->setObjectName(ObjectNames::imageJobBox);
    auto *jobLogLine = new QVBoxLayout(m_jobLogBox);
    jobLogLine->setContentsMargins(0, 0, 0, 0);
    // The job is taken from the store at this one point; with a null store the view is given a
    // null job.
    m_jobLog = new JobLogView(m_store ? m_store->imageJob() : nullptr, m_jobLogBox);
    m_jobLog->setObjectName(ObjectNames::imageJobLog);
    jobLogLine->addWidget(m_jobLog);
    column->addWidget(m_jobLogBox);
    m_problem = new ImageInstallProblem(setup, this);
    column->addWidget(m_problem);

    m_error = new DetailsBox(this);
    m_error->setObjectName(ObjectNames::createError);
    column->addWidget(m_error);

}

void NewPhoneSheet::addButtons(QVBoxLayout *outer) {
    auto *buttons = new QHBoxLayout;
    buttons->setContentsMargins(20, 0, 20, 0);
    buttons->addStretch(1);
    m_close = new QPushButton(tr("Close"), this);
    m_close->setObjectName(ObjectNames::closeButton);
    m_close->setAutoDefault(false);
    //: Creates the phone.
    m_create = new QPushButton(tr("Create"), this);
    m_create->setObjectName(ObjectNames::createButton);
    m_create->setDefault(true);  // Return creates
    buttons->addWidget(m_close);
    buttons->addWidget(m_create);
    outer->addLayout(buttons);
}

void NewPhoneSheet::connectControls() {
    connect(m_name, &QLineEdit::textChanged, this, &NewPhoneSheet::scheduleRender);
    // activated comes only from the user's pick, unlike currentIndexChanged, so refilling the
    // picker in code does not come back as a choice. The device id travels as item data, so the
    // index has no meaning beyond the picker.
    connect(m_model, &QComboBox::activated, this, [this](int index) {
        m_choices.chooseDevice(m_model->itemData(index).toString());
        scheduleRender();
    });
    connect(m_version, &QComboBox::activated, this, [this](int index) {
        // Relies on a number in the item data: toInt() gives 0 for data that is not one.
        m_choices.chooseVersion(m_version->itemData(index).toInt());
        scheduleRender();
    });
    // toggled also fires when code changes the box, so setPlayStore() runs then too; setting the
    // state the box already has emits nothing.
    connect(m_googlePlay, &QCheckBox::toggled, this, &NewPhoneSheet::setPlayStore);
    connect(m_install, &QPushButton::clicked, this, &NewPhoneSheet::installChosenImage);
    connect(m_close, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_create, &QPushButton::clicked, this, &NewPhoneSheet::create);
    if (m_store)
        connect(m_store, &PhoneStore::changed, this, &NewPhoneSheet::scheduleRender);
    connect(&SdkWriters::instance(), &SdkWriters::changed, this, &NewPhoneSheet::scheduleRender);
    if (m_setup)
        connect(m_setup, &SetupController::changed, this, &NewPhoneSheet::scheduleRender);
}
