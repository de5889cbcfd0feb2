// LiveLog: the line cap holds however much one drain brings, and a writer of an earlier
// generation cannot reach the log of a later one.

#include "process/LiveLog.h"

#include <QSignalSpy>
#include <QTest>

class TestLiveLog final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void capHoldsWithinOneDrain_data() {
        QTest::addColumn<int>("maxLines");
        QTest::addColumn<int>("trimBy");
        QTest::addColumn<bool>("fold");
        QTest::addColumn<int>("count");
        // A phone's log, 4000 lines trimmed by 1000: a burst of 10,000 lines in one drain
        // still leaves at most 4000.
        QTest::newRow("phone log, one large burst") << 4000 << 1000 << false << 10000;
        QTest::newRow("install log, one large burst") << 3000 << 500 << true << 10000;
        QTest::newRow("below the cap") << 3000 << 500 << true << 2999;
    }
    void capHoldsWithinOneDrain() {
        QFETCH(int, maxLines);
        QFETCH(int, trimBy);
        QFETCH(bool, fold);
        QFETCH(int, count);
        LiveLog log({.maxLines = maxLines, .trimBy = trimBy, .foldProgress = fold});
        const LiveLog::Writer write = log.begin(QStringLiteral("$ tool"));
        QString burst;
        for (int i = 1; i <= count; ++i)
            burst += QStringLiteral("line %1\n").arg(i);
        write(burst);
        QSignalSpy changed(&log, &LiveLog::changed);
        log.drain();
        QCOMPARE(changed.size(), 1);
        QVERIFY2(log.lines().size() <= maxLines, qPrintable(QString::number(log.lines().size())));
        // Nothing lost or reordered inside what is kept.
        QCOMPARE(log.droppedLines() + log.lines().size(), qint64(count) + 1);
        QCOMPARE(log.lines().last(), QStringLiteral("line %1").arg(count));
        const qsizetype firstNumbered = log.droppedLines() == 0 ? 1 : 0;
        const int firstNumber = int(log.droppedLines()) + (firstNumbered ? 1 : 0);
        for (qsizetype i = firstNumbered; i < log.lines().size(); ++i)
            QCOMPARE(log.lines()[i], QStringLiteral("line %1").arg(firstNumber + i - firstNumbered));
    }

    // A reader of the last run that still delivers (its child ended, its thread not yet)
    // adds nothing to the next run's log, and its unfinished line does not carry over.
    void earlierWriterFeedsNothing() {
        LiveLog log({});
        const LiveLog::Writer first = log.begin(QStringLiteral("$ first"));
        first(QStringLiteral("half a li"));
        log.drain();
        const LiveLog::Writer second = log.begin(QStringLiteral("$ second"));
        first(QStringLiteral("ne\nlate\n"));
        second(QStringLiteral("new\n"));
        log.drain();
        log.flush();
        QCOMPARE(log.lines(), (QStringList{"$ second", "new"}));
        QCOMPARE(log.generation(), quint64(2));
    }
};

QTEST_GUILESS_MAIN(TestLiveLog)
#include "tst_livelog.moc"
