#pragma once
// Opens a link on a running phone as a tap on it would (am start -W with the VIEW action),
// says in words which screen opened it or that nothing on the phone handles it, and for
// an https link reads the App Links state of the app that should open it. The links
// opened are kept per user, newest first, across runs.

#include <QObject>
#include <QString>
#include <QStringList>
#include <qcoro/qcorotask.h>

#include <optional>

class LinkOpener : public QObject {
    Q_OBJECT
public:
    static constexpr int kHistorySize = 20;

    explicit LinkOpener(QObject *parent = nullptr);

    const QStringList &history() const { return m_history; }
    // The last link's result in words; the App Links state of an https link after it.
    const QString &result() const { return m_result; }
    const QString &appLinks() const { return m_appLinks; }
    bool busy() const { return m_busy; }

    // The package is optional: with one, only that app may open the link.
    QCoro::Task<bool> open(QString uri, QString package, QString serial);
    void clearHistory();

    struct StartResult {
        bool opened = false;
        QString activity;  // "com.example/.Main" when opened
        QString error;     // the phone's "Error: ..." line otherwise
        bool operator==(const StartResult &) const = default;
    };
    static StartResult parseStart(const QString &text);
    // The state `pm get-app-links` lists for the host ("verified", "none", "1024"...), or
    // nothing when the app does not claim that host.
    static std::optional<QString> appLinkState(const QString &text, const QString &host);
    static QString appLinkSentence(const std::optional<QString> &state, const QString &host, const QString &package);

Q_SIGNALS:
    void changed();

private:
    QCoro::Task<> readAppLinks(QString host, QString package, QString serial);
    void remember(const QString &uri);
    void loadHistory();

    QStringList m_history;
    QString m_result;
    QString m_appLinks;
    bool m_busy = false;
};
