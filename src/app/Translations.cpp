/*
 * Turns an ordered list of UI languages into at most two installed translators: the app's texts,
 * then Qt's for the language found. Each language is widened into file suffixes, crossed with the
 * folders into candidate paths, and the first path that loads wins. Nothing is kept between calls;
 * the set of tried paths lives for one call and is shared by both searches. The application object
 * must exist first, as it owns the translators.
 */
#include "Translations.h"

#include "Log.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QSet>
#include <QTranslator>

namespace Translations {

namespace {

// "en", "en-GB", and the "C" locale a bare environment gives: the source texts.
bool isEnglish(const QString &uiLanguage) {
    // The separator after "en" matters: a bare prefix test would also take longer codes such as
    // "enm" for English.
    return uiLanguage == QLatin1String("C") || uiLanguage == QLatin1String("POSIX") ||
           uiLanguage == QLatin1String("en") || uiLanguage.startsWith(QLatin1String("en-")) ||
           uiLanguage.startsWith(QLatin1String("en_"));
}

// Loads the first of the candidate files that exists and reads as a translation; the
// translator is installed and belongs to app. Unreadable files are logged and skipped;
// tried holds those already tried, so that each is read and logged once.
QString loadFirst(QCoreApplication &app, const QStringList &files, QSet<QString> &tried) {
    for (const QString &file : files) {
        if (tried.contains(file) || !QFileInfo(file).isFile())
            continue;
        // Only a file that exists gets here, so a set still empty after a failed search means that
        // nothing was there to read.
        tried.insert(file);
        auto *translator = new QTranslator(&app);
        if (translator->load(file)) {
            QCoreApplication::installTranslator(translator);
            return file;
        }
        qCWarning(lcApp) << "The translation file" << file << "could not be read; it is skipped.";
        // Without this the failed translator would stay a child of app until the end.
        delete translator;
    }
    return {};
}

QStringList candidates(const QStringList &folders, const QString &prefix, const QStringList &languages) {
    QStringList files;
    // Languages are the outer loop, so a specific file in a later folder beats a general one in an
    // earlier folder: folders A, B with de_AT, de give A/de_AT, B/de_AT, A/de, B/de.
    for (const QString &language : languages) {
        for (const QString &folder : folders)
            files << QDir(folder).filePath(prefix + language + QStringLiteral(".qm"));
    }
    return files;
}

} // namespace

QStringList appFolders() {
    QStringList folders;
    const QString fromEnvironment = qEnvironmentVariable(folderVariable);
    if (!fromEnvironment.isEmpty())
        folders << fromEnvironment;
    const QDir exeDir(QCoreApplication::applicationDirPath());
#ifdef Q_OS_MACOS
    folders << QDir::cleanPath(exeDir.filePath(QStringLiteral("../Resources/translations")));
#else
    folders << QDir::cleanPath(exeDir.filePath(QStringLiteral("../share/velmora/translations")));
#endif
    return folders;
}

QStringList fileLanguages(const QString &uiLanguage) {
    // Either separator is accepted, and an empty name yields no parts and so no suffixes.
    QStringList parts = QString(uiLanguage).replace(QLatin1Char('-'), QLatin1Char('_')).split(QLatin1Char('_'), Qt::SkipEmptyParts);
    QStringList languages;
    while (!parts.isEmpty()) {
        languages << parts.join(QLatin1Char('_'));
        parts.removeLast();
    }
    return languages;
}

Loaded install(QCoreApplication &app, const QStringList &uiLanguages) {
    const QStringList folders = appFolders();
    QSet<QString> tried;
    for (const QString &uiLanguage : uiLanguages) {
        // Checked in list order: for fr-CH, en-US, de without a French file the search ends at
        // en-US, and German is not tried.
        if (isEnglish(uiLanguage)) {
            qCDebug(lcApp).noquote() << QStringLiteral("English comes first among %1: no translation is loaded.")
                                            .arg(uiLanguages.join(QStringLiteral(", ")));
            return {};
        }
        const QStringList languages = fileLanguages(uiLanguage);
        const QString appFile = loadFirst(app, candidates(folders, QStringLiteral("velmora_"), languages), tried);
        if (appFile.isEmpty())
            continue;
        Loaded loaded;
        loaded.appFile = appFile;
        // Taken from the file found, not from the request: de-AT answered by velmora_de.qm gives
        // "de", and Qt's search then starts there.
        loaded.language = QFileInfo(appFile).completeBaseName().mid(int(qstrlen("velmora_")));
        // Qt's texts in the same language as Velmora's, never in another: a bundle may carry
        // its own copy, else Qt's installed one.
        const QStringList qtFolders = folders + QStringList{QLibraryInfo::path(QLibraryInfo::TranslationsPath)};
        // Widened once more, so pt_BR also accepts qtbase_pt.qm.
        loaded.qtFile = loadFirst(app, candidates(qtFolders, QStringLiteral("qtbase_"), fileLanguages(loaded.language)), tried);
        if (loaded.qtFile.isEmpty())
            qCInfo(lcApp).noquote() << QStringLiteral("No Qt translation for %1 in %2: Qt's own buttons stay in English.")
                                           .arg(loaded.language, qtFolders.join(QStringLiteral(", ")));
        qCDebug(lcApp) << "Translations loaded:" << loaded.appFile << loaded.qtFile;
        return loaded;
    }
    qCInfo(lcApp).noquote() << QStringLiteral("No translation for %1 in %2: the texts stay in English.")
                                   .arg(uiLanguages.join(QStringLiteral(", ")), folders.join(QStringLiteral(", ")));
    return {};
}

Loaded install(QCoreApplication &app) {
    return install(app, QLocale::system().uiLanguages());
}

bool installFile(QCoreApplication &app, const QString &qmPath) {
    QSet<QString> tried;
    if (!loadFirst(app, {qmPath}, tried).isEmpty())
        return true;
    // A file that exists but does not load was already logged by loadFirst(); only an absent one
    // still needs its line.
    if (tried.isEmpty())
        qCWarning(lcApp) << "The translation file" << qmPath << "is not there.";
    return false;
}

} // namespace Translations
