#include "SdkRecords.h"

#include <QCoreApplication>

QString androidNameForApi(int api) {
    switch (api) {
    case 33: return QStringLiteral("Android 13");
    case 34: return QStringLiteral("Android 14");
    case 35: return QStringLiteral("Android 15");
    case 36: return QStringLiteral("Android 16");
    //: %1 is an Android API level without a version name
    default: return QCoreApplication::translate("SystemImage", "Android (API %1)").arg(api);
    }
}

QString SystemImage::codeName() const {
    if (!isPreview())
        return {};
    const QString platform = id.section(QLatin1Char(';'), 1, 1);
    return platform.startsWith(QLatin1String("android-")) ? platform.mid(8) : platform;
}

QString SystemImage::androidName() const {
    if (isPreview())
        //: %1 is a preview's code name ("Baklava")
        return tr("Android %1 preview").arg(codeName());
    return androidNameForApi(api);
}

QString SystemImage::label() const {
    const QString store = variant == QLatin1String("google_apis_playstore") ? QStringLiteral("Google Play")
                                                                             : QStringLiteral("Google APIs");
    if (isPreview())
        //: %1 is the Android version ("Android Baklava preview"), %2 the image's kind ("Google Play")
        return tr("%1, %2").arg(androidName(), store);
    //: %1 is the Android version ("Android 14"), %2 its API level, %3 the image's kind ("Google Play")
    return tr("%1 (API %2), %3").arg(androidName(), QString::number(api), store);
}

size_t qHash(const DeviceDef &d, size_t seed) {
    return qHashMulti(seed, d.id, d.name, d.oem);
}

size_t qHash(const SystemImage &i, size_t seed) {
    return qHashMulti(seed, i.id, i.api, i.variant, i.installed);
}

size_t qHash(const AVDInfo &a, size_t seed) {
    return qHashMulti(seed, a.name, a.path, a.basedOn, a.error);
}
