#pragma once
// The Phones tab: the prerequisite notices, "New phone…" and "Refresh", the start
// options, the store's error box, the raw listing and one PhoneRow per phone.
// Runs store.refresh() each time it is shown.

#include "NewPhoneSheet.h"
#include "PhoneRow.h"
#include "phones/StartOptions.h"

#include <QMap>
#include <QPointer>
#include <QWidget>

#include <optional>

class DetailsBox;
class PhoneStore;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QVBoxLayout;
class RenderCoalescer;
class Spinner;
class SetupController;

class PhonesView : public QWidget {
    Q_OBJECT
public:
    PhonesView(SetupController *setup, PhoneStore *store, QWidget *parent = nullptr);
    ~PhonesView() override;

    const StartOptions &options() const { return m_options; }
    bool showNew() const { return m_showNew; }
    NewPhoneSheet *sheet() const { return m_sheet; }
    // Tests answer the rows' questions here; the application uses messageBoxAsker().
    void setQuestionAsker(QuestionAsker asker);
    PhoneRow *row(const QString &name) const { return m_rows.value(name); }
    // Opens the New phone sheet (or brings the open one forward), on the given Android
    // version (API level) when one is given.
    void presentNewPhone(std::optional<int> api = std::nullopt);

protected:
    void showEvent(QShowEvent *event) override;

private:
    void addNotices(QVBoxLayout *column);
    void addActions(QVBoxLayout *column);
    void addInstallBar(QVBoxLayout *column);
    void addErrorAndRawListing(QVBoxLayout *column);
    void addPhoneList(QVBoxLayout *column);
    void connectControls();
    friend class ViewProbe;
    // Reads the store and updates the list; change notifications schedule it.
    void render();
    void setOptions(const StartOptions &options);
    void renderRows();
    void renderInstallBar();

    QPointer<SetupController> m_setup;
    QPointer<PhoneStore> m_store;
    StartOptions m_options;
    bool m_showNew = false;
    RenderCoalescer *m_coalescer = nullptr;
    QuestionAsker m_asker;
    QPointer<NewPhoneSheet> m_sheet;
    QMap<QString, PhoneRow *> m_rows;
    QStringList m_rowOrder;

    QLabel *m_toolsNotice = nullptr;       // "toolsNotice"
    QLabel *m_emulatorNotice = nullptr;    // "emulatorNotice"
    QLabel *m_stepNotice = nullptr;        // "newPhoneStepNotice"
    QPushButton *m_newPhone = nullptr;     // "newPhoneButton"
    QPushButton *m_refresh = nullptr;      // "refreshButton"
    Spinner *m_spinner = nullptr;          // "loadingSpinner"
    QGroupBox *m_optionsBox = nullptr;     // "startOptions"
    QCheckBox *m_coldBoot = nullptr;       // "coldBootCheck"
    QCheckBox *m_noSnapshot = nullptr;     // "noSnapshotCheck"
    QComboBox *m_gpu = nullptr;            // "gpuPicker"
    // An image install that outlived its sheet: its title, progress, Show and Cancel.
    QWidget *m_installBar = nullptr;       // "imageInstallBar"
    QLabel *m_installTitle = nullptr;      // "imageInstallTitle"
    QProgressBar *m_installProgress = nullptr;  // "imageInstallProgress"
    QWidget *m_errorRow = nullptr;         // "errorRow"
    DetailsBox *m_errorBox = nullptr;      // "errorBox"
    QPushButton *m_dismiss = nullptr;      // "dismissButton"
    QWidget *m_rawBox = nullptr;           // "rawListingBox"
    QPlainTextEdit *m_rawText = nullptr;   // "rawListing"
    QLabel *m_emptyText = nullptr;         // "emptyText"
    QWidget *m_listContainer = nullptr;    // holds the rows
    QVBoxLayout *m_listLayout = nullptr;
};
