#pragma once
// The questions a phone row asks before it deletes or wipes a phone, and the seam through
// which they are asked: tests answer them, the application shows a message box.

#include <QString>

#include <functional>

class QWidget;

// A yes-or-cancel question with a destructive confirm button. The answer arrives later
// through the callback (true: the destructive button), so no caller waits in a modal loop.
struct PhoneQuestion {
    QString title;
    QString message;
    QString confirmText;
};
using QuestionAsker =
    std::function<void(QWidget *parent, const PhoneQuestion &question, std::function<void(bool confirmed)> answer)>;

// The application's asker: a window-modal message box with the confirm button in the
// destructive role and "Cancel" in the cancel role.
QuestionAsker messageBoxAsker();
