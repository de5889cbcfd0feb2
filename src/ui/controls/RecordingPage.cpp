/*
 * Lets the user choose a folder, start and stop a screen recording of the phone, and watch its
 * running time. The ScreenRecorder does the recording and holds the state; the page asks it for
 * that state in render() and keeps just the folder and the phone's name itself. Button clicks go
 * to the recorder, whose changed and finished signals come back to update the page, while a timer
 * refreshes the time in between. Messages and errors leave through the status signal.
 */
#include "RecordingPage.h"

#include "ObjectNames.h"
#include "controls/ScreenRecorder.h"
#include "widgets/Style.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QPushButton>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>

RecordingPage::RecordingPage(QString serial, QString phoneName, QWidget *parent)
    : QWidget(parent), m_phoneName(std::move(phoneName)), m_recorder(new ScreenRecorder(std::move(serial), this)),
      m_tick(new QTimer(this)) {
    auto *box = new QVBoxLayout(this);
    auto *form = new QFormLayout;
    m_folderLabel = new QLabel(this);
    m_folderLabel->setObjectName(ObjectNames::recordingFolder);
    //: Chooses the folder the recordings are saved in
    auto *choose = new QPushButton(tr("Choose…"), this);
    choose->setObjectName(ObjectNames::chooseRecordingFolder);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folderLabel, 1);
    folderRow->addWidget(choose);
    form->addRow(tr("Save in:"), folderRow);
    box->addLayout(form);
    auto *buttons = new QHBoxLayout;
    m_record = new QPushButton(tr("Record"), this);
    m_record->setObjectName(ObjectNames::recordButton);
    m_stop = new QPushButton(tr("Stop", "recording"), this);
    m_stop->setObjectName(ObjectNames::stopRecordingButton);
    m_time = Style::label({}, Style::Text::Title3, this);
    m_time->setObjectName(ObjectNames::recordingTime);
    buttons->addWidget(m_record);
    buttons->addWidget(m_stop);
    buttons->addWidget(m_time, 1);
    box->addLayout(buttons);
    auto *hint = Style::label(tr("Recordings have no time limit. They are saved as H.264 video (.h264), "
                                 "which VLC and IINA play; a short pause may fall between each three minutes."),
                              Style::Text::Caption, this, Style::Wrap::Yes);
    Style::makeSecondary(hint);
    box->addWidget(hint);
    box->addStretch(1);

    // Cancelling the dialog gives an empty path, which becomes nullopt so that the present folder
    // is kept.
    m_chooser = [this]() -> std::optional<QString> {
        const QString dir = QFileDialog::getExistingDirectory(this, tr("Save Recordings In"), m_folder);
        return dir.isEmpty() ? std::nullopt : std::optional<QString>(dir);
    };
    // Two updates per second keep the shown time close to the recorder's; a full second between
    // them could let a late tick skip a number.
    m_tick->setInterval(500);
    connect(m_tick, &QTimer::timeout, this, &RecordingPage::render);
    connect(choose, &QPushButton::clicked, this, [this] {
        if (const auto dir = m_chooser ? m_chooser() : std::nullopt)
            setFolder(*dir);
    });
    connect(m_record, &QPushButton::clicked, this, [this] {
        // When the start fails, the timer stays off and the recorder's reason is passed on.
        if (!m_recorder->start(m_folder, m_phoneName)) {
            Q_EMIT status(m_recorder->error(), true);
            return;
        }
        //: %1 is the recording file's name
        Q_EMIT status(tr("Recording to “%1”.").arg(QFileInfo(m_recorder->file()).fileName()), false);
        m_tick->start();
    });
    connect(m_stop, &QPushButton::clicked, m_recorder, &ScreenRecorder::stop);
    connect(m_recorder, &ScreenRecorder::changed, this, &RecordingPage::render);
    // Stop merely asks the recorder to end. The result is reported here, so a recording that ends
    // with an error takes the same path.
    connect(m_recorder, &ScreenRecorder::finished, this, [this] {
        m_tick->stop();
        if (!m_recorder->error().isEmpty())
            Q_EMIT status(m_recorder->error(), true);
        else
            //: %1 is the recording file's name, %2 its size
            Q_EMIT status(tr("Saved the recording “%1” (%2).")
                              .arg(QFileInfo(m_recorder->file()).fileName(),
                                   QLocale().formattedDataSize(QFileInfo(m_recorder->file()).size())),
                          false);
    });
    // Must come after the widgets are made, because setFolder() calls render(), which uses both
    // buttons and the time label.
    setFolder(QStandardPaths::writableLocation(QStandardPaths::MoviesLocation));
}

// The folder is handed over when a recording starts, so a change made during one counts for the
// next.
void RecordingPage::setFolder(const QString &folder) {
    m_folder = folder;
    m_folderLabel->setText(QDir::toNativeSeparators(folder));
    m_folderLabel->setToolTip(QDir::toNativeSeparators(folder));
    render();
}

void RecordingPage::render() {
    const bool recording = m_recorder->isRecording();
    m_record->setEnabled(!recording);
    m_stop->setEnabled(recording);
    // Whole seconds, rounded down: 125400 ms gives 125 and is shown as "2:05". Minutes are not
    // split into hours, so 3725 s reads "62:05". A running recording shows "0:00" from the start,
    // while an idle page with less than a second shows nothing.
    const qint64 s = m_recorder->elapsedMs() / 1000;
    m_time->setText(recording || s > 0 ? QStringLiteral("%1:%2").arg(s / 60).arg(s % 60, 2, 10, QLatin1Char('0')) : QString());
}
