#include "SnapshotsPage.h"

#include "ObjectNames.h"
#include "widgets/Style.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

SnapshotsPage::SnapshotsPage(QString serial, QString avdPath, QWidget *parent)
    : QWidget(parent), m_store(std::move(serial), std::move(avdPath)), m_asker(messageBoxAsker()) {
    auto *box = new QVBoxLayout(this);
    m_list = new QTreeWidget(this);
    m_list->setObjectName(ObjectNames::snapshotList);
    //: The snapshot list's column headers
    m_list->setHeaderLabels({tr("Name"), tr("Size on Disk"), tr("Saved", "column: when the snapshot was saved")});
    m_list->setRootIsDecorated(false);
    m_list->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    box->addWidget(m_list, 1);

    auto *saveRow = new QHBoxLayout;
    m_name = new QLineEdit(this);
    m_name->setObjectName(ObjectNames::snapshotName);
    m_name->setPlaceholderText(tr("Name, such as logged_in"));
    m_save = new QPushButton(tr("Save", "snapshot"), this);
    m_save->setObjectName(ObjectNames::saveSnapshot);
    saveRow->addWidget(m_name, 1);
    saveRow->addWidget(m_save);
    box->addLayout(saveRow);

    auto *actions = new QHBoxLayout;
    m_load = new QPushButton(tr("Load", "snapshot"), this);
    m_load->setObjectName(ObjectNames::loadSnapshot);
    m_delete = new QPushButton(tr("Delete", "snapshot"), this);
    m_delete->setObjectName(ObjectNames::deleteSnapshot);
    m_saveClean = new QPushButton(tr("Save Clean State"), this);
    m_saveClean->setObjectName(ObjectNames::saveCleanState);
    m_reset = new QPushButton(tr("Reset to Clean"), this);
    m_reset->setObjectName(ObjectNames::resetToClean);
    for (QPushButton *b : {m_load, m_delete, m_saveClean, m_reset})
        actions->addWidget(b);
    actions->insertStretch(2, 1);
    box->addLayout(actions);
    auto *hint = Style::label(tr("Quick boot's own snapshot (default_boot) is saved when the phone stops; "
                                 "the Phones tab's start options decide whether it is used."),
                              Style::Text::Caption, this, Style::Wrap::Yes);
    Style::makeSecondary(hint);
    box->addWidget(hint);

    connect(m_save, &QPushButton::clicked, this, [this] { run(QStringLiteral("save"), m_name->text().trimmed()); });
    connect(m_name, &QLineEdit::returnPressed, m_save, &QPushButton::click);
    connect(m_load, &QPushButton::clicked, this, [this] { askLoad(selectedName()); });
    connect(m_delete, &QPushButton::clicked, this, [this] { run(QStringLiteral("delete"), selectedName()); });
    connect(m_saveClean, &QPushButton::clicked, this, [this] { run(QStringLiteral("save"), SnapshotStore::cleanName()); });
    connect(m_reset, &QPushButton::clicked, this, [this] { askLoad(SnapshotStore::cleanName()); });
    connect(m_list, &QTreeWidget::itemSelectionChanged, this, &SnapshotsPage::renderButtons);
    renderButtons();
}

namespace {

// One await per statement: g++ 12 mishandles co_await inside a conditional expression.
QCoro::Task<Result<>> act(SnapshotStore store, QString verb, QString name) {
    if (verb == QLatin1String("save"))
        co_return co_await store.save(name);
    if (verb == QLatin1String("load"))
        co_return co_await store.load(name);
    co_return co_await store.remove(name);
}

} // namespace

QString SnapshotsPage::selectedName() const {
    const QList<QTreeWidgetItem *> items = m_list->selectedItems();
    return items.isEmpty() ? QString() : items.first()->data(0, Qt::UserRole).toString();
}

void SnapshotsPage::renderButtons() {
    const QString name = selectedName();
    bool haveClean = false;
    for (int i = 0; i < m_list->topLevelItemCount(); ++i)
        haveClean = haveClean || m_list->topLevelItem(i)->data(0, Qt::UserRole).toString() == SnapshotStore::cleanName();
    m_save->setEnabled(!m_busy);
    m_saveClean->setEnabled(!m_busy);
    m_load->setEnabled(!m_busy && !name.isEmpty());
    m_delete->setEnabled(!m_busy && !name.isEmpty() && name != SnapshotStore::quickBootName());
    m_reset->setEnabled(!m_busy && haveClean);
}

void SnapshotsPage::askLoad(const QString &name) {
    if (name.isEmpty())
        return;
    //: %1 is the snapshot's name
    QString title = tr("Load “%1”?").arg(name);
    if (name == SnapshotStore::cleanName())
        title = tr("Load the clean state?");
    const PhoneQuestion q{title, tr("The phone's present state is lost unless you save it as a snapshot first."),
                          tr("Load", "snapshot")};
    QPointer<SnapshotsPage> self(this);
    m_asker(this, q, [self, name](bool confirmed) {
        if (self && confirmed)
            self->run(QStringLiteral("load"), name);
    });
}

QCoro::Task<> SnapshotsPage::run(QString verb, QString name) {
    if (const Result<> checked = SnapshotStore::checkName(name); !checked) {
        Q_EMIT status(checked.error(), true);
        co_return;
    }
    QPointer<SnapshotsPage> self(this);
    m_busy = true;
    renderButtons();
    //: %1 is the snapshot's name
    Q_EMIT status(tr("Working on the snapshot “%1”…").arg(name), false);
    // The frame's own copy of the store: the page may close meanwhile.
    const Result<> r = co_await act(m_store, verb, name);
    if (!self)
        co_return;
    m_busy = false;
    if (!r) {
        Q_EMIT status(r.error(), true);
    } else {
        const QString done = verb == QLatin1String("save") ? tr("Saved the snapshot “%1”.")
                             : verb == QLatin1String("load") ? tr("Loaded the snapshot “%1”.")
                                                             : tr("Deleted the snapshot “%1”.");
        Q_EMIT status(done.arg(name), false);
        if (verb == QLatin1String("save"))
            m_name->clear();
    }
    co_await reload();
    if (self && r && verb == QLatin1String("load"))
        Q_EMIT stateChanged();
}

QCoro::Task<> SnapshotsPage::reload() {
    QPointer<SnapshotsPage> self(this);
    SnapshotStore store = m_store;
    const Result<QList<SnapshotInfo>> listed = co_await store.list();
    if (!self)
        co_return;
    if (!listed) {
        Q_EMIT status(listed.error(), true);
        co_return;
    }
    const QString selected = selectedName();
    m_list->clear();
    const QLocale locale;
    for (const SnapshotInfo &s : *listed) {
        const QString name = s.name == SnapshotStore::cleanName() ? tr("Clean state") : s.name;
        auto *item = new QTreeWidgetItem(m_list, {name, locale.formattedDataSize(s.bytes),
                                                  locale.toString(s.saved, QLocale::ShortFormat)});
        item->setData(0, Qt::UserRole, s.name);
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        if (s.name == selected)
            item->setSelected(true);
    }
    renderButtons();
}
