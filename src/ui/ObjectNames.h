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

// Apps tab: AppsView, ApkDropZone, AppToolsPanel, PermissionsDialog, PhoneFilesDialog

// Logs window: LogsView, LogsWindowHost, EmulatorLogBody, PhoneLogView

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
inline constexpr char aboutAction[] = "aboutAction";
inline constexpr char quitAction[] = "quitAction";
inline constexpr char closeWindowAction[] = "closeWindowAction";
inline constexpr char minimizeAction[] = "minimizeAction";
inline constexpr char mainWindowAction[] = "mainWindowAction";
inline constexpr char logsWindowAction[] = "logsWindowAction";
// Its message boxes and the progress window of quitting
inline constexpr char aboutBox[] = "aboutBox";
inline constexpr char oneCopyNotice[] = "oneCopyNotice";
inline constexpr char quitQuestion[] = "quitQuestion";
inline constexpr char quitProgress[] = "quitProgress";

// Widgets: DetailsBox and the other shared widgets
inline constexpr char detailsBox[] = "detailsBox";
inline constexpr char detailsSummary[] = "detailsSummary";
inline constexpr char detailsToggle[] = "detailsToggle";
inline constexpr char detailsText[] = "detailsText";

} // namespace ObjectNames
