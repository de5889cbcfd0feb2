#pragma once
// Loads the translations of the user's language at start: Velmora's own texts
// (velmora_<lang>.qm from the app's translations folder) and, for the same language, Qt's
// (qtbase_<lang>.qm), so that standard buttons such as "Cancel" follow. English is the
// language of the source: when the user's first language Velmora is translated into is
// English, or when no file is there, nothing is loaded and every text stays as written.

#include <QString>
#include <QStringList>

class QCoreApplication;

namespace Translations {

// The folder named by this environment variable is searched before the app's own.
inline constexpr const char *folderVariable = "VELMORA_TRANSLATIONS";

// What install() loaded; empty names when nothing was.
struct Loaded {
    QString language;  // the file's language, e.g. "de" or "pt_BR"
    QString appFile;   // velmora_<language>.qm
    QString qtFile;    // qtbase_<language>.qm
};

// Where Velmora's .qm files are looked for, in order: $VELMORA_TRANSLATIONS, then
// <bundle>/Contents/Resources/translations on macOS, <prefix>/share/velmora/translations
// (beside the executable's bin folder) elsewhere.
QStringList appFolders();

// The file name suffixes tried for one of QLocale's UI languages, most specific first:
// "de-AT" gives "de_AT", "de"; "zh-Hans-CN" gives "zh_Hans_CN", "zh_Hans", "zh".
QStringList fileLanguages(const QString &uiLanguage);

// Installs the translators (children of app) for the first of the languages that Velmora
// has a readable file for; an English language ahead of it ends the search. A missing or
// unreadable file is not an error: it is logged once and the texts stay in English.
Loaded install(QCoreApplication &app, const QStringList &uiLanguages);
// The same for the system's languages (QLocale::system().uiLanguages()).
Loaded install(QCoreApplication &app);

// Installs one .qm file (a child of app); false, with a log line, when it cannot be read.
bool installFile(QCoreApplication &app, const QString &qmPath);

} // namespace Translations
