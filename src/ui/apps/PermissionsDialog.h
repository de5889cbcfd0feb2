#pragma once
// One app's runtime permissions on one phone, each with a switch. A switch shows what the
// phone reported after the last change, not what was clicked: a refused change flips back
// and the reason is shown under the list.

#include <QDialog>
#include <QPointer>

class AppActions;
class QCheckBox;
class QLabel;
class QVBoxLayout;

class PermissionsDialog : public QDialog {
    Q_OBJECT
public:
    PermissionsDialog(AppActions *actions, QString package, QString serial, QWidget *parent = nullptr);

    const QString &package() const { return m_package; }

private:
    friend class ViewProbe;

    void render();

    QPointer<AppActions> m_actions;
    QString m_package;
    QString m_serial;
    QVBoxLayout *m_list = nullptr;  // ObjectNames::permissionList
    QList<QCheckBox *> m_switches;  // ObjectNames::permissionSwitch, the permission's name as text
    QLabel *m_status = nullptr;     // ObjectNames::permissionsStatus
};
