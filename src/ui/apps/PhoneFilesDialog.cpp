/*
 * Walks the phone's folders and copies one chosen file to the computer. The current folder and its
 * entries live in FileTransfer: openFolder() asks for a listing, the changed signal runs render(),
 * and render() brings the path, rows and buttons up to date. Row n of the list stands for entry n,
 * which is how a row becomes a remote path. FileTransfer is owned elsewhere and may go first, so
 * it is checked before use.
 */
#include "PhoneFilesDialog.h"

#include "ObjectNames.h"
#include "apps/FileTransfer.h"
#include "widgets/Style.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {

const QString kRoot = QStringLiteral("/sdcard");

// Cuts the last part off a path without rising above kRoot: "/sdcard/Download/a" gives
// "/sdcard/Download", and "/sdcard/Download" gives "/sdcard". The root itself, an empty path and
// one whose only slash comes first all give the root.
QString parentOf(const QString &folder) {
    const qsizetype slash = folder.lastIndexOf(QLatin1Char('/'));
    return folder == kRoot || slash <= 0 ? kRoot : folder.first(slash);
}

} // namespace

PhoneFilesDialog::PhoneFilesDialog(FileTransfer *files, QString serial, QWidget *parent)
    : QDialog(parent), m_files(files), m_serial(std::move(serial)) {
    setObjectName(ObjectNames::phoneFilesDialog);
    setWindowTitle(tr("Files on the phone"));
    m_chooser = [](QWidget *owner) -> std::optional<QString> {
        const QString folder = QFileDialog::getExistingDirectory(
            owner, tr("Copy to folder"), QStandardPaths::writableLocation(QStandardPaths::DownloadLocation));
        // Qt returns an empty path for a cancelled panel; callers get no value instead.
        return folder.isEmpty() ? std::nullopt : std::optional<QString>(folder);
    };
    auto *column = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    //: Goes to the folder that holds the one shown.
    m_up = new QPushButton(tr("Up"), this);
    m_up->setObjectName(ObjectNames::phoneFolderUp);
    m_path = new QLabel(this);
    m_path->setObjectName(ObjectNames::phoneFolder);
    m_path->setTextFormat(Qt::PlainText);
    top->addWidget(m_up);
    top->addWidget(m_path, 1);
    column->addLayout(top);
    m_list = new QListWidget(this);
    m_list->setObjectName(ObjectNames::phoneFileList);
    column->addWidget(m_list, 1);
    m_status = new QLabel(this);
    m_status->setObjectName(ObjectNames::phoneFilesStatus);
    m_status->setWordWrap(true);
    Style::makeSecondary(m_status);
    column->addWidget(m_status);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    m_copy = buttons->addButton(tr("Copy to Computer\u2026"), QDialogButtonBox::ActionRole);
    m_copy->setObjectName(ObjectNames::copyToComputerButton);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    resize(520, 420);

    connect(m_up, &QPushButton::clicked, this, [this] {
        if (m_files)
            openFolder(parentOf(m_files->folder()));
    });
    connect(m_list, &QListWidget::itemActivated, this, [this](QListWidgetItem *item) { activate(m_list->row(item)); });
    // The chosen row decides whether Copy is enabled, so moving it renders again.
    connect(m_list, &QListWidget::currentRowChanged, this, [this] { render(); });
    connect(m_copy, &QPushButton::clicked, this, &PhoneFilesDialog::copyChosen);
    if (m_files)
        connect(m_files, &FileTransfer::changed, this, &PhoneFilesDialog::render);
    render();
}

void PhoneFilesDialog::openFolder(const QString &folder) {
    if (m_files)
        m_files->list(folder, m_serial);
}

// Opens the folder at that row; activating a file does nothing. The row is checked against the
// entries held now, which may differ from those the list was filled with.
void PhoneFilesDialog::activate(int row) {
    if (!m_files || row < 0 || row >= m_files->entries().size())
        return;
    const FileTransfer::Entry &entry = m_files->entries().at(row);
    if (entry.folder)
        openFolder(m_files->folder() + QLatin1Char('/') + entry.name);
}

void PhoneFilesDialog::copyChosen() {
    const int row = m_list->currentRow();
    if (!m_files || row < 0 || row >= m_files->entries().size() || m_files->entries().at(row).folder)
        return;
    // The remote path is built before the chooser opens. The panel runs its own event loop, in
    // which the listing can change or the transfer object go away, hence the second check of
    // m_files below.
    const QString remote = m_files->folder() + QLatin1Char('/') + m_files->entries().at(row).name;
    const std::optional<QString> target = m_chooser ? m_chooser(this) : std::nullopt;
    if (target && m_files)
        m_files->pull(remote, *target, m_serial);
}

void PhoneFilesDialog::render() {
    if (!m_files)
        return;
    // The folder is empty until a first listing, and the root stands in for it.
    m_path->setText(m_files->folder().isEmpty() ? kRoot : m_files->folder());
    QStringList rows;
    // A folder carries a slash at its end in the list only, such as "Download/"; paths are built
    // from the entry's bare name.
    for (const FileTransfer::Entry &entry : m_files->entries())
        rows << (entry.folder ? entry.name + QLatin1Char('/') : entry.name);
    QStringList shown;
    for (int i = 0; i < m_list->count(); ++i)
        shown << m_list->item(i)->text();
    // Rewritten only when the rows differ, because clear() drops the current row and a mere status
    // change would lose the user's choice. The blocker keeps currentRowChanged from calling
    // render() again halfway through.
    if (rows != shown) {
        const QSignalBlocker block(m_list);
        m_list->clear();
        m_list->addItems(rows);
    }
    const int row = m_list->currentRow();
    const bool file = row >= 0 && row < m_files->entries().size() && !m_files->entries().at(row).folder;
    m_copy->setEnabled(file && !m_files->busy());
    m_up->setEnabled(m_files->folder() != kRoot && !m_files->folder().isEmpty());
    m_status->setText(m_files->status());
}
