#pragma once
// Shown in place of the tabs on a Mac without Apple silicon: why nothing can be set up.
//
// In Qt's words: a panel (a RoundedPanel, so a QWidget) that ContentView shows instead of
// its QTabWidget whenever the processor is not Apple silicon: on an Intel Mac, and on every
// Linux or other machine too, where the app runs for development and tests.

#include "widgets/RoundedPanel.h"

class IntelNotice : public RoundedPanel {
    Q_OBJECT
public:
    explicit IntelNotice(QWidget *parent = nullptr);
};
