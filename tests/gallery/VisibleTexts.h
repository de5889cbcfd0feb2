#pragma once
// Every text a person can read on a shown screen, for the gallery's check that every
// user-facing text went through the translation: label and button texts, group box
// titles, tab texts, placeholders, window titles, tool tips, combo box items, header
// sections, spin box affixes and the texts of actions and menus.

#include <QString>

#include <vector>

class QWidget;

namespace Gallery {

struct VisibleText {
    QString widgetClass;  // e.g. "QLabel"
    QString path;         // the object names from the top widget down, "-" for an unnamed one
    QString where;        // "text", "toolTip", "tab 1", "item 0", "action", ...
    QString text;         // as shown (rich text as plain text)
};

// The texts of the visible widgets under top (top included) that hold a letter. The texts
// of standard buttons that Qt names itself ("OK", "Cancel") are left out: Qt's own
// translation gives them.
std::vector<VisibleText> visibleTexts(QWidget *top);

} // namespace Gallery
