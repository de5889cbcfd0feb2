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

// Apps tab: AppsView, ApkDropZone, AppToolsPanel, PermissionsDialog, PhoneFilesDialog

// Logs window: LogsView, LogsWindowHost, EmulatorLogBody, PhoneLogView

// The shell: MainWindow, IntelNotice, the app's windows and dialogs

// Widgets: DetailsBox and the other shared widgets

} // namespace ObjectNames
