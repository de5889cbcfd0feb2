#pragma once
// The Apps tab: for the running phone chosen as target, the drop zone and "Choose APK...",
// the installed apps with "Uninstall", "Take screenshot", and the "adb output" log.

#include <QWidget>

class ApkInstaller;
class PhoneStore;

class AppsView : public QWidget {
    Q_OBJECT
public:
    AppsView(PhoneStore *store, ApkInstaller *installer, QWidget *parent = nullptr);
    ~AppsView() override;
};
