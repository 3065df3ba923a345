// How the multi-line reply box takes an answer: long lines broken for display, many lines
// in slices, the whole answer in the box in the end, and a newer answer winning.
#include "reply_text.h"

#include <QtTest>

using reply_text::kLinesPerSlice;
using reply_text::kLongestShownLine;

// QtTest runs the private slots as tests and feeds each test the rows of the slot with the same
// name plus "_data", so the two names have to change together.
class ReplyTextTest : public QObject {
    Q_OBJECT
  private slots:
    void longLines_data();
    void longLines();
    void slices_data();
    void slices();
    void wholeAnswerEndsUpInTheBox_data();
    void wholeAnswerEndsUpInTheBox();
    void aNewAnswerReplacesOneStillGoingIn();
};

void ReplyTextTest::longLines_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    const QString full(kLongestShownLine, u'a');
    QTest::newRow("short") << "success\n"
                           << "success\n";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("exactly the longest") << full << full;
    // The 'b' is the first character past the limit, so the break goes in just before it and
    // nothing is dropped.
    QTest::newRow("one more") << full + "b" << full + "\nb";
    QTest::newRow("each line counted afresh")
        << full + "\n" + full + "c" << full + "\n" + full + "\nc";
    // The break characters stay as they came. The count starts again after them, so a second full
    // line gets no extra break.
    QTest::newRow("crlf is one break") << full + "\r\n" + full << full + "\r\n" + full;
    QTest::newRow("lone cr ends a line") << full + "\r" + full << full + "\r" + full;
    QTest::newRow("three times over")
        << QString(3 * kLongestShownLine, u'x')
        << (QString(kLongestShownLine, u'x') + "\n" + QString(kLongestShownLine, u'x') + "\n" +
            QString(kLongestShownLine, u'x'));
}

void ReplyTextTest::longLines() {
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(reply_text::WithLongLinesBroken(text), shown);
}

void ReplyTextTest::slices_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("count");
    QTest::newRow("one line") << "success\n" << 1;
    QTest::newRow("empty") << "" << 1;
    // The last line break ends the slice and does not open an empty second one; the next row shows
    // that a single character after it does.
    QTest::newRow("exactly one slice") << QStringLiteral("x\n").repeated(kLinesPerSlice) << 1;
    QTest::newRow("one line more") << QStringLiteral("x\n").repeated(kLinesPerSlice) + "y" << 2;
    // 32768 lines in 8 slices hold only while kLinesPerSlice lies between 4096 and 4681, so a
    // change of that constant may need a new count here.
    QTest::newRow("64 KiB of 1-character lines") << QStringLiteral("x\n").repeated(32768) << 8;
    QTest::newRow("carriage returns count")
        << QStringLiteral("x\r").repeated(2 * kLinesPerSlice) << 2;
    QTest::newRow("crlf counts once") << QStringLiteral("x\r\n").repeated(kLinesPerSlice) << 1;
}

// Joining the slices must give back the text unchanged. Breaks are counted as LF plus CR minus
// CRLF pairs: "x\r\n" gives 1 + 1 - 1 = 1.
void ReplyTextTest::slices() {
    QFETCH(QString, text);
    QFETCH(int, count);
    const QStringList slices = reply_text::Slices(text);
    QCOMPARE(slices.size(), count);
    QCOMPARE(slices.join(QString()), text);
    for (const QString& slice : slices)
        QVERIFY(slice.count(u'\n') + slice.count(u'\r') - slice.count(QStringLiteral("\r\n")) <=
                kLinesPerSlice);
}

void ReplyTextTest::wholeAnswerEndsUpInTheBox_data() {
    QTest::addColumn<QString>("answer");
    QTest::newRow("service's words") << "success\n";
    QTest::newRow("64 KiB one line") << QString(65536, u'x');
    QTest::newRow("64 KiB of 1-character lines") << QStringLiteral("x\n").repeated(32768);
    // The rows use "\n" alone because the box hands its text back with "\n" between lines,
    // whatever break went in.
    QTest::newRow("mixed") << QStringLiteral("ab\n") + QString(5000, u'y') +
                                  QStringLiteral("\nz\n").repeated(9000);
}

void ReplyTextTest::wholeAnswerEndsUpInTheBox() {
    QFETCH(QString, answer);
    QPlainTextEdit box;
    box.resize(281, 105);
    box.show();
    reply_text::SlicedShow show(&box);
    show.Show(answer);
    // The slices that Show() leaves over go in from the event loop, which this wait keeps running.
    QTRY_VERIFY(show.done());
    QCOMPARE(box.toPlainText(), reply_text::WithLongLinesBroken(answer));
    // The view stays at the start of the answer.
    QCOMPARE(box.textCursor().position(), 0);
}

void ReplyTextTest::aNewAnswerReplacesOneStillGoingIn() {
    QPlainTextEdit box;
    reply_text::SlicedShow show(&box);
    show.Show(QStringLiteral("old\n").repeated(3 * kLinesPerSlice));
    // Three slices cannot all go in during Show(), so the old answer is still under way when the
    // new one arrives. The short one is complete on return.
    QVERIFY(!show.done());
    show.Show(QStringLiteral("-------"));
    QVERIFY(show.done());
    // Slices of the old answer that were still queued would be added during this wait and spoil
    // the comparison below.
    QTest::qWait(50);
    QCOMPARE(box.toPlainText(), QStringLiteral("-------"));
}

QTEST_MAIN(ReplyTextTest)
#include "reply_text_test.moc"
