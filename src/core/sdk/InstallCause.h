#pragma once
// Why an install by sdkmanager or Homebrew failed, in plain words, read from what the tool
// printed: the download cut off, no network, a full disk, a checksum that did not match,
// a folder that could not be written. The tool's own words stay in the details.

#include "process/ProcessResult.h"

#include <QString>

#include <optional>

namespace InstallCause {

// The cause as a clause that follows "failed: " ("the download was cut off (Connection
// reset)"), or none when the text names no known cause.
std::optional<QString> fromOutput(const QString &output);

// One sentence for a failed install: what + ": " + the cause + ".", e.g. "Installing the
// system image failed: the disk is full.". Without a known cause it says how the tool
// ended; a launch error or a refusal follows as its own sentence.
QString sentence(const QString &what, const QString &tool, const ProcessResult &result);

} // namespace InstallCause
