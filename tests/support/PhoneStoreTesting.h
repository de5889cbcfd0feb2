#pragma once
// Puts a failure on a phone store without provoking one, for views that only show it.

#include "phones/PhoneStore.h"

class PhoneStoreTesting {
public:
    // Shown as the newest failure, as if an operation had failed; nothing's success ends
    // it, only the user's dismissal or a newer failure.
    static void showError(PhoneStore &store, QString summary, QString details = QString()) {
        store.fail(PhoneStore::Operation::Shown, std::move(summary), std::move(details));
    }
};
