#include "LinkOpener.h"

#include "AppActions.h"
#include "DeviceShell.h"
#include "process/ProcessResult.h"
#include "sdk/AndroidTools.h"
#include "text/TextLines.h"

#include <QPointer>
#include <QSettings>
#include <QUrl>

namespace {

const QString kHistoryKey = QStringLiteral("links/history");

// An INI file under the user's configuration folder ($XDG_CONFIG_HOME, or ~/.config on a
// Mac): the same place on both systems, and one that follows HOME.
QSettings settings() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Velmora"), QStringLiteral("Velmora"));
}

bool hasControlCharacter(const QString &text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return true;
    return false;
}

} // namespace

LinkOpener::LinkOpener(QObject *parent) : QObject(parent) {
    loadHistory();
}

void LinkOpener::loadHistory() {
    m_history = settings().value(kHistoryKey).toStringList();
    while (m_history.size() > kHistorySize)
        m_history.removeLast();
}

void LinkOpener::remember(const QString &uri) {
    loadHistory();  // another window may have added one meanwhile
    m_history.removeAll(uri);
    m_history.prepend(uri);
    while (m_history.size() > kHistorySize)
        m_history.removeLast();
    QSettings store = settings();
    store.setValue(kHistoryKey, m_history);
    store.sync();
    Q_EMIT changed();
}

void LinkOpener::clearHistory() {
    m_history.clear();
    QSettings store = settings();
    store.remove(kHistoryKey);
    store.sync();
    Q_EMIT changed();
}

LinkOpener::StartResult LinkOpener::parseStart(const QString &text) {
    StartResult result;
    bool ok = false;
    for (const QString &line : TextLines::split(text)) {
        const QString piece = TextLines::trimSpacesAndTabs(line).toString();
        if (piece == QLatin1String("Status: ok"))
            ok = true;
        else if (piece.startsWith(QLatin1String("Activity: ")))
            result.activity = piece.mid(10).trimmed();
        else if (piece.startsWith(QLatin1String("Error")) && result.error.isEmpty())
            result.error = piece;
    }
    result.opened = ok && result.error.isEmpty();
    return result;
}

std::optional<QString> LinkOpener::appLinkState(const QString &text, const QString &host) {
    bool inStates = false;
    for (const QString &line : TextLines::split(text)) {
        const QString piece = TextLines::trimSpacesAndTabs(line).toString();
        if (piece == QLatin1String("Domain verification state:")) {
            inStates = true;
            continue;
        }
        if (!inStates)
            continue;
        const qsizetype colon = piece.lastIndexOf(QLatin1String(": "));
        if (colon <= 0) {
            inStates = false;
            continue;
        }
        if (piece.first(colon).compare(host, Qt::CaseInsensitive) == 0)
            return piece.mid(colon + 2).trimmed();
    }
    return std::nullopt;
}

QString LinkOpener::appLinkSentence(const std::optional<QString> &state, const QString &host, const QString &package) {
    if (!state)
        return tr("%1 does not claim %2 as an App Link, so Android may ask which app opens it.")
            .arg(package, host);
    if (*state == QLatin1String("verified") || *state == QLatin1String("approved"))
        return tr("App Link verified: %1 opens links to %2 without asking.").arg(package, host);
    //: %1 is the app's package name, %2 the link's host, %3 the state the phone lists
    return tr("App Link not verified: %1 claims %2, but its state is “%3”, so Android may ask "
              "which app opens it.")
        .arg(package, host, *state);
}

QCoro::Task<bool> LinkOpener::open(QString uri, QString package, QString serial) {
    m_appLinks.clear();
    if (uri.trimmed().isEmpty() || hasControlCharacter(uri)) {
        m_result = uri.trimmed().isEmpty() ? tr("Type a link to open first.")
                                           : tr("A link cannot hold line breaks or other control characters.");
        Q_EMIT changed();
        co_return false;
    }
    if (!package.isEmpty() && !DeviceShell::isPackageName(package)) {
        m_result = tr("“%1” is not a package name, so nothing was sent to the phone.").arg(package);
        Q_EMIT changed();
        co_return false;
    }
    QPointer<LinkOpener> self(this);
    m_busy = true;
    Q_EMIT changed();
    QStringList words{QStringLiteral("am"), QStringLiteral("start"), QStringLiteral("-W"), QStringLiteral("-a"),
                      QStringLiteral("android.intent.action.VIEW"), QStringLiteral("-d"), uri};
    if (!package.isEmpty())
        words.append(package);
    const QStringList arguments = DeviceShell::command(words);
    const ProcessResult ran = co_await AndroidTools::runADB(arguments, serial, 30.0);
    if (!self)
        co_return false;
    m_busy = false;
    remember(uri);
    const StartResult started = parseStart(ran.text);
    if (!ran.succeeded() && !started.opened) {
        m_result = tr("Could not open the link: %1").arg(AppActions::reason(ran));
    } else if (started.opened) {
        m_result = started.activity.isEmpty() ? tr("The link opened on the phone.")
                                              : tr("Opened by %1.").arg(started.activity);
    } else if (started.error.contains(QLatin1String("unable to resolve Intent"))) {
        m_result = package.isEmpty() ? tr("No app on the phone opens this link.")
                                     : tr("%1 does not open this link.").arg(package);
    } else {
        m_result = tr("The phone did not open the link: %1")
                       .arg(started.error.isEmpty() ? AppActions::reason(ran) : started.error);
    }
    Q_EMIT changed();
    const QUrl url(uri);
    const QString owner = !package.isEmpty() ? package : started.activity.section(QLatin1Char('/'), 0, 0);
    if (url.scheme() == QLatin1String("https") && !url.host().isEmpty() && DeviceShell::isPackageName(owner))
        co_await readAppLinks(url.host(), owner, serial);
    co_return started.opened;
}

QCoro::Task<> LinkOpener::readAppLinks(QString host, QString package, QString serial) {
    QPointer<LinkOpener> self(this);
    const QStringList arguments =
        DeviceShell::command({QStringLiteral("pm"), QStringLiteral("get-app-links"), package});
    const ProcessResult links = co_await AndroidTools::runADB(arguments, serial, 30.0);
    if (!self)
        co_return;
    if (!links.succeeded() || links.text.contains(QLatin1String("Unknown command")))
        m_appLinks = tr("The App Links state can be read on Android 12 and later only.");
    else
        m_appLinks = appLinkSentence(appLinkState(links.text, host), host, package);
    Q_EMIT changed();
}
