#pragma once
// A pop-up picker with its label in front, the label being the picker's buddy. With a
// width the pair is exactly that wide; without, the picker takes the width it is given.

#include <QString>

class QComboBox;
class QWidget;

// Pickers that choose a phone are this wide with their label, on every tab and window.
constexpr int kPhonePickerWidth = 280;

QWidget *labelledPicker(const QString &label, const char *name, QComboBox **out, QWidget *parent, int width = 0);
