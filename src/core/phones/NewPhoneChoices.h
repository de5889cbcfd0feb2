#pragma once
// What the New phone sheet offers and has chosen, without any widget: the Android versions
// for the chosen kind of image (Google Play or plain Google APIs), the chosen level and
// phone model, the name proposed for the phone, what is wrong with a typed name, and
// whether Create can go ahead. The sheet gives it the store's lists and shows the result.
// The Google Play choice last made is remembered for the next sheet of the session.

#include "Result.h"
#include "sdk/SdkRecords.h"

#include <QList>
#include <QString>

#include <optional>

class NewPhoneChoices {
public:
    NewPhoneChoices();  // starts with the remembered Google Play choice

    // The lists the choices are made from, as the store has them now.
    void setLists(QList<DeviceDef> devices, QList<SystemImage> images, QList<AVDInfo> phones);
    // The first choices when the sheet opens: the first model, and the image of an install
    // that outlived an earlier sheet (running, or failed and still missing). The lists as
    // they are now count as seen.
    void open(const std::optional<SystemImage> &installing, const std::optional<QString> &failedImageId);
    // Once the sheet is open, a changed list of models gives a model to a sheet without one
    // and a changed list of images keeps the level valid; each change counts once.
    void takeListChanges();

    const QString &deviceId() const { return m_deviceId; }
    bool playStore() const { return m_playStore; }
    int api() const { return m_api; }  // -1 for none yet; 0 is a preview

    void chooseDevice(const QString &id) { m_deviceId = id; }
    // The user's own pick from the versions offered.
    void chooseVersion(int api);
    // The version asked for when the sheet was opened: it wins while the listing has it;
    // a level listed for the other kind of image switches the kind.
    void chooseApi(int api);
    // False when it was the choice already.
    bool setPlayStore(bool on);
    // Keeps the chosen level among those offered: the wanted one, else the current one,
    // else the newest released version (a preview only when there is nothing else).
    void fixApi();

    // The levels offered for the chosen kind: a preview first, then newest first.
    QList<int> apiChoices() const;
    std::optional<SystemImage> imageFor(int api) const;
    std::optional<SystemImage> chosenImage() const { return imageFor(m_api); }
    std::optional<DeviceDef> chosenDevice() const;
    // The version's entry in the picker: "Android 14 (API 34), installed".
    QString label(int api) const;
    // A name no phone has yet, made from the chosen model ("Pixel_7", then "Pixel_7_2").
    QString proposedName() const;
    // A usable name, or the failure that says why the typed name cannot be used.
    Result<> checkName(const QString &name) const;
    // An installed image, a model and a usable name, while nothing else is busy.
    bool canCreate(const QString &name, bool busy) const;
    // The name field follows the proposal until someone changes it: the new proposal for
    // a field that still shows the last one, or none when the field stays as it is.
    std::optional<QString> followProposal(const QString &field);

    // The Google Play choice the next sheet starts with: the last one made this session.
    static bool lastPlayStoreChoice() { return s_playStore; }
    static void setLastPlayStoreChoice(bool on) { s_playStore = on; }

private:
    bool nameTaken(const QString &name) const;

    QList<DeviceDef> m_devices;
    QList<SystemImage> m_images;
    QList<AVDInfo> m_phones;
    QList<DeviceDef> m_seenDevices;
    QList<SystemImage> m_seenImages;
    QString m_deviceId;
    bool m_playStore = false;
    int m_api = -1;
    std::optional<int> m_wantedApi;
    QString m_lastProposal = QStringLiteral("Pixel_Phone");  // the name last put into the field
    static bool s_playStore;
};
