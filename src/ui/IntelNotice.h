#pragma once
// Shown in place of the tabs on a Mac without Apple silicon: why nothing can be set up.

#include "widgets/RoundedPanel.h"

class IntelNotice : public RoundedPanel {
    Q_OBJECT
public:
    explicit IntelNotice(QWidget *parent = nullptr);
};
