/*
 * Shows one app's permissions as a column of checkboxes and passes each click to an AppActions
 * object shared with the tools panel. That object holds the list of one package at a time, so
 * render() compares the package before it takes the list. The dialog never starts the first read:
 * whoever creates it calls loadPermissions() afterwards, and the changed signal then fills the
 * boxes.
 */
#include "PermissionsDialog.h"

#include "ObjectNames.h"
#include "apps/AppActions.h"
#include "widgets/Style.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

PermissionsDialog::PermissionsDialog(AppActions *actions, QString package, QString serial, QWidget *parent)
    : QDialog(parent), m_actions(actions), m_package(std::move(package)), m_serial(std::move(serial)) {
    setObjectName(ObjectNames::permissionsDialog);
    setWindowTitle(tr("Permissions of %1").arg(m_package));
    auto *column = new QVBoxLayout(this);
    auto *title = new QLabel(tr("Runtime permissions of %1").arg(m_package), this);
    Style::apply(title, Style::Text::Headline);
    column->addWidget(title);
    auto *hint = new QLabel(tr("Each switch grants or revokes the permission on the phone at once, as "
                               "the app's page in Settings does."),
                            this);
    hint->setWordWrap(true);
    Style::makeSecondary(hint);
    column->addWidget(hint);
    auto *listBox = new QWidget(this);
    listBox->setObjectName(ObjectNames::permissionList);
    m_list = new QVBoxLayout(listBox);
    m_list->setContentsMargins(0, 4, 0, 4);
    column->addWidget(listBox);
    m_status = new QLabel(this);
    m_status->setObjectName(ObjectNames::permissionsStatus);
    m_status->setWordWrap(true);
    m_status->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_status);
    column->addStretch(1);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    column->addWidget(buttons);
    resize(460, 320);
    if (m_actions)
        connect(m_actions, &AppActions::changed, this, &PermissionsDialog::render);
    render();
}

void PermissionsDialog::render() {
    if (!m_actions)
        return;
    const bool ours = m_actions->permissionsPackage() == m_package;
    // While AppActions holds another app's list, this dialog treats its own as empty and hides the
    // boxes instead of showing permissions that are not this app's.
    const QList<RuntimePermission> permissions = ours ? m_actions->permissions() : QList<RuntimePermission>();
    // Boxes are added when needed and then reused by position, not deleted. After a list of five
    // and then one of three, five boxes exist and the last two are hidden.
    while (m_switches.size() < permissions.size()) {
        auto *box = new QCheckBox(this);
        box->setObjectName(ObjectNames::permissionSwitch);
        const int index = int(m_switches.size());
        // Listens to clicked, which setChecked() does not emit, so only the user's action reaches
        // the phone. The box remembers its index and looks the name up at the click, because a
        // later list may give that position another permission or none.
        connect(box, &QCheckBox::clicked, this, [this, index](bool on) {
            if (!m_actions || index >= m_actions->permissions().size())
                return;
            const QString name = m_actions->permissions().at(index).name;
            m_actions->setPermission(m_package, name, on, m_serial);
        });
        m_list->addWidget(box);
        m_switches.append(box);
    }
    for (int i = 0; i < m_switches.size(); ++i) {
        QCheckBox *box = m_switches[i];
        box->setVisible(i < permissions.size());
        if (i >= permissions.size())
            continue;
        const QSignalBlocker block(box);
        box->setText(permissions[i].name);
        box->setChecked(permissions[i].granted);
        // Locked while a change is under way, so the next click waits for the answer to this one.
        box->setEnabled(!m_actions->busy());
    }
    QString status = m_actions->status();
    // An empty list with no status means that no answer has come yet; a status, such as a failure,
    // takes precedence over the waiting text.
    if (ours && permissions.isEmpty() && status.isEmpty())
        status = tr("Reading the permissions\u2026");
    m_status->setText(status);
}
