#pragma once
// A seam for the application's tests, kept out of QuitGuard's interface: only tests
// include this header.

#include "QuitGuard.h"

namespace QuitGuardTesting {

// The next question is answered with this instead of being shown.
void setNextAnswer(QuitGuard::Answer answer);

} // namespace QuitGuardTesting
