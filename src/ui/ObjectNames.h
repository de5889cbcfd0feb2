#pragma once
// The object names that views give their widgets and that tests, the gallery and the
// benchmarks look them up by: one spelling for both sides.

namespace ObjectNames {

// ContentView
inline constexpr char contentView[] = "contentView";
inline constexpr char appTitle[] = "appTitle";
inline constexpr char logsButton[] = "logsButton";
inline constexpr char appNote[] = "appNote";
inline constexpr char tabs[] = "tabs";

// JobLogView
inline constexpr char jobLogView[] = "jobLogView";
inline constexpr char jobTitle[] = "jobTitle";
inline constexpr char jobCancel[] = "jobCancel";
inline constexpr char jobProgress[] = "jobProgress";
inline constexpr char jobElapsed[] = "jobElapsed";
inline constexpr char jobLog[] = "jobLog";

// LogBox
inline constexpr char logText[] = "logText";

// SetupView
inline constexpr char setupView[] = "setupView";
inline constexpr char setupScroll[] = "setupScroll";
inline constexpr char setupColumn[] = "setupColumn";
inline constexpr char setupMessage[] = "setupMessage";
inline constexpr char sdkWriterNote[] = "sdkWriterNote";
inline constexpr char jobDone[] = "jobDone";
inline constexpr char sdkFolder[] = "sdkFolder";
inline constexpr char licenseHeadline[] = "licenseHeadline";
inline constexpr char showLicenseButton[] = "showLicenseButton";
inline constexpr char licenseSpinner[] = "licenseSpinner";
inline constexpr char licenseText[] = "licenseText";
inline constexpr char acceptLicensesButton[] = "acceptLicensesButton";
inline constexpr char hideLicenseButton[] = "hideLicenseButton";
inline constexpr char emulatorHeadline[] = "emulatorHeadline";
inline constexpr char setupDone[] = "setupDone";
inline constexpr char setupDoneText[] = "setupDoneText";
inline constexpr char goToPhonesButton[] = "goToPhonesButton";
inline constexpr char toolsLicenseNote[] = "toolsLicenseNote";

// Phones tab: PhonesView, PhoneRow, PhoneQuestion, ImageInstallProblem
// PhonesView
inline constexpr char phonesView[] = "phonesView";
inline constexpr char toolsNotice[] = "toolsNotice";
inline constexpr char emulatorNotice[] = "emulatorNotice";
inline constexpr char newPhoneStepNotice[] = "newPhoneStepNotice";
inline constexpr char newPhoneButton[] = "newPhoneButton";
inline constexpr char refreshButton[] = "refreshButton";
inline constexpr char loadingSpinner[] = "loadingSpinner";
inline constexpr char startOptions[] = "startOptions";
inline constexpr char coldBootCheck[] = "coldBootCheck";
inline constexpr char noSnapshotCheck[] = "noSnapshotCheck";
inline constexpr char gpuPicker[] = "gpuPicker";
inline constexpr char imageInstallBar[] = "imageInstallBar";
inline constexpr char imageInstallTitle[] = "imageInstallTitle";
inline constexpr char imageInstallProgress[] = "imageInstallProgress";
inline constexpr char imageInstallShow[] = "imageInstallShow";
inline constexpr char imageInstallCancel[] = "imageInstallCancel";
inline constexpr char errorRow[] = "errorRow";
inline constexpr char errorBox[] = "errorBox";
inline constexpr char dismissButton[] = "dismissButton";
inline constexpr char rawListingBox[] = "rawListingBox";
inline constexpr char rawListing[] = "rawListing";
inline constexpr char emptyBox[] = "emptyBox";
inline constexpr char emptyText[] = "emptyText";
inline constexpr char phoneList[] = "phoneList";

// PhoneRow
inline constexpr char phoneRow[] = "phoneRow";
inline constexpr char phoneName[] = "phoneName";
inline constexpr char basedOn[] = "basedOn";
inline constexpr char problem[] = "problem";
inline constexpr char stateSpinner[] = "stateSpinner";
inline constexpr char stateLabel[] = "stateLabel";
inline constexpr char stageTime[] = "stageTime";
inline constexpr char startButton[] = "startButton";
inline constexpr char stopButton[] = "stopButton";
inline constexpr char controlsButton[] = "controlsButton";
inline constexpr char wipeButton[] = "wipeButton";
inline constexpr char deleteButton[] = "deleteButton";
inline constexpr char failureBox[] = "failureBox";
inline constexpr char failureStepButton[] = "failureStepButton";
inline constexpr char runNote[] = "runNote";
inline constexpr char bootHint[] = "bootHint";
inline constexpr char stopStep[] = "stopStep";

// ImageInstallProblem
inline constexpr char installProblemBlock[] = "installProblemBlock";
inline constexpr char installProblem[] = "installProblem";
inline constexpr char licenseBlock[] = "licenseBlock";
inline constexpr char licenseHint[] = "licenseHint";
inline constexpr char readLicenseButton[] = "readLicenseButton";
inline constexpr char licenseReading[] = "licenseReading";
inline constexpr char sheetLicenseText[] = "sheetLicenseText";
inline constexpr char acceptLicenseButton[] = "acceptLicenseButton";
inline constexpr char licenseNote[] = "licenseNote";
inline constexpr char licenseJobLog[] = "licenseJobLog";

// New phone dialog: NewPhoneSheet and its layout
inline constexpr char newPhoneSheet[] = "newPhoneSheet";
inline constexpr char sheetScroll[] = "sheetScroll";
inline constexpr char sheetContent[] = "sheetContent";
inline constexpr char sheetTitle[] = "sheetTitle";
inline constexpr char nameLabel[] = "nameLabel";
inline constexpr char nameField[] = "nameField";
inline constexpr char nameProblem[] = "nameProblem";
inline constexpr char devicesLoading[] = "devicesLoading";
inline constexpr char modelPicker[] = "modelPicker";
inline constexpr char rawDeviceBox[] = "rawDeviceBox";
inline constexpr char rawDeviceListing[] = "rawDeviceListing";
inline constexpr char googlePlayToggle[] = "googlePlayToggle";
inline constexpr char playNote[] = "playNote";
inline constexpr char imagesLoading[] = "imagesLoading";
inline constexpr char versionPicker[] = "versionPicker";
inline constexpr char rawImageBox[] = "rawImageBox";
inline constexpr char rawImageListing[] = "rawImageListing";
inline constexpr char imageInstalled[] = "imageInstalled";
inline constexpr char installRow[] = "installRow";
inline constexpr char imageMissing[] = "imageMissing";
inline constexpr char installButton[] = "installButton";
inline constexpr char imageJobBox[] = "imageJobBox";
inline constexpr char imageJobLog[] = "imageJobLog";
inline constexpr char createError[] = "createError";
inline constexpr char closeButton[] = "closeButton";
inline constexpr char createButton[] = "createButton";
// The note on a busy SDK folder is sdkWriterNote, as on the Setup tab.

// Controls: ControlsPanel, ControlsRows, RecordingPage, SnapshotsPage

// Apps tab: AppsView, ApkDropZone, AppToolsPanel, PermissionsDialog, PhoneFilesDialog

// Logs window: LogsView, LogsWindowHost, EmulatorLogBody, PhoneLogView

// The shell: MainWindow, IntelNotice, the app's windows and dialogs

// Widgets: DetailsBox and the other shared widgets

} // namespace ObjectNames
