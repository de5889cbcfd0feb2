#pragma once
// The names a phone may have. Names go to avdmanager and the emulator as arguments; one
// outside this set never reaches a tool, whichever operation it comes through.

#include <QString>

namespace PhoneName {

// Letters, digits, full stops, underscores and hyphens (ASCII), at least one.
bool isValid(const QString &name);
// The sentence for a name that was refused.
QString refusedMessage(const QString &name);

} // namespace PhoneName
