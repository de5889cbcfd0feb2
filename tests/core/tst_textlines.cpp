// The one reading of lines and blanks that the listings, the package list and the raw
// texts on screen share: every line-break character, CR LF as one break, and the two
// kinds of trimming.

#include "text/TextLines.h"

#include <QTest>

class TestTextLines final : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void split_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("empty") << QString() << QStringList{QString()};
        QTest::newRow("no break") << QStringLiteral("one") << QStringList{"one"};
        QTest::newRow("final break") << QStringLiteral("a\n") << QStringList{"a", ""};
        QTest::newRow("CR LF is one break") << QStringLiteral("a\r\nb") << QStringList{"a", "b"};
        QTest::newRow("LF CR is two") << QStringLiteral("a\n\rb") << QStringList{"a", "", "b"};
        QTest::newRow("lone CR, progress redraws") << QStringLiteral("[=  ] 3%\r[== ] 50%") << QStringList{"[=  ] 3%", "[== ] 50%"};
        QTest::newRow("VT FF NEL LS PS")
            << QStringLiteral("a\vb\fc\u0085d\u2028e\u2029f") << QStringList{"a", "b", "c", "d", "e", "f"};
        QTest::newRow("CR at the very end") << QStringLiteral("a\r") << QStringList{"a", ""};
    }
    void split() {
        QFETCH(QString, text);
        QFETCH(QStringList, lines);
        QCOMPARE(TextLines::split(text), lines);
    }

    void trimming_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("spacesAndTabs");
        QTest::addColumn<QString>("blanks");
        QTest::newRow("spaces and tabs") << QStringLiteral(" \t a b\t ") << QStringLiteral("a b") << QStringLiteral("a b");
        QTest::newRow("no-break space") << QStringLiteral("\u00a0x\u00a0") << QStringLiteral("\u00a0x\u00a0")
                                        << QStringLiteral("x");
        QTest::newRow("other controls stay") << QStringLiteral("\u0001x\r") << QStringLiteral("\u0001x\r")
                                             << QStringLiteral("\u0001x\r");
        QTest::newRow("only blanks") << QStringLiteral(" \t ") << QString() << QString();
    }
    void trimming() {
        QFETCH(QString, text);
        QFETCH(QString, spacesAndTabs);
        QFETCH(QString, blanks);
        QCOMPARE(TextLines::trimSpacesAndTabs(text).toString(), spacesAndTabs);
        QCOMPARE(TextLines::trimBlanks(text).toString(), blanks);
    }
};

QTEST_GUILESS_MAIN(TestTextLines)
#include "tst_textlines.moc"
