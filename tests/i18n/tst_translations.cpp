// The translations the app loads at start: Velmora's own file for the first of the user's
// languages it has one for, Qt's file for that same language, and English when English
// comes first or no file can be read. The .qm files are made here from small .ts files by
// lrelease, so they are real compiled translations.

#include "TestSupport.h"
#include "Translations.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTranslator>
#include <QtTest>

namespace {

// One message of a test translation: context, source and translation.
struct Message {
    const char *context;
    const char *source;
    QString translation;
};

const char *const testContext = "TranslationsTest";

Message phones(const QString &translation) {
    return {testContext, "Phones", translation};
}

} // namespace

class TranslationsTest : public QObject {
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_lrelease = QStringLiteral(VELMORA_LRELEASE);

    // Writes <name>.ts and compiles it into <name>.qm in the test's translations folder.
    void makeQm(const QString &name, const QString &language, const QList<Message> &messages) {
        QString ts = QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE TS>\n"
                                    "<TS version=\"2.1\" language=\"%1\">\n").arg(language);
        for (const Message &m : messages) {
            ts += QStringLiteral("<context><name>%1</name><message><source>%2</source>"
                                 "<translation>%3</translation></message></context>\n")
                      .arg(QString::fromUtf8(m.context), QString::fromUtf8(m.source), m.translation.toHtmlEscaped());
        }
        ts += QStringLiteral("</TS>\n");
        const QString tsPath = m_dir.filePath(name + QStringLiteral(".ts"));
        QFile file(tsPath);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(ts.toUtf8());
        file.close();
        QProcess lrelease;
        lrelease.start(m_lrelease, {QStringLiteral("-silent"), tsPath, QStringLiteral("-qm"),
                                    m_dir.filePath(name + QStringLiteral(".qm"))});
        QVERIFY2(lrelease.waitForFinished(60000), qPrintable(lrelease.errorString()));
        QVERIFY2(lrelease.exitCode() == 0, lrelease.readAllStandardError().constData());
        QVERIFY(QFile::exists(m_dir.filePath(name + QStringLiteral(".qm"))));
    }

    void makeUnreadable(const QString &name) {
        QFile file(m_dir.filePath(name + QStringLiteral(".qm")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a translation\n");
    }

    static QString cancelText() {
        QDialogButtonBox box(QDialogButtonBox::Cancel);
        return box.button(QDialogButtonBox::Cancel)->text();
    }

private Q_SLOTS:
    void initTestCase() {
        if (m_lrelease.isEmpty() || m_lrelease.endsWith(QLatin1String("NOTFOUND")))
            QSKIP("lrelease is not installed (Debian: qt6-l10n-tools); no .qm file can be made.");
        QVERIFY(m_dir.isValid());
        QCOMPARE(cancelText(), QStringLiteral("Cancel"));
    }

    void cleanup() {
        // Every translator install() made is a child of the application.
        for (QTranslator *translator : qApp->findChildren<QTranslator *>(QString(), Qt::FindDirectChildrenOnly)) {
            QCoreApplication::removeTranslator(translator);
            delete translator;
        }
        for (const QString &name : QDir(m_dir.path()).entryList(QDir::Files))
            QFile::remove(m_dir.filePath(name));
    }

    // Which file wins for the user's languages; "!" before a name makes it unreadable.
    void choosesTheFirstLanguageWithAFile_data() {
        QTest::addColumn<QStringList>("uiLanguages");
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("language");
        QTest::addColumn<QString>("shown");
        const QStringList de{QStringLiteral("velmora_de")};
        const QStringList deFr{QStringLiteral("velmora_de"), QStringLiteral("velmora_fr")};
        QTest::newRow("no file: English") << QStringList{QStringLiteral("de-DE")} << QStringList() << QString()
                                          << QStringLiteral("Phones");
        QTest::newRow("a file of another language only")
            << QStringList{QStringLiteral("it-IT")} << de << QString() << QStringLiteral("Phones");
        QTest::newRow("the region falls back to its language")
            << QStringList{QStringLiteral("de-AT")} << de << QStringLiteral("de") << QStringLiteral("Telefone");
        QTest::newRow("the region's own file wins")
            << QStringList{QStringLiteral("de-AT")} << QStringList{QStringLiteral("velmora_de"), QStringLiteral("velmora_de_AT")}
            << QStringLiteral("de_AT") << QStringLiteral("Handys");
        QTest::newRow("the first language with a file wins")
            << QStringList{QStringLiteral("it-IT"), QStringLiteral("fr-FR"), QStringLiteral("de-DE")} << deFr
            << QStringLiteral("fr") << QStringLiteral("Téléphones");
        QTest::newRow("English first: no translation")
            << QStringList{QStringLiteral("en-US"), QStringLiteral("de-DE")} << de << QString() << QStringLiteral("Phones");
        QTest::newRow("the C locale is English")
            << QStringList{QStringLiteral("C"), QStringLiteral("de")} << de << QString() << QStringLiteral("Phones");
        QTest::newRow("a script subtag")
            << QStringList{QStringLiteral("zh-Hans-CN")} << QStringList{QStringLiteral("velmora_zh_Hans")}
            << QStringLiteral("zh_Hans") << QStringLiteral("电话");
        QTest::newRow("an unreadable file is passed over")
            << QStringList{QStringLiteral("de-DE"), QStringLiteral("de"), QStringLiteral("fr-FR")}
            << QStringList{QStringLiteral("!velmora_de"), QStringLiteral("velmora_fr")} << QStringLiteral("fr")
            << QStringLiteral("Téléphones");
        QTest::newRow("an unreadable file alone: English")
            << QStringList{QStringLiteral("de-DE")} << QStringList{QStringLiteral("!velmora_de")} << QString()
            << QStringLiteral("Phones");
    }
    void choosesTheFirstLanguageWithAFile() {
        QFETCH(QStringList, uiLanguages);
        QFETCH(QStringList, files);
        QFETCH(QString, language);
        QFETCH(QString, shown);
        const QHash<QString, QString> texts{{QStringLiteral("velmora_de"), QStringLiteral("Telefone")},
                                            {QStringLiteral("velmora_de_AT"), QStringLiteral("Handys")},
                                            {QStringLiteral("velmora_fr"), QStringLiteral("Téléphones")},
                                            {QStringLiteral("velmora_zh_Hans"), QStringLiteral("电话")}};
        for (const QString &file : files) {
            if (file.startsWith(QLatin1Char('!'))) {
                makeUnreadable(file.mid(1));
                // Read once, logged once, although two of the languages lead to it.
                const QRegularExpression warning(QStringLiteral("could not be read"));
                QTest::ignoreMessage(QtWarningMsg, warning);
                QTest::failOnWarning(warning);
            } else {
                makeQm(file, file.mid(8), {phones(texts.value(file))});
            }
        }
        TestSupport::EnvGuard folder(Translations::folderVariable, m_dir.path());

        const Translations::Loaded loaded = Translations::install(*qApp, uiLanguages);
        QCOMPARE(loaded.language, language);
        QCOMPARE(QCoreApplication::translate(testContext, "Phones"), shown);
        QCOMPARE(loaded.appFile.isEmpty(), language.isEmpty());
        if (!language.isEmpty())
            QCOMPARE(loaded.appFile, m_dir.filePath(QStringLiteral("velmora_%1.qm").arg(language)));
    }

    // Qt's buttons speak the language Velmora's texts were loaded in, and only that one.
    void qtFollowsTheAppsLanguage_data() {
        QTest::addColumn<QStringList>("files");
        QTest::addColumn<QString>("cancel");
        QTest::newRow("both in German") << QStringList{QStringLiteral("velmora_de"), QStringLiteral("qtbase_de")}
                                        << QStringLiteral("Abbrechen");
        QTest::newRow("Qt's file for the region's language")
            << QStringList{QStringLiteral("velmora_de_AT"), QStringLiteral("qtbase_de")} << QStringLiteral("Abbrechen");
        QTest::newRow("no Velmora file: Qt stays English too")
            << QStringList{QStringLiteral("qtbase_de")} << QStringLiteral("Cancel");
        QTest::newRow("Qt's file of another language is not taken")
            << QStringList{QStringLiteral("velmora_de"), QStringLiteral("qtbase_fr")} << QStringLiteral("Cancel");
    }
    void qtFollowsTheAppsLanguage() {
        QFETCH(QStringList, files);
        QFETCH(QString, cancel);
        for (const QString &file : files) {
            const QString language = file.section(QLatin1Char('_'), 1);
            if (file.startsWith(QLatin1String("qtbase_")))
                makeQm(file, language, {{"QPlatformTheme", "Cancel", QStringLiteral("Abbrechen")}});
            else
                makeQm(file, language, {phones(QStringLiteral("Telefone"))});
        }
        TestSupport::EnvGuard folder(Translations::folderVariable, m_dir.path());

        const Translations::Loaded loaded = Translations::install(*qApp, {QStringLiteral("de-AT")});
        QCOMPARE(cancelText(), cancel);
        QCOMPARE(loaded.qtFile.isEmpty(), cancel == QLatin1String("Cancel"));
    }

    void installFileReadsOneFile() {
        makeQm(QStringLiteral("pseudo"), QStringLiteral("en"), {phones(QStringLiteral("⟦Phones⟧"))});
        QVERIFY(Translations::installFile(*qApp, m_dir.filePath(QStringLiteral("pseudo.qm"))));
        QCOMPARE(QCoreApplication::translate(testContext, "Phones"), QStringLiteral("⟦Phones⟧"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("is not there")));
        QVERIFY(!Translations::installFile(*qApp, m_dir.filePath(QStringLiteral("missing.qm"))));
    }
};

QTEST_MAIN(TranslationsTest)
#include "tst_translations.moc"
