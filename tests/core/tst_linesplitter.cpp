// LineSplitter (chunks to non-blank lines, carriage return as a line end), percentValue
// (the percentage in front of the last "%") and ChunkQueue (hand-over between threads).

#include "process/ChunkQueue.h"
#include "process/LineSplitter.h"
#include "process/Utf8Stream.h"

#include <QTest>

#include <thread>

using LinesPerFeed = QList<QStringList>;

class TestLineSplitter final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    // Chunks of one stream, as reads may cut them, decode as the whole stream would.
    void utf8Stream_data() {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QString>("text");
        const QByteArray smile("\xf0\x9f\x98\x80");
        QTest::newRow("ascii") << QList<QByteArray>{"ab", "c"} << QStringLiteral("abc");
        QTest::newRow("two-byte character split")
            << QList<QByteArray>{"caf\xc3", "\xa9!"} << QStringLiteral("caf\u00e9!");
        QTest::newRow("four-byte character over three reads")
            << QList<QByteArray>{"a\xf0", "\x9f", "\x98\x80z"} << QStringLiteral("a\U0001F600z");
        QTest::newRow("one byte at a time") << QList<QByteArray>{smile.mid(0, 1), smile.mid(1, 1), smile.mid(2, 1),
                                                                 smile.mid(3, 1)}
                                            << QStringLiteral("\U0001F600");
        QTest::newRow("invalid byte") << QList<QByteArray>{"a\xff", "b"} << QString::fromUtf8("a\xff" "b");
        QTest::newRow("unfinished at the end") << QList<QByteArray>{"x", "\xe2\x82"} << QString::fromUtf8("x\xe2\x82");
        QTest::newRow("stray continuation bytes")
            << QList<QByteArray>{"\x80\x80", "y"} << QString::fromUtf8("\x80\x80" "y");
    }

    void utf8Stream() {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QString, text);
        Utf8Stream stream;
        QString got;
        for (const QByteArray &c : chunks)
            got += stream.decode(c);
        got += stream.finish();
        QCOMPARE(got, text);
        QCOMPARE(got, QString::fromUtf8(chunks.join()));
    }

    void feedAndFlush_data() {
        QTest::addColumn<QStringList>("chunks");
        QTest::addColumn<LinesPerFeed>("lines");  // what each feed returns
        QTest::addColumn<QString>("carry");       // carry after the last feed
        QTest::addColumn<QString>("flushed");     // null: flush returns nothing

        QTest::newRow("unfinished line") << QStringList{"abc"} << LinesPerFeed{{}} << "abc" << "abc";
        QTest::newRow("line finished by the next chunk")
            << QStringList{"abc", "def\n"} << LinesPerFeed{{}, {"abcdef"}} << "" << QString();
        QTest::newRow("CR LF is one line end") << QStringList{"a\r\nb\n"} << LinesPerFeed{{"a", "b"}} << "" << QString();
        QTest::newRow("CR LF split across chunks")
            << QStringList{"a\r", "\nb\n"} << LinesPerFeed{{"a"}, {"b"}} << "" << QString();
        QTest::newRow("CR LF split with text before")
            << QStringList{"ab", "c\r", "\ndef"} << LinesPerFeed{{}, {"abc"}, {}} << "def" << "def";
        QTest::newRow("blank lines dropped")
            << QStringList{"x\n\n   \n\ty\n"} << LinesPerFeed{{"x", "\ty"}} << "" << QString();
        QTest::newRow("kept untrimmed") << QStringList{"  indented  \n"} << LinesPerFeed{{"  indented  "}} << ""
                                        << QString();
        QTest::newRow("progress redraws")
            << QStringList{"[=  ] 10%\r[== ] 20%\r"} << LinesPerFeed{{"[=  ] 10%", "[== ] 20%"}} << "" << QString();
        QTest::newRow("empty chunk") << QStringList{""} << LinesPerFeed{{}} << "" << QString();
        QTest::newRow("only line ends") << QStringList{"\r\r\n\n\r"} << LinesPerFeed{{}} << "" << QString();
        QTest::newRow("carry of blanks joins the next text")
            << QStringList{"  ", "x\n"} << LinesPerFeed{{}, {"  x"}} << "" << QString();
        QTest::newRow("carry ended by a lone line end")
            << QStringList{"abc", "\n"} << LinesPerFeed{{}, {"abc"}} << "" << QString();
        QTest::newRow("carry over many chunks")
            << QStringList{"a", "b", "c", "d\re"} << LinesPerFeed{{}, {}, {}, {"abcd"}} << "e" << "e";
        QTest::newRow("flush of spaces") << QStringList{"done\n   "} << LinesPerFeed{{"done"}} << "   " << QString();
        QTest::newRow("flush untrimmed") << QStringList{"  x  "} << LinesPerFeed{{}} << "  x  " << "  x  ";
        QTest::newRow("non-ASCII text") << QStringList{"h\u00e9llo \u65e5\u672c\n\U0001F600"}
                                        << LinesPerFeed{{"h\u00e9llo \u65e5\u672c"}} << "\U0001F600" << "\U0001F600";

        // Blank is tab and the Unicode space separators; other control characters are text.
        QTest::newRow("tab, no-break space, ideographic space are blank")
            << QStringList{"\t\u00a0\u3000\u2003 \n"} << LinesPerFeed{{}} << "" << QString();
        QTest::newRow("flush of separators only") << QStringList{"\t\u00a0\u3000"} << LinesPerFeed{{}}
                                                  << "\t\u00a0\u3000" << QString();
        QTest::newRow("vertical tab is text") << QStringList{"\v\n"} << LinesPerFeed{{"\v"}} << "" << QString();
        QTest::newRow("form feed is text") << QStringList{" \f \n"} << LinesPerFeed{{" \f "}} << "" << QString();
        QTest::newRow("escape is text") << QStringList{"\x1b[0m\n"} << LinesPerFeed{{"\x1b[0m"}} << "" << QString();
        QTest::newRow("next line U+0085 is text, not a line end")
            << QStringList{"a\u0085b\n"} << LinesPerFeed{{"a\u0085b"}} << "" << QString();
        QTest::newRow("zero-width space is text") << QStringList{"\u200b\n"} << LinesPerFeed{{"\u200b"}} << ""
                                                  << QString();
        QTest::newRow("line separator U+2028 is text") << QStringList{"\u2028\n"} << LinesPerFeed{{"\u2028"}} << ""
                                                       << QString();
    }

    void feedAndFlush() {
        QFETCH(QStringList, chunks);
        QFETCH(LinesPerFeed, lines);
        QFETCH(QString, carry);
        QFETCH(QString, flushed);
        QCOMPARE(lines.size(), chunks.size());

        LineSplitter splitter;
        for (qsizetype i = 0; i < chunks.size(); ++i)
            QCOMPARE(splitter.feed(chunks[i]), lines[i]);
        QCOMPARE(splitter.carry(), carry);

        const std::optional<QString> last = splitter.flush();
        QCOMPARE(last.has_value(), !flushed.isNull());
        if (last)
            QCOMPARE(*last, flushed);
        QVERIFY(splitter.carry().isEmpty());
        QCOMPARE(splitter.flush(), std::optional<QString>());
    }

    // A bounded splitter keeps the start of a long line and marks the cut with the number
    // of characters left out, however the line arrives; shorter lines pass unchanged.
    void longLinesAreCut_data() {
        QTest::addColumn<QStringList>("chunks");
        QTest::addColumn<QStringList>("lines");  // fed lines, then the flush
        const QString mark3 = LineSplitter::cutMark(3);
        QTest::newRow("exactly the limit") << QStringList{"abcdefgh\n"} << QStringList{"abcdefgh"};
        QTest::newRow("one chunk") << QStringList{"abcdefghijk\nnext\n"} << QStringList{"abcdefgh" + mark3, "next"};
        QTest::newRow("over many chunks")
            << QStringList{"abc", "defgh", "i", "jk\rz"} << QStringList{"abcdefgh" + mark3, "z"};
        QTest::newRow("never ended: the flush cuts") << QStringList{"abcdefghijk"} << QStringList{"abcdefgh" + mark3};
        QTest::newRow("a long blank line is still blank")
            << QStringList{"    ", "       \n\t"} << QStringList{};
        QTest::newRow("text only past the limit") << QStringList{"           x\n"} << QStringList{"        " + LineSplitter::cutMark(4)};
        // The limit falls between the halves of a surrogate pair: both go.
        QTest::newRow("no half character across chunks")
            << QStringList{QStringLiteral("abcdefg"), QStringLiteral("\U0001F600").left(1),
                           QStringLiteral("\U0001F600").mid(1) + QStringLiteral("xy\n")}
            << QStringList{QStringLiteral("abcdefg") + LineSplitter::cutMark(4)};
        QTest::newRow("no half character")
            << QStringList{QStringLiteral("abcdefg\U0001F600xy\n")}
            << QStringList{QStringLiteral("abcdefg") + LineSplitter::cutMark(4)};
    }

    void longLinesAreCut() {
        QFETCH(QStringList, chunks);
        QFETCH(QStringList, lines);
        LineSplitter splitter(8);
        QStringList got;
        for (const QString &c : chunks) {
            got += splitter.feed(c);
            QVERIFY(splitter.carry().size() <= 8);
        }
        if (auto last = splitter.flush())
            got << *last;
        QCOMPARE(got, lines);
    }

    // Megabytes without a line break hold the limit, not the whole line.
    void endlessLineStaysBounded() {
        LineSplitter splitter(LineSplitter::kLogLineLimit);
        const QString chunk(65536, QLatin1Char('x'));
        for (int i = 0; i < 64; ++i) {
            QVERIFY(splitter.feed(chunk).isEmpty());
            QCOMPARE(splitter.carry().size(), LineSplitter::kLogLineLimit);
        }
        const QStringList lines = splitter.feed(QStringLiteral("\n"));
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first(), QString(LineSplitter::kLogLineLimit, QLatin1Char('x')) +
                                    LineSplitter::cutMark(64 * 65536 - LineSplitter::kLogLineLimit));
    }

    // Any way of cutting a stream into chunks gives the same lines as feeding it whole.
    void chunkBoundariesDoNotMatter() {
        const QString stream = QStringLiteral("one\r\ntwo\n\n  \r[=] 5%\r[==] 9%\rthree \u00e9\nfour");
        LineSplitter whole;
        const QStringList expected = whole.feed(stream) << *whole.flush();
        for (qsizetype size = 1; size <= 7; ++size) {
            LineSplitter splitter;
            QStringList got;
            for (qsizetype at = 0; at < stream.size(); at += size)
                got += splitter.feed(stream.mid(at, size));
            if (auto last = splitter.flush())
                got << *last;
            QCOMPARE(got, expected);
        }
        QCOMPARE(expected, (QStringList{"one", "two", "[=] 5%", "[==] 9%", QStringLiteral("three \u00e9"), "four"}));
    }

    void percentValue_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("expected");  // -1: nothing

        QTest::newRow("in front of more text") << "[=====     ] 45% Downloading" << 45;
        QTest::newRow("100") << "100%" << 100;
        QTest::newRow("0") << "[          ] 0%" << 0;
        QTest::newRow("no percent sign") << "Downloading" << -1;
        QTest::newRow("percent sign first") << "%45" << -1;
        QTest::newRow("space before the sign") << "45 %" << -1;
        QTest::newRow("over 100") << "150%" << -1;
        QTest::newRow("101") << "101%" << -1;
        QTest::newRow("the last sign counts") << "50% of 150%" << -1;
        QTest::newRow("last sign after a valid one") << "150% then 50%" << 50;
        QTest::newRow("two signs in a row") << "50%%" << -1;
        QTest::newRow("leading zeros") << "007%" << 7;
        QTest::newRow("many leading zeros") << QString(40, '0') + "9%" << 9;
        QTest::newRow("decimal reads as its whole part") << "12.5%" << 12;
        QTest::newRow("Homebrew's bar") << "###################                   41.0%" << 41;
        QTest::newRow("decimal 100") << "100.0%" << 100;
        QTest::newRow("decimal over 100") << "100.5%" << 100;
        QTest::newRow("decimal far over 100") << "150.5%" << -1;
        QTest::newRow("point without a whole part") << ".5%" << 5;
        QTest::newRow("two decimals in a line, the last counts") << "12.5% of 37.9%" << 37;
        QTest::newRow("non-ASCII fraction is not a decimal") << QStringLiteral("1.\u0665%") << -1;
        QTest::newRow("minus sign is not part of it") << "-5%" << 5;
        QTest::newRow("letters in front") << "x50%" << 50;
        QTest::newRow("Arabic-Indic digit") << QStringLiteral("\u0664\u0665%") << -1;
        QTest::newRow("Arabic-Indic digit in front of ASCII") << QStringLiteral("\u06645%") << -1;
        QTest::newRow("superscript two") << QStringLiteral("\u00b2%") << -1;
        QTest::newRow("superscript in front of ASCII") << QStringLiteral("5\u00b2%") << -1;
        QTest::newRow("vulgar fraction") << QStringLiteral("1\u00bd%") << -1;
        QTest::newRow("digit outside the basic plane") << QStringLiteral("\U0001D7D35%") << -1;
        QTest::newRow("larger than 64 bits") << "99999999999999999999%" << -1;
        QTest::newRow("largest 64-bit value") << "9223372036854775807%" << -1;
        QTest::newRow("non-numeric letter stops the digits") << QStringLiteral("\u00e95%") << 5;
    }

    void percentValue() {
        QFETCH(QString, text);
        QFETCH(int, expected);
        const std::optional<int> got = ::percentValue(text);
        QCOMPARE(got.value_or(-1), expected);
    }

    // Two reading threads push at once while the main thread takes: every chunk arrives
    // once, and each thread's chunks keep their order.
    void chunkQueueKeepsEveryChunkInOrder() {
        ChunkQueue queue;
        constexpr int perThread = 20000;
        auto pusher = [&](QChar tag) {
            for (int i = 0; i < perThread; ++i)
                queue.push(QString(tag) + QString::number(i));
        };
        std::thread a(pusher, QChar('a')), b(pusher, QChar('b'));
        QStringList taken;
        int rounds = 0;
        while (taken.size() < 2 * perThread) {
            taken += queue.takeAll();
            ++rounds;
        }
        a.join();
        b.join();
        QVERIFY(queue.takeAll().isEmpty());
        int nextA = 0, nextB = 0;
        for (const QString &c : taken) {
            int &next = c[0] == 'a' ? nextA : nextB;
            QCOMPARE(c.mid(1).toInt(), next);
            ++next;
        }
        QCOMPARE(nextA, perThread);
        QCOMPARE(nextB, perThread);
        QVERIFY(rounds > 0);
    }
};

QTEST_GUILESS_MAIN(TestLineSplitter)
#include "tst_linesplitter.moc"
