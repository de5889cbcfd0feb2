// Result: a value or a failure's sentence and details, never both, and a success says
// nothing went wrong.

#include "Result.h"

#include <QTest>

class TestResult final : public QObject {
    Q_OBJECT

private Q_SLOTS:
    void valueOrFailure() {
        const Result<QString> read = Result<QString>::success(QStringLiteral("en-US"));
        QVERIFY(read);
        QCOMPARE(*read, QStringLiteral("en-US"));
        QCOMPARE(read->size(), 5);
        QVERIFY(read.error().isEmpty() && read.details().isEmpty());

        const Result<int> refused = Result<int>::failure(QStringLiteral("The phone refused."), QStringLiteral("error: 7"));
        QVERIFY(!refused);
        QCOMPARE(refused.error(), QStringLiteral("The phone refused."));
        QCOMPARE(refused.details(), QStringLiteral("error: 7"));
        QCOMPARE(refused.valueOr(-1), -1);
        QVERIFY(refused != Result<int>::failure(QStringLiteral("The phone refused.")));
        QVERIFY(Result<int>::success(0) != Result<int>::failure(QString()));

        const Result<> done = Result<>::success();
        QVERIFY(done && done.error().isEmpty());
        const Result<> failed = Result<>::failure(QStringLiteral("No."));
        QVERIFY(!failed);
        QCOMPARE(failed.error(), QStringLiteral("No."));
        // A failure without a sentence is still a failure.
        QVERIFY(!Result<>::failure(QString()));
    }
};

QTEST_GUILESS_MAIN(TestResult)
#include "tst_result.moc"
