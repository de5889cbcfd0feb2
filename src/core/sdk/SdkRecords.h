#pragma once
// The records built from the tools' listings: phone models, system images and phones.

#include <QCoreApplication>
#include <QHash>
#include <QString>

struct DeviceDef {
    QString id;    // the model id avdmanager accepts, e.g. pixel_7
    QString name;  // display name; the id when the listing gives none
    QString oem;   // maker as listed; may be empty
    bool operator==(const DeviceDef &) const = default;
};

struct SystemImage {
    QString id;       // full package path, e.g. system-images;android-34;google_apis_playstore;arm64-v8a
    int api = 0;      // API level read from the package path
    QString variant;  // "google_apis" or "google_apis_playstore"
    bool installed = false;

    // A preview image: its platform is a code name ("android-Baklava"), its api 0.
    bool isPreview() const { return api == 0; }
    QString codeName() const;     // "Baklava" for a preview, else empty
    QString androidName() const;  // "Android 14", "Android (API 37)", or "Android Baklava preview"
    QString label() const;        // "Android 14 (API 34), Google Play"
    bool operator==(const SystemImage &) const = default;

    Q_DECLARE_TR_FUNCTIONS(SystemImage)
};

struct AVDInfo {
    QString name;
    QString path;
    QString basedOn;
    QString error;  // the tool's load error; empty when the phone is fine
    bool operator==(const AVDInfo &) const = default;
};

size_t qHash(const DeviceDef &d, size_t seed = 0);
size_t qHash(const SystemImage &i, size_t seed = 0);
size_t qHash(const AVDInfo &a, size_t seed = 0);

// "Android 13" to "Android 16" for the levels that have a name, else "Android (API <n>)".
QString androidNameForApi(int api);
