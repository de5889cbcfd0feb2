#pragma once
// The snapshots tab of the controls window: the phone's snapshots with their sizes on
// disk; save under a name, load (asking first, since the phone's present state goes),
// delete, and a clean state to go back to.

#include "PhoneQuestion.h"
#include "controls/SnapshotStore.h"

#include <QWidget>
#include <qcoro/qcorotask.h>

class QLineEdit;
class QPushButton;
class QTreeWidget;

class SnapshotsPage : public QWidget {
    Q_OBJECT
public:
    SnapshotsPage(QString serial, QString avdPath, QWidget *parent = nullptr);

    void setQuestionAsker(QuestionAsker asker) { m_asker = std::move(asker); }
    QCoro::Task<> reload();

Q_SIGNALS:
    void status(const QString &sentence, bool failure);
    // A snapshot was loaded: every value the window shows may have changed.
    void stateChanged();

private:
    QString selectedName() const;
    void askLoad(const QString &name);
    QCoro::Task<> run(QString verb, QString name);
    void renderButtons();

    SnapshotStore m_store;
    QuestionAsker m_asker;
    bool m_busy = false;
    QTreeWidget *m_list = nullptr;     // ObjectNames::snapshotList
    QLineEdit *m_name = nullptr;       // ObjectNames::snapshotName
    QPushButton *m_save = nullptr;     // ObjectNames::saveSnapshot
    QPushButton *m_load = nullptr;     // ObjectNames::loadSnapshot
    QPushButton *m_delete = nullptr;   // ObjectNames::deleteSnapshot
    QPushButton *m_saveClean = nullptr;  // ObjectNames::saveCleanState
    QPushButton *m_reset = nullptr;    // ObjectNames::resetToClean
};
