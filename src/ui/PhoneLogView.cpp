#include "PhoneLogView.h"

#include "ObjectNames.h"
#include "PhoneLogModel.h"
#include "phonelog/PhoneLog.h"
#include "phones/EmulatorProcess.h"
#include "widgets/RenderCoalescer.h"
#include "widgets/Style.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QVBoxLayout>

namespace {
constexpr int kFilterDelayMs = 200;

QLineEdit *filterField(const QString &placeholder, const char *name, QWidget *parent, int width) {
    auto *field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(name));
    field->setPlaceholderText(placeholder);
    field->setClearButtonEnabled(true);
    field->setMinimumWidth(width);
    return field;
}

QString number(qint64 n) {
    return QLocale(QLocale::English).toString(n);
}
} // namespace

PhoneLogView::PhoneLogView(QWidget *parent) : QWidget(parent) {
    setObjectName(ObjectNames::phoneLogView);
    m_log = new PhoneLog(this);
    m_model = new PhoneLogModel(m_log, this);
    m_chooser = [](QWidget *p) {
        return QFileDialog::getSaveFileName(p, tr("Save Phone Log"), QStringLiteral("phone-log.txt"),
                                            tr("Text files (*.txt);;All files (*)"));
    };

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    addFilters(layout);
    addTable(layout);
    addBottomRow(layout);

    m_updates = new RenderCoalescer([this] { takeNewRows(); }, this);
    m_updates->setMinimumInterval(kUpdateIntervalMs);
    m_updates->setVisibilityGate(this);
    m_filterTimer.setSingleShot(true);
    m_filterTimer.setInterval(kFilterDelayMs);
    connectControls();
    renderLabels();
}

// The package, level, tag and search fields in one row, and the package's error below.
void PhoneLogView::addFilters(QVBoxLayout *layout) {
    auto *filters = new QHBoxLayout;
    m_package = filterField(tr("App package"), ObjectNames::logPackage, this, 180);
    m_package->setToolTip(tr("Shows one app's lines, across its restarts, by its package name."));
    filters->addWidget(m_package, 2);
    m_level = new QComboBox(this);
    m_level->setObjectName(ObjectNames::logLevel);
    // In rank order: the filter reads the index.
    m_level->addItems({tr("Verbose"), tr("Debug"), tr("Info"), tr("Warning"), tr("Error"), tr("Fatal")});
    m_level->setToolTip(tr("The lowest level shown."));
    filters->addWidget(m_level);
    //: The placeholder of the field that shows only the lines of one logcat tag.
    m_tag = filterField(tr("Tag"), ObjectNames::logTag, this, 100);
    filters->addWidget(m_tag, 1);
    m_search = filterField(tr("Search"), ObjectNames::logSearch, this, 140);
    filters->addWidget(m_search, 2);
    layout->addLayout(filters);

    m_packageError = Style::label(QString(), Style::Text::Caption, this, Style::Wrap::Yes);
    m_packageError->setObjectName(ObjectNames::logPackageError);
    Style::setTone(m_packageError, Style::Tone::Red);
    m_packageError->setVisible(false);
    layout->addWidget(m_packageError);
}

void PhoneLogView::addTable(QVBoxLayout *layout) {
    m_table = new QTableView(this);
    m_table->setObjectName(ObjectNames::logTable);
    m_table->setModel(m_model);
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setWordWrap(false);
    m_table->setShowGrid(false);
    m_table->setAlternatingRowColors(true);
    m_table->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    m_table->verticalHeader()->setVisible(false);
    // Fixed row heights: the view never measures a hundred thousand rows.
    m_table->verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    m_table->verticalHeader()->setDefaultSectionSize(m_table->fontMetrics().height() + 4);
    QHeaderView *header = m_table->horizontalHeader();
    header->setSectionResizeMode(QHeaderView::Interactive);
    header->setStretchLastSection(true);
    const int digit = m_table->fontMetrics().horizontalAdvance(QLatin1Char('0'));
    header->resizeSection(PhoneLogModel::Time, digit * 20);
    header->resizeSection(PhoneLogModel::Pid, digit * 7);
    header->resizeSection(PhoneLogModel::Tid, digit * 7);
    header->resizeSection(PhoneLogModel::Level, digit * 7);
    header->resizeSection(PhoneLogModel::Tag, digit * 18);
    layout->addWidget(m_table, 1);
}

// The status and the counts, then Pause, Clear and Save….
void PhoneLogView::addBottomRow(QVBoxLayout *layout) {
    auto *bottom = new QHBoxLayout;
    m_status = Style::label(QString(), Style::Text::Caption, this, Style::Wrap::Yes);
    m_status->setObjectName(ObjectNames::logStatus);
    Style::makeSecondary(m_status);
    bottom->addWidget(m_status, 1);
    m_counts = Style::label(QString(), Style::Text::Caption, this);
    m_counts->setObjectName(ObjectNames::logCounts);
    Style::makeSecondary(m_counts);
    bottom->addWidget(m_counts);
    //: Stops the phone log's rows where they are; the log keeps reading.
    m_pause = new QPushButton(tr("Pause"), this);
    m_pause->setObjectName(ObjectNames::logPause);
    //: Empties the phone log shown.
    m_clear = new QPushButton(tr("Clear"), this);
    m_clear->setObjectName(ObjectNames::logClear);
    m_save = new QPushButton(tr("Save…"), this);
    m_save->setObjectName(ObjectNames::logSave);
    bottom->addWidget(m_pause);
    bottom->addWidget(m_clear);
    bottom->addWidget(m_save);
    layout->addLayout(bottom);
}

void PhoneLogView::connectControls() {
    connect(&m_filterTimer, &QTimer::timeout, this, &PhoneLogView::applyFilter);
    connect(m_log, &PhoneLog::changed, this, &PhoneLogView::scheduleUpdate);
    connect(m_package, &QLineEdit::editingFinished, this, &PhoneLogView::applyPackage);
    connect(m_package, &QLineEdit::textChanged, this, [this](const QString &text) {
        if (text.trimmed().isEmpty())
            applyPackage();
    });
    connect(m_level, &QComboBox::currentIndexChanged, this, &PhoneLogView::applyFilter);
    for (QLineEdit *field : {m_tag, m_search})
        connect(field, &QLineEdit::textChanged, &m_filterTimer, qOverload<>(&QTimer::start));
    connect(m_pause, &QPushButton::clicked, this, &PhoneLogView::togglePause);
    connect(m_clear, &QPushButton::clicked, this, [this] {
        m_saveNote.clear();
        m_log->clear();
        takeNewRows();
    });
    connect(m_save, &QPushButton::clicked, this, &PhoneLogView::save);
}

PhoneLogView::~PhoneLogView() {
    // The fields and the log outlive this destructor a little (a field that loses the
    // focus as it goes says its editing finished); none of them may call back.
    for (QObject *source : std::initializer_list<QObject *>{m_log, m_package, m_level, m_tag, m_search})
        disconnect(source, nullptr, this, nullptr);
}

void PhoneLogView::setRunner(EmulatorProcess *runner) {
    if (runner == m_runner && runner)
        return;
    m_runner = runner;
    m_log->follow(runner);
    takeNewRows();
}

void PhoneLogView::scheduleUpdate() {
    m_updates->markDirty();
}

void PhoneLogView::takeNewRows() {
    QScrollBar *bar = m_table->verticalScrollBar();
    const bool atEnd = bar->value() >= bar->maximum() - 2;
    if (m_model->sync())
        scheduleUpdate();
    if (atEnd && !m_model->isPaused())
        m_table->scrollToBottom();
    renderLabels();
}

void PhoneLogView::renderLabels() {
    m_status->setText(m_saveNote.isEmpty() ? m_log->status() : m_saveNote);
    //: %1 is a number of log lines.
    QStringList counts{tr("%1 shown").arg(number(m_model->rowCount()))};
    if (m_model->isPaused() && m_model->waiting() > 0) {
        //: %1 is a number of log lines that came while paused.
        counts.append(tr("%1 waiting").arg(number(m_model->waiting())));
    }
    if (m_log->dropped() > 0) {
        //: %1 is a number of lines taken out of the log, %2 the most lines it holds.
        counts.append(tr("%1 oldest dropped (the log keeps %2)").arg(number(m_log->dropped()), number(m_log->capacity())));
    }
    m_counts->setText(counts.join(QStringLiteral(" · ")));
    m_pause->setText(m_model->isPaused() ? tr("Resume") : tr("Pause"));
}

void PhoneLogView::applyPackage() {
    const Result<> set = m_log->setPackage(m_package->text());
    m_packageError->setText(set.error());
    m_packageError->setVisible(!set.ok());
    if (set)
        applyFilter();
}

void PhoneLogView::applyFilter() {
    m_filterTimer.stop();
    m_saveNote.clear();
    LogFilter filter;
    filter.package = m_log->package();
    filter.minimumRank = m_level->currentIndex();
    filter.tag = m_tag->text().trimmed();
    filter.text = m_search->text();
    m_model->setFilter(filter);
    takeNewRows();
}

void PhoneLogView::togglePause() {
    m_model->setPaused(!m_model->isPaused());
    takeNewRows();
}

void PhoneLogView::save() {
    const QString path = m_chooser ? m_chooser(this) : QString();
    if (path.isEmpty())
        return;
    const QStringList lines = m_model->shownLines();
    const Result<> saved = PhoneLog::saveLines(path, lines);
    if (!saved) {
        m_saveNote = saved.error();
    } else if (lines.size() == 1) {
        //: %1 is the file's path.
        m_saveNote = tr("Saved 1 line to %1.").arg(path);
    } else {
        //: %1 is a number of lines, %2 the file's path.
        m_saveNote = tr("Saved %1 lines to %2.").arg(number(lines.size()), path);
    }
    renderLabels();
}
