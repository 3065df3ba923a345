// What the history window shows, from the store's rows: tables of cases.
#include "history_view.h"

#include <QtTest>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

using history_view::Mark;
using observation_store::Attempt;
using observation_store::ChartPoint;
using observation_store::Result;

using Attempts = std::vector<Attempt>;
using Points = std::vector<ChartPoint>;
using Seconds = std::vector<std::int64_t>;
Q_DECLARE_METATYPE(Attempts)
Q_DECLARE_METATYPE(Points)
Q_DECLARE_METATYPE(Seconds)
Q_DECLARE_METATYPE(Result)
Q_DECLARE_METATYPE(Mark)

namespace {

constexpr std::int64_t kNow = 1'700'000'000;
const std::int64_t kFrom = kNow - history_view::PeriodSeconds(history_view::Period::Day);
const double kNaN = std::numeric_limits<double>::quiet_NaN();
const double kInfinity = std::numeric_limits<double>::infinity();

Attempt At(const char* service, std::int64_t at, Result result, bool catchUp = false) {
    Attempt attempt;
    attempt.service = service;
    attempt.stationSeconds = at - 5;
    attempt.atUtcSeconds = at;
    attempt.result = result;
    attempt.catchUp = catchUp;
    return attempt;
}

history_view::ServiceRow RowWith(const char* service, std::size_t accepted, std::size_t refused,
                                 std::size_t failing, std::size_t caughtUp, std::size_t other) {
    history_view::ServiceRow row;
    row.service = service;
    const std::size_t counts[] = {accepted, refused, failing, caughtUp, other};
    for (std::size_t mark = 0; mark < history_view::kMarks; ++mark)
        row.times[mark].assign(counts[mark], kNow);
    return row;
}

Seconds TimesOf(const std::vector<history_view::ValuePoint>& points) {
    Seconds times;
    for (const auto& point : points) times.push_back(point.stationSeconds);
    return times;
}

}  // namespace

class HistoryViewTest : public QObject {
    Q_OBJECT

  private slots:
    void markOfAnAttempt_data();
    void markOfAnAttempt();
    void rowsPerService_data();
    void rowsPerService();
    void countsLine_data();
    void countsLine();
    void valuesWithoutWhatIsNoNumber_data();
    void valuesWithoutWhatIsNoNumber();
    void seriesSummary_data();
    void seriesSummary();
    void niceScale_data();
    void niceScale();
    void thinnedKeepsThePeaks();
    void drawnTimes_data();
    void drawnTimes();
    void periods_data();
    void periods();
};

void HistoryViewTest::markOfAnAttempt_data() {
    QTest::addColumn<Result>("result");
    QTest::addColumn<bool>("catchUp");
    QTest::addColumn<Mark>("mark");
    QTest::newRow("live accepted") << Result::Accepted << false << Mark::Accepted;
    QTest::newRow("caught up") << Result::Accepted << true << Mark::CaughtUp;
    QTest::newRow("refused") << Result::Refused << false << Mark::Refused;
    QTest::newRow("catch-up refused counts as refused") << Result::Refused << true << Mark::Refused;
    QTest::newRow("failing") << Result::Failing << false << Mark::Failing;
    QTest::newRow("catch-up failing counts as failing") << Result::Failing << true << Mark::Failing;
    QTest::newRow("other") << Result::Other << false << Mark::Other;
}

void HistoryViewTest::markOfAnAttempt() {
    QFETCH(Result, result);
    QFETCH(bool, catchUp);
    QFETCH(Mark, mark);
    QCOMPARE(history_view::MarkOf(At("WU", kNow, result, catchUp)), mark);
}

void HistoryViewTest::rowsPerService_data() {
    QTest::addColumn<Attempts>("attempts");
    QTest::addColumn<QStringList>("services");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("none") << Attempts{} << QStringList{} << QStringList{};
    QTest::newRow("kServices order whatever the order of the attempts")
        << Attempts{At("WOW", kNow - 30, Result::Accepted),
                    At("PWSweather", kNow - 20, Result::Failing),
                    At("WU", kNow - 10, Result::Refused)}
        << QStringList{"WU", "PWSweather", "WOW"}
        << QStringList{"WU: 0 accepted, 1 refused, 0 failing, 0 caught up",
                       "PWSweather: 0 accepted, 0 refused, 1 failing, 0 caught up",
                       "WOW: 1 accepted, 0 refused, 0 failing, 0 caught up"};
    QTest::newRow("a service no longer known comes after, by name")
        << Attempts{At("Zeta", kNow - 9, Result::Accepted), At("Alpha", kNow - 8, Result::Accepted),
                    At("WOW", kNow - 7, Result::Accepted)}
        << QStringList{"WOW", "Alpha", "Zeta"}
        << QStringList{"WOW: 1 accepted, 0 refused, 0 failing, 0 caught up",
                       "Alpha: 1 accepted, 0 refused, 0 failing, 0 caught up",
                       "Zeta: 1 accepted, 0 refused, 0 failing, 0 caught up"};
    QTest::newRow("caught up counted apart from accepted")
        << Attempts{At("WU", kNow - 300, Result::Accepted),
                    At("WU", kNow - 200, Result::Accepted, true),
                    At("WU", kNow - 199, Result::Accepted, true),
                    At("WU", kNow - 100, Result::Failing, true)}
        << QStringList{"WU"} << QStringList{"WU: 1 accepted, 0 refused, 1 failing, 2 caught up"};
    QTest::newRow("only the last 24 hours, both ends in")
        << Attempts{At("WU", kFrom - 1, Result::Accepted), At("WU", kFrom, Result::Accepted),
                    At("WU", kNow, Result::Refused), At("WU", kNow + 1, Result::Refused)}
        << QStringList{"WU"} << QStringList{"WU: 1 accepted, 1 refused, 0 failing, 0 caught up"};
    QTest::newRow("a service with attempts only outside the span has no row")
        << Attempts{At("WOW", kFrom - 60, Result::Accepted), At("WU", kNow - 60, Result::Other)}
        << QStringList{"WU"}
        << QStringList{"WU: 0 accepted, 0 refused, 0 failing, 0 caught up, 1 not accepted"};
}

void HistoryViewTest::rowsPerService() {
    QFETCH(Attempts, attempts);
    QFETCH(QStringList, services);
    QFETCH(QStringList, lines);
    const auto rows = history_view::ServiceRows(attempts, kFrom, kNow);
    QStringList shownServices, shownLines;
    for (const auto& row : rows) {
        shownServices << QString::fromStdString(row.service);
        shownLines << QString::fromStdString(history_view::CountsLine(row));
        for (const auto& times : row.times) QVERIFY(std::is_sorted(times.begin(), times.end()));
    }
    QCOMPARE(shownServices, services);
    QCOMPARE(shownLines, lines);
}

void HistoryViewTest::countsLine_data() {
    QTest::addColumn<int>("accepted");
    QTest::addColumn<int>("refused");
    QTest::addColumn<int>("failing");
    QTest::addColumn<int>("caughtUp");
    QTest::addColumn<int>("other");
    QTest::addColumn<QString>("line");
    QTest::newRow("a full day") << 1430 << 2 << 5 << 12 << 0
                                << "WU: 1,430 accepted, 2 refused, 5 failing, 12 caught up";
    QTest::newRow("thousands in every count") << 1000 << 1001 << 999 << 12345 << 0
                                              << "WU: 1,000 accepted, 1,001 refused, 999 failing, "
                                                 "12,345 caught up";
    QTest::newRow("not accepted named when there are some")
        << 0 << 0 << 0 << 0 << 3
        << "WU: 0 accepted, 0 refused, 0 failing, 0 caught up, 3 not accepted";
    QTest::newRow("a rapid-fire day") << 34560 << 0 << 0 << 0 << 1234
                                      << "WU: 34,560 accepted, 0 refused, 0 failing, 0 caught up, "
                                         "1,234 not accepted";
}

void HistoryViewTest::countsLine() {
    QFETCH(int, accepted);
    QFETCH(int, refused);
    QFETCH(int, failing);
    QFETCH(int, caughtUp);
    QFETCH(int, other);
    QFETCH(QString, line);
    const auto row = RowWith("WU", accepted, refused, failing, caughtUp, other);
    QCOMPARE(QString::fromStdString(history_view::CountsLine(row)), line);
}

void HistoryViewTest::valuesWithoutWhatIsNoNumber_data() {
    QTest::addColumn<Points>("points");
    QTest::addColumn<Seconds>("temperature");
    QTest::addColumn<Seconds>("pressure");
    QTest::addColumn<Seconds>("wind");
    QTest::newRow("none") << Points{} << Seconds{} << Seconds{} << Seconds{};
    QTest::newRow("all numbers") << Points{{kNow - 120, 4.5, 1013.2, 12.0},
                                           {kNow - 60, -3.0, 1012.9, 0.0}}
                                 << Seconds{kNow - 120, kNow - 60} << Seconds{kNow - 120, kNow - 60}
                                 << Seconds{kNow - 120, kNow - 60};
    QTest::newRow("a NaN leaves only its own series")
        << Points{{kNow - 180, kNaN, 1013.2, 12.0},
                  {kNow - 120, 4.5, kNaN, 11.0},
                  {kNow - 60, 4.6, 1013.0, kNaN}}
        << Seconds{kNow - 120, kNow - 60} << Seconds{kNow - 180, kNow - 60}
        << Seconds{kNow - 180, kNow - 120};
    QTest::newRow("infinities are no readings either")
        << Points{{kNow - 60, kInfinity, -kInfinity, 5.0}} << Seconds{} << Seconds{}
        << Seconds{kNow - 60};
    QTest::newRow("only the last 24 hours")
        << Points{{kFrom - 1, 1, 1000, 1}, {kFrom, 2, 1001, 2}, {kNow + 1, 3, 1002, 3}}
        << Seconds{kFrom} << Seconds{kFrom} << Seconds{kFrom};
}

void HistoryViewTest::valuesWithoutWhatIsNoNumber() {
    QFETCH(Points, points);
    QFETCH(Seconds, temperature);
    QFETCH(Seconds, pressure);
    QFETCH(Seconds, wind);
    const history_view::ValueSeries series = history_view::Values(points, kFrom, kNow);
    QCOMPARE(TimesOf(series.temperatureC), temperature);
    QCOMPARE(TimesOf(series.pressureHpa), pressure);
    QCOMPARE(TimesOf(series.windKmh), wind);
}

void HistoryViewTest::seriesSummary_data() {
    QTest::addColumn<std::vector<double>>("values");
    QTest::addColumn<QString>("summary");
    QTest::newRow("none") << std::vector<double>{} << "no readings";
    QTest::newRow("one") << std::vector<double>{7.24}
                         << QString::fromUtf8(
                                "1 reading from 7.2 to 7.2 \u00b0C, the last 7.2 \u00b0C");
    QTest::newRow("low and high wherever they are")
        << std::vector<double>{3.0, 14.2, -1.5, 9.8}
        << QString::fromUtf8("4 readings from -1.5 to 14.2 \u00b0C, the last 9.8 \u00b0C");
    QTest::newRow("no minus before a zero")
        << std::vector<double>{-0.04, -0.01}
        << QString::fromUtf8("2 readings from 0.0 to 0.0 \u00b0C, the last 0.0 \u00b0C");
}

void HistoryViewTest::seriesSummary() {
    QFETCH(std::vector<double>, values);
    QFETCH(QString, summary);
    std::vector<history_view::ValuePoint> points;
    for (const double value : values)
        points.push_back(
            {kNow - static_cast<std::int64_t>(60 * (values.size() - points.size())), value});
    QCOMPARE(QString::fromStdString(history_view::SeriesSummary(points, "\u00b0C")), summary);
}

void HistoryViewTest::niceScale_data() {
    QTest::addColumn<double>("low");
    QTest::addColumn<double>("high");
    QTest::addColumn<double>("min");
    QTest::addColumn<double>("max");
    QTest::addColumn<double>("step");
    QTest::addColumn<int>("decimals");
    // At most four steps of 1, 2 or 5 times a power of ten, the ends on steps.
    QTest::newRow("a day's temperature") << 7.2 << 19.6 << 5.0 << 20.0 << 5.0 << 0;
    QTest::newRow("pressure") << 1006.1 << 1014.8 << 1005.0 << 1015.0 << 5.0 << 0;
    QTest::newRow("below zero") << -7.5 << 3.0 << -10.0 << 5.0 << 5.0 << 0;
    QTest::newRow("a small change") << 12.31 << 12.78 << 12.2 << 12.8 << 0.2 << 1;
    QTest::newRow("tenths") << 0.0 << 0.35 << 0.0 << 0.4 << 0.1 << 1;
    QTest::newRow("a flat line has room") << 1013.0 << 1013.0 << 1012.0 << 1014.0 << 0.5 << 1;
    QTest::newRow("zero to a gale") << 0.0 << 88.0 << 0.0 << 100.0 << 50.0 << 0;
    QTest::newRow("ends on steps") << 5.0 << 20.0 << 5.0 << 20.0 << 5.0 << 0;
}

void HistoryViewTest::niceScale() {
    QFETCH(double, low);
    QFETCH(double, high);
    const history_view::Scale scale = history_view::NiceScale(low, high, 4);
    QTEST(scale.min, "min");
    QTEST(scale.max, "max");
    QTEST(scale.step, "step");
    QTEST(scale.decimals, "decimals");
    QVERIFY(scale.min <= low && scale.max >= high);
    QVERIFY(std::lround((scale.max - scale.min) / scale.step) <= 4);
}

// A month of readings each minute is thinned for drawing; each stretch keeps its lowest
// and highest, so a short peak still shows.
void HistoryViewTest::thinnedKeepsThePeaks() {
    std::vector<history_view::ValuePoint> points;
    for (std::int64_t minute = 0; minute < 30 * 24 * 60; ++minute)
        points.push_back(
            {kNow + minute * 60, minute == 12345 ? 40.0 : (minute == 777 ? -9.0 : 10.0)});
    const auto drawn = history_view::Thinned(points, 1000);
    QVERIFY(drawn.size() <= 1000);
    QVERIFY(std::is_sorted(drawn.begin(), drawn.end(), [](const auto& a, const auto& b) {
        return a.stationSeconds < b.stationSeconds;
    }));
    const auto has = [&](double value) {
        return std::any_of(drawn.begin(), drawn.end(),
                           [&](const auto& p) { return p.value == value; });
    };
    QVERIFY(has(40.0) && has(-9.0) && has(10.0));
    QCOMPARE(drawn.front().stationSeconds, points.front().stationSeconds);
    // A short series is drawn whole.
    const std::vector<history_view::ValuePoint> few(points.begin(), points.begin() + 50);
    QCOMPARE(history_view::Thinned(few, 1000).size(), few.size());
}

void HistoryViewTest::drawnTimes_data() {
    QTest::addColumn<std::vector<std::int64_t>>("times");
    QTest::addColumn<std::vector<std::int64_t>>("drawn");
    // From 0 to 1000 in 10 slots of 100 s: the first of each slot, what lies outside left out.
    QTest::newRow("one per slot") << std::vector<std::int64_t>{0, 50, 99, 100, 250, 260, 999}
                                  << std::vector<std::int64_t>{0, 100, 250, 999};
    QTest::newRow("outside the span")
        << std::vector<std::int64_t>{-5, 500, 1001} << std::vector<std::int64_t>{500};
    QTest::newRow("none") << std::vector<std::int64_t>{} << std::vector<std::int64_t>{};
}

void HistoryViewTest::drawnTimes() {
    QFETCH(std::vector<std::int64_t>, times);
    QTEST(history_view::DrawnTimes(times, 0, 1000, 10), "drawn");
}

void HistoryViewTest::periods_data() {
    QTest::addColumn<int>("period");
    QTest::addColumn<std::int64_t>("oldestAttempt");
    QTest::addColumn<std::int64_t>("oldestReading");
    QTest::addColumn<std::int64_t>("start");
    QTest::addColumn<QString>("format");
    using history_view::Period;
    constexpr std::int64_t kDay = 24 * 3600;
    QTest::newRow("a day") << int(Period::Day) << std::int64_t{0} << std::int64_t{0} << kNow - kDay
                           << "HH:mm";
    QTest::newRow("a week") << int(Period::Week) << std::int64_t{0} << std::int64_t{0}
                            << kNow - 7 * kDay << "ddd HH:mm";
    QTest::newRow("30 days") << int(Period::Month) << kNow - 90 * kDay << std::int64_t{0}
                             << kNow - 30 * kDay << "d MMM";
    QTest::newRow("all: the oldest of both")
        << int(Period::All) << kNow - 90 * kDay << kNow - 400 * kDay << kNow - 400 * kDay
        << "MMM yyyy";
    QTest::newRow("all of a young store is a day")
        << int(Period::All) << kNow - 3600 << std::int64_t{0} << kNow - kDay << "HH:mm";
}

void HistoryViewTest::periods() {
    QFETCH(int, period);
    QFETCH(std::int64_t, oldestAttempt);
    QFETCH(std::int64_t, oldestReading);
    QFETCH(std::int64_t, start);
    const std::int64_t from = history_view::PeriodStart(static_cast<history_view::Period>(period),
                                                        kNow, oldestAttempt, oldestReading);
    QCOMPARE(from, start);
    QTEST(QString::fromLatin1(history_view::TimeFormat(kNow - from)), "format");
}

QTEST_GUILESS_MAIN(HistoryViewTest)
#include "history_view_test.moc"
