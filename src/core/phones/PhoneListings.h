#pragma once
// The lists the phone store shows: the user's phones (avdmanager list avd), the phone
// models (list device) and the system images sdkmanager offers, each with its loading
// flag and, when the tool printed something no parser understood, its raw text. A failed
// listing is this part's error until the same listing next works. Main thread only; the
// phone store owns it.

#include "OperationError.h"
#include "sdk/SdkRecords.h"

#include <QList>
#include <QObject>
#include <qcoro/qcorotask.h>

#include <optional>

struct ProcessResult;

class PhoneListings : public QObject {
    Q_OBJECT
public:
    explicit PhoneListings(QObject *parent = nullptr);

    const QList<AVDInfo> &phones() const { return m_phones; }
    const QList<DeviceDef> &devices() const { return m_devices; }
    const QList<SystemImage> &images() const { return m_images; }
    // The listed phone of that name, or null.
    const AVDInfo *phone(const QString &name) const;
    bool isLoading() const { return m_isLoading; }
    bool imagesLoading() const { return m_imagesLoading; }
    bool devicesLoading() const { return m_devicesLoading; }
    const std::optional<QString> &rawPhoneListing() const { return m_rawPhoneListing; }
    const std::optional<QString> &rawDeviceListing() const { return m_rawDeviceListing; }
    const std::optional<QString> &rawImageListing() const { return m_rawImageListing; }

    const std::optional<QString> &errorSummary() const { return m_error.summary(); }
    const QString &errorDetails() const { return m_error.details(); }
    // Ends this part's failure; the caller sends the change notification.
    bool clearError() { return m_error.clear(); }

    // True when avdmanager listed the phones (phonesListed() came before changed()).
    QCoro::Task<bool> refreshPhones();
    QCoro::Task<> loadDevices();
    QCoro::Task<> loadImages();

Q_SIGNALS:
    void changed();
    // A new failure became this part's error; it comes before changed().
    void failed();
    // phones() holds a fresh listing; it comes before changed(), so that whoever keeps
    // something per phone is up to date when views redraw.
    void phonesListed();

private:
    enum class Operation { ListPhones, ListModels, ListImages };
    // sentence holds %1 for how the tool ended.
    void reportFailure(Operation operation, const QString &sentence, const ProcessResult &result);

    QList<AVDInfo> m_phones;
    QList<DeviceDef> m_devices;
    QList<SystemImage> m_images;
    bool m_isLoading = false;
    bool m_imagesLoading = false;
    bool m_devicesLoading = false;
    std::optional<QString> m_rawPhoneListing;
    std::optional<QString> m_rawDeviceListing;
    std::optional<QString> m_rawImageListing;
    OperationError<Operation> m_error;
};
