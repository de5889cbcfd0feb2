#pragma once
// The Phones tab: the prerequisite notices, "New phone..." and "Refresh", the start
// options, the store's error box, the raw listing and one PhoneRow per phone.
// Runs store.refresh() each time it is shown.

#include <QWidget>

class PhoneStore;
class SetupController;

class PhonesView : public QWidget {
    Q_OBJECT
public:
    PhonesView(SetupController *setup, PhoneStore *store, QWidget *parent = nullptr);
    ~PhonesView() override;
};
