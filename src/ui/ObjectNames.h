/*
 * Holds the widget names as character arrays in one namespace, to be passed to setObjectName() on
 * one side and to a lookup such as findChild() on the other. Being inline constexpr, each is one
 * object in the whole program, however many files include it. Apart from the two controls
 * prefixes, each string repeats its identifier, so the compiler's refusal of a second constant
 * with the same identifier also keeps the strings distinct. Renaming one therefore means changing
 * both halves. The strings are plain ASCII, which the QString::fromLatin1() calls in the sheet's
 * layout rely on.
 */
#pragma once
// The object names that views give their widgets and that tests, the gallery and the
// benchmarks look them up by: one spelling for both sides.

namespace ObjectNames {

// ContentView
inline constexpr char contentView[] = "contentView";
inline constexpr char appTitle[] = "appTitle";
inline constexpr char logsButton[] = "logsButton";
inline constexpr char appNote[] = "appNote";
// The plain word belongs to this group; the groups for the controls and the Logs window have
// controlsTabs and logsTabs, so a search that spans several windows can tell them apart.
inline constexpr char tabs[] = "tabs";

// JobLogView
inline constexpr char jobLogView[] = "jobLogView";
// A log view may carry a name other than jobLogView: the New phone sheet calls its own
// imageJobLog. Where several logs share an ancestor, find the right log by its own name first and
// then search inside it for these parts, because findChild() returns just one match.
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
inline constexpr char requirementsCard[] = "requirementsCard";
inline constexpr char licenseCard[] = "licenseCard";
inline constexpr char emulatorCard[] = "emulatorCard";
// The rows of the requirements and emulator cards: a status icon, a title, a detail line
// and the row's button.
inline constexpr char brewIcon[] = "brewIcon";
inline constexpr char brewTitle[] = "brewTitle";
inline constexpr char brewDetail[] = "brewDetail";
inline constexpr char brewButton[] = "brewButton";
inline constexpr char javaIcon[] = "javaIcon";
inline constexpr char javaTitle[] = "javaTitle";
inline constexpr char javaDetail[] = "javaDetail";
inline constexpr char javaButton[] = "javaButton";
inline constexpr char toolsIcon[] = "toolsIcon";
inline constexpr char toolsTitle[] = "toolsTitle";
inline constexpr char toolsDetail[] = "toolsDetail";
inline constexpr char toolsButton[] = "toolsButton";
inline constexpr char emulatorIcon[] = "emulatorIcon";
inline constexpr char emulatorTitle[] = "emulatorTitle";
inline constexpr char emulatorDetail[] = "emulatorDetail";
inline constexpr char emulatorButton[] = "emulatorButton";
inline constexpr char setupMessage[] = "setupMessage";
// Two places use this name, so a search from an ancestor of both can return either label. Start
// from setupView or from newPhoneSheet to get the one that is meant.
inline constexpr char sdkWriterNote[] = "sdkWriterNote";
inline constexpr char jobDone[] = "jobDone";
inline constexpr char sdkFolder[] = "sdkFolder";
inline constexpr char licenseHeadline[] = "licenseHeadline";
inline constexpr char showLicenseButton[] = "showLicenseButton";
inline constexpr char licenseSpinner[] = "licenseSpinner";
inline constexpr char licenseText[] = "licenseText";
// Differs by one letter from acceptLicenseButton in the ImageInstallProblem group. Both constants
// exist, so a mix-up compiles and shows only as a lookup that finds nothing or finds the other
// button.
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
// NewPhoneSheetLayout.cpp has a helper function that is also called rawListing. The constants are
// written with ObjectNames:: there; a using-directive for this namespace would make the
// unqualified calls of that helper ambiguous.
inline constexpr char rawListing[] = "rawListing";
inline constexpr char emptyBox[] = "emptyBox";
inline constexpr char emptyText[] = "emptyText";
inline constexpr char phoneList[] = "phoneList";

// PhoneRow
inline constexpr char phoneRow[] = "phoneRow";
// These names say which part of a row is meant, not which phone. With several rows in a list, a
// search from the list gives just one of the matches, so pick the row first and search within it.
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
// Kept apart from licenseText of the Setup tab, so that a search from a window that holds both
// cannot return the wrong text.
inline constexpr char sheetLicenseText[] = "sheetLicenseText";
inline constexpr char acceptLicenseButton[] = "acceptLicenseButton";
inline constexpr char licenseNote[] = "licenseNote";
inline constexpr char licenseJobLog[] = "licenseJobLog";

// New phone dialog: NewPhoneSheet and its layout
inline constexpr char newPhoneSheet[] = "newPhoneSheet";
// The scroll area itself; sheetContent is the widget inside it that holds the rows. Position and
// scroll bars belong to the first, the full height of the rows to the second.
inline constexpr char sheetScroll[] = "sheetScroll";
inline constexpr char sheetContent[] = "sheetContent";
inline constexpr char sheetTitle[] = "sheetTitle";
inline constexpr char nameLabel[] = "nameLabel";
inline constexpr char nameField[] = "nameField";
// The label is there from the start and shows the rule for names while nothing is wrong, so
// finding it does not mean that the name has a problem. A test has to look at its text or colour.
inline constexpr char nameProblem[] = "nameProblem";
// Names the whole row, spinner and text together, as busyRow() builds it; the label inside has no
// name of its own. imagesLoading is made the same way.
inline constexpr char devicesLoading[] = "devicesLoading";
inline constexpr char modelPicker[] = "modelPicker";
inline constexpr char rawDeviceBox[] = "rawDeviceBox";
// The text alone, without the orange heading, which is a sibling inside rawDeviceBox. Use the box
// to ask whether the block is shown and this one to read the listing. rawImageBox and
// rawImageListing divide the work in the same way.
inline constexpr char rawDeviceListing[] = "rawDeviceListing";
inline constexpr char googlePlayToggle[] = "googlePlayToggle";
// The sheet keeps no member for this label, as its text does not change after it is made; the name
// is the way to reach it. The same holds for sheetTitle, nameLabel and imageMissing.
inline constexpr char playNote[] = "playNote";
inline constexpr char imagesLoading[] = "imagesLoading";
inline constexpr char versionPicker[] = "versionPicker";
inline constexpr char rawImageBox[] = "rawImageBox";
inline constexpr char rawImageListing[] = "rawImageListing";
inline constexpr char imageInstalled[] = "imageInstalled";
// This row and imageInstalled are both created with the sheet, whatever the state of the image, so
// a lookup finds both in either case. Ask for their visibility to learn which one applies.
inline constexpr char installRow[] = "installRow";
inline constexpr char imageMissing[] = "imageMissing";
inline constexpr char installButton[] = "installButton";
inline constexpr char imageJobBox[] = "imageJobBox";
// Sits inside imageJobBox. The log shows itself once its job has lines, while the box decides
// whether the sheet shows it at all, so the log can be seen only when both are visible.
inline constexpr char imageJobLog[] = "imageJobLog";
// The name the sheet gives to its DetailsBox, in place of detailsBox.
inline constexpr char createError[] = "createError";
inline constexpr char closeButton[] = "closeButton";
// This button and closeButton lie outside the scroll area, directly under the sheet. A search that
// starts at sheetContent or sheetScroll does not find them; start at newPhoneSheet.
inline constexpr char createButton[] = "createButton";
// The note on a busy SDK folder is sdkWriterNote, as on the Setup tab.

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
// Follows the pattern of the setting rows below: "edit" and "AppLocale" give this name, and
// "phone" and "AppLocale" give phoneAppLocale. A setting called AppLocale would therefore clash
// with both.
inline constexpr char editAppLocale[] = "editAppLocale";
inline constexpr char setAppLocale[] = "setAppLocale";
inline constexpr char phoneAppLocale[] = "phoneAppLocale";
// A setting's row: its editor and the value the phone reports, named after the setting
// ("editNightMode", "phoneNightMode"); ControlsPanel::editorName() and valueName() spell them.
inline constexpr char controlsEditorPrefix[] = "edit";
// Names joined from this prefix are not checked by the compiler against the fixed ones. A setting
// called Location would give phoneLocation, and one called Name would give phoneName, both of
// which are already in use, so compare a new setting's name with the constants that begin with
// "phone".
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
// As with the phone rows, the name is the same in each packageRow. To reach the uninstallButton of
// one package, find the row whose packageName shows it and search from there.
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
// One of three similar names: noPhoneText belongs to the Apps tab and emptyText to the Phones tab,
// so a check for an empty list needs the one of its own view.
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
inline constexpr char phonesTab[] = "phonesTab";
inline constexpr char appsTab[] = "appsTab";
inline constexpr char intelNotice[] = "intelNotice";
inline constexpr char intelHeadline[] = "intelHeadline";
inline constexpr char intelBody[] = "intelBody";
// VelmoraApp's menu bar, its menus and actions
inline constexpr char menuBar[] = "menuBar";
inline constexpr char fileMenu[] = "fileMenu";
inline constexpr char windowMenu[] = "windowMenu";
inline constexpr char helpMenu[] = "helpMenu";
// A QAction is a QObject but not a QWidget, so findChild<QWidget *>() does not return it; ask for
// QAction. The Action ending also keeps these names apart from the windows they concern, as with
// logsWindowAction and logsWindow.
inline constexpr char aboutAction[] = "aboutAction";
inline constexpr char quitAction[] = "quitAction";
inline constexpr char closeWindowAction[] = "closeWindowAction";
inline constexpr char minimizeAction[] = "minimizeAction";
inline constexpr char mainWindowAction[] = "mainWindowAction";
inline constexpr char logsWindowAction[] = "logsWindowAction";
// Its message boxes and the progress window of quitting
inline constexpr char aboutBox[] = "aboutBox";
// findChild() reaches a box only from one of its ancestors. For a box made without a parent, go
// through QApplication::topLevelWidgets() and compare the object names.
inline constexpr char oneCopyNotice[] = "oneCopyNotice";
inline constexpr char quitQuestion[] = "quitQuestion";
inline constexpr char quitProgress[] = "quitProgress";

// Widgets: DetailsBox and the other shared widgets
inline constexpr char detailsBox[] = "detailsBox";
// The parts keep to the box they are in, and the box may have been renamed, as createError shows.
// Search from the box under the name its owner gave it, or a window with several boxes may answer
// with a part of another one.
inline constexpr char detailsSummary[] = "detailsSummary";
inline constexpr char detailsToggle[] = "detailsToggle";
inline constexpr char detailsText[] = "detailsText";

} // namespace ObjectNames
