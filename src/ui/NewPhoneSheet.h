#pragma once
// The window-modal sheet in which a new phone is made: a name, a phone model, Google Play
// or plain Google APIs, and an Android version; it installs a missing system image with a
// live log and then creates the phone through the store. Each presentation is a new sheet
// that starts from the initial choices.
//
// In Qt's words: a window-modal QDialog (shown with open(), a sheet on macOS), not a
// separate class of window.

#include "PhoneRow.h"
#include "Result.h"
#include "phones/NewPhoneChoices.h"
#include "sdk/SdkRecords.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <qcoro/qcorotask.h>

#include <optional>

class DetailsBox;
class ImageInstallProblem;
class JobLogView;
class PhoneStore;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QVBoxLayout;
class WrappingText;
class RenderCoalescer;
class SetupController;

class NewPhoneSheet : public QDialog {
    Q_OBJECT
public:
    explicit NewPhoneSheet(PhoneStore *store, QWidget *parent = nullptr);
    // With the setup controller, an image skipped for its licence can have that licence
    // read and accepted in the sheet.
    NewPhoneSheet(PhoneStore *store, SetupController *setup, QWidget *parent = nullptr);
    ~NewPhoneSheet() override;

    // The sheet's choices and derived values.
    QString name() const;
    const QString &deviceId() const { return m_choices.deviceId(); }
    bool playStore() const { return choices().playStore(); }
    int api() const { return choices().api(); }
    // The last Create: a success until one failed, and again from the next Create on.
    const Result<> &createResult() const { return m_created; }
    bool creating() const { return m_creating; }
    QList<int> apiChoices() const { return choices().apiChoices(); }
    std::optional<SystemImage> chosenImage() const { return choices().chosenImage(); }
    std::optional<DeviceDef> chosenDevice() const { return choices().chosenDevice(); }
    bool canCreate() const;
    QString label(int api) const { return choices().label(api); }
    // A name no phone has yet, made from the chosen model ("Pixel_7", then "Pixel_7_2").
    QString proposedName() const { return choices().proposedName(); }
    // The typed name: usable, or the failure that says why not.
    Result<> checkName() const;

    // Tests answer the question about too little disk space here.
    void setQuestionAsker(QuestionAsker asker) { m_asker = std::move(asker); }

    void load();
    void fixAPI();
    // Opens on this Android version (API level) while the listing has it, whatever the
    // first choice would be; a level listed for the other kind of image switches kind.
    void chooseApi(int api);
    // The Google Play choice the next sheet starts with: the last one made this session.
    static bool lastPlayStoreChoice() { return NewPhoneChoices::lastPlayStoreChoice(); }
    static void setLastPlayStoreChoice(bool on) { NewPhoneChoices::setLastPlayStoreChoice(on); }
    void create();

protected:
    void showEvent(QShowEvent *event) override;

private:
    friend class ViewProbe;
    // The screen height the sheet fits into; tests and the gallery stand in for a screen.
    void setAvailableHeight(std::optional<int> height);
    // Reads the store and the choices and updates the widgets; changes schedule it.
    void render();

    // The widgets, top to bottom (NewPhoneSheetLayout.cpp).
    QVBoxLayout *addScrollArea(QVBoxLayout *outer);
    void addNameRows(QVBoxLayout *column);
    void addModelRows(QVBoxLayout *column);
    void addImageRows(QVBoxLayout *column, SetupController *setup);
    void addButtons(QVBoxLayout *outer);
    void connectControls();
    // The rule for names, under the name field while the name is fine.
    static QString nameRule();

    void scheduleRender();
    void renderModels();
    void renderVersions();
    void renderInstall();
    void renderCreateError();
    void renderName();
    int availableHeight() const;
    void fitToScreen();
    void takeStoreChanges();
    // The choices, with the store's lists as they are now.
    const NewPhoneChoices &choices() const;
    void setPlayStore(bool on);
    QCoro::Task<> runCreate(QString name, DeviceDef device, SystemImage image);

    void installChosenImage();

    QPointer<PhoneStore> m_store;
    QPointer<SetupController> m_setup;
    QuestionAsker m_asker = messageBoxAsker();
    mutable NewPhoneChoices m_choices;  // takes the store's lists whenever it is asked
    Result<> m_created = Result<>::success();
    bool m_creating = false;
    bool m_loaded = false;
    bool m_installedHere = false;  // this sheet started an install
    std::optional<int> m_availableHeight;
    RenderCoalescer *m_coalescer = nullptr;
    QList<int> m_shownChoices;
    QStringList m_shownLabels;

    QScrollArea *m_scroll = nullptr;         // "sheetScroll"
    QWidget *m_content = nullptr;            // "sheetContent"
    QLineEdit *m_name = nullptr;             // "nameField"
    QLabel *m_nameProblem = nullptr;         // "nameProblem"
    QWidget *m_devicesLoading = nullptr;     // "devicesLoading"
    QComboBox *m_model = nullptr;            // "modelPicker"
    QWidget *m_rawDevices = nullptr;         // "rawDeviceBox"
    WrappingText *m_rawDevicesText = nullptr;  // "rawDeviceListing"
    QCheckBox *m_googlePlay = nullptr;       // "googlePlayToggle"
    QWidget *m_imagesLoading = nullptr;      // "imagesLoading"
    QComboBox *m_version = nullptr;          // "versionPicker"
    QWidget *m_rawImages = nullptr;          // "rawImageBox"
    WrappingText *m_rawImagesText = nullptr;   // "rawImageListing"
    QLabel *m_installed = nullptr;           // "imageInstalled"
    QWidget *m_installRow = nullptr;         // "installRow"
    QPushButton *m_install = nullptr;        // "installButton"
    QLabel *m_writerNote = nullptr;          // "sdkWriterNote"
    QWidget *m_jobLogBox = nullptr;          // "imageJobBox"
    JobLogView *m_jobLog = nullptr;          // "imageJobLog"
    ImageInstallProblem *m_problem = nullptr;  // "installProblemBlock"
    DetailsBox *m_error = nullptr;           // "createError"
    QPushButton *m_close = nullptr;          // "closeButton"
    QPushButton *m_create = nullptr;         // "createButton"
};
