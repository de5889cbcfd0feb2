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
// (names follow, one group per view)

// New phone dialog: NewPhoneSheet and its layout

// Controls: ControlsPanel, ControlsRows, RecordingPage, SnapshotsPage
inline constexpr char controlsPanel[] = "controlsPanel";
inline constexpr char controlsTabs[] = "controlsTabs";
inline constexpr char statusLine[] = "statusLine";
inline constexpr char placesPicker[] = "placesPicker";
inline constexpr char latitudeField[] = "latitudeField";
inline constexpr char longitudeField[] = "longitudeField";
inline constexpr char setLocationButton[] = "setLocationButton";
inline constexpr char phoneLocation[] = "phoneLocation";
inline constexpr char openRouteButton[] = "openRouteButton";
inline constexpr char routeName[] = "routeName";
inline constexpr char routeSpeed[] = "routeSpeed";
inline constexpr char routeLoop[] = "routeLoop";
inline constexpr char routePlay[] = "routePlay";
inline constexpr char routeStop[] = "routeStop";
inline constexpr char routePosition[] = "routePosition";
inline constexpr char appPackage[] = "appPackage";
inline constexpr char editAppLocale[] = "editAppLocale";
inline constexpr char setAppLocale[] = "setAppLocale";
inline constexpr char phoneAppLocale[] = "phoneAppLocale";
// A setting's row: its editor and the value the phone reports, named after the setting
// ("editNightMode", "phoneNightMode"); ControlsPanel::editorName() and valueName() spell them.
inline constexpr char controlsEditorPrefix[] = "edit";
inline constexpr char controlsValuePrefix[] = "phone";
// RecordingPage
inline constexpr char recordingFolder[] = "recordingFolder";
inline constexpr char chooseRecordingFolder[] = "chooseRecordingFolder";
inline constexpr char recordButton[] = "recordButton";
inline constexpr char stopRecordingButton[] = "stopRecordingButton";
inline constexpr char recordingTime[] = "recordingTime";
// SnapshotsPage
inline constexpr char snapshotList[] = "snapshotList";
inline constexpr char snapshotName[] = "snapshotName";
inline constexpr char saveSnapshot[] = "saveSnapshot";
inline constexpr char loadSnapshot[] = "loadSnapshot";
inline constexpr char deleteSnapshot[] = "deleteSnapshot";
inline constexpr char saveCleanState[] = "saveCleanState";
inline constexpr char resetToClean[] = "resetToClean";

// Apps tab: AppsView, ApkDropZone, AppToolsPanel, PermissionsDialog, PhoneFilesDialog
inline constexpr char appsView[] = "appsView";
inline constexpr char noPhoneText[] = "noPhoneText";
inline constexpr char targetPart[] = "targetPart";
inline constexpr char phonePicker[] = "phonePicker";  // also the Logs window's picker
inline constexpr char screenshotButton[] = "screenshotButton";
inline constexpr char screenshotProgress[] = "screenshotProgress";
inline constexpr char screenshotText[] = "screenshotText";
inline constexpr char screenshotCancel[] = "screenshotCancel";
inline constexpr char dropZone[] = "dropZone";
inline constexpr char dropText[] = "dropText";
inline constexpr char chooseApkButton[] = "chooseApkButton";
inline constexpr char installQueue[] = "installQueue";
inline constexpr char installQueueText[] = "installQueueText";
inline constexpr char installQueueCancel[] = "installQueueCancel";
inline constexpr char installFailure[] = "installFailure";
inline constexpr char installFailureText[] = "installFailureText";
inline constexpr char uninstallAndInstallButton[] = "uninstallAndInstallButton";
inline constexpr char newPhoneForApkButton[] = "newPhoneForApkButton";
inline constexpr char refreshPackagesButton[] = "refreshPackagesButton";
inline constexpr char packagesNote[] = "packagesNote";
inline constexpr char packageScroll[] = "packageScroll";
inline constexpr char packageList[] = "packageList";
inline constexpr char packageRow[] = "packageRow";
inline constexpr char packageName[] = "packageName";
inline constexpr char uninstallButton[] = "uninstallButton";
inline constexpr char adbOutputFrame[] = "adbOutputFrame";
inline constexpr char adbOutput[] = "adbOutput";
inline constexpr char appTools[] = "appTools";
inline constexpr char linkField[] = "linkField";
inline constexpr char openLinkButton[] = "openLinkButton";
inline constexpr char linkResult[] = "linkResult";
inline constexpr char appLinksResult[] = "appLinksResult";
inline constexpr char phoneFilesButton[] = "phoneFilesButton";
inline constexpr char grantAllCheck[] = "grantAllCheck";
inline constexpr char transferProgress[] = "transferProgress";
inline constexpr char transferStatus[] = "transferStatus";
inline constexpr char appActionStatus[] = "appActionStatus";
inline constexpr char appActionsButton[] = "appActionsButton";
inline constexpr char permissionsDialog[] = "permissionsDialog";
inline constexpr char permissionList[] = "permissionList";
inline constexpr char permissionSwitch[] = "permissionSwitch";
inline constexpr char permissionsStatus[] = "permissionsStatus";
inline constexpr char phoneFilesDialog[] = "phoneFilesDialog";
inline constexpr char phoneFolderUp[] = "phoneFolderUp";
inline constexpr char phoneFolder[] = "phoneFolder";
inline constexpr char phoneFileList[] = "phoneFileList";
inline constexpr char phoneFilesStatus[] = "phoneFilesStatus";
inline constexpr char copyToComputerButton[] = "copyToComputerButton";

// Logs window: LogsView, LogsWindowHost, EmulatorLogBody, PhoneLogView
inline constexpr char logsWindow[] = "logsWindow";
inline constexpr char logsView[] = "logsView";
inline constexpr char logsNote[] = "logsNote";
inline constexpr char noPhones[] = "noPhones";
inline constexpr char logsTabs[] = "logsTabs";
inline constexpr char storeError[] = "storeError";
inline constexpr char emulatorLogBody[] = "emulatorLogBody";
inline constexpr char runnerState[] = "runnerState";
inline constexpr char runnerLog[] = "runnerLog";  // a LogBox; its text is logText
inline constexpr char runnerFailure[] = "runnerFailure";
inline constexpr char phoneLogView[] = "phoneLogView";
inline constexpr char logPackage[] = "logPackage";
inline constexpr char logPackageError[] = "logPackageError";
inline constexpr char logLevel[] = "logLevel";
inline constexpr char logTag[] = "logTag";
inline constexpr char logSearch[] = "logSearch";
inline constexpr char logTable[] = "logTable";
inline constexpr char logStatus[] = "logStatus";
inline constexpr char logCounts[] = "logCounts";
inline constexpr char logPause[] = "logPause";
inline constexpr char logClear[] = "logClear";
inline constexpr char logSave[] = "logSave";

// The shell: MainWindow, IntelNotice, the app's windows and dialogs

// Widgets: DetailsBox and the other shared widgets

} // namespace ObjectNames
