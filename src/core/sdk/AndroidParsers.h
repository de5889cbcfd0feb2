#pragma once
// Pure parsers from the tools' text listings to records. They never fail: lines they do
// not understand are skipped, and empty or foreign text gives an empty list.

#include "SdkRecords.h"

#include <QList>
#include <QString>

namespace AndroidParsers {

QList<DeviceDef> parseDevices(const QString &text);    // avdmanager list device
QList<AVDInfo> parseAVDs(const QString &text);         // avdmanager list avd
QList<SystemImage> parseImages(const QString &text);   // sdkmanager --list, arm64 Google images

// One licence as sdkmanager --licenses prints it: "1/7: License <id>:", a dashed line, the
// text, a dashed line, then its question.
struct LicenseBlock {
    QString id;
    QString text;
    bool operator==(const LicenseBlock &) const = default;
};
QList<LicenseBlock> parseLicenses(const QString &text);  // sdkmanager --licenses

} // namespace AndroidParsers
