// The history window with real widgets over a real relay, whose SQLite store lies in a
// temporary state folder; one case sends to an HTTP server on 127.0.0.1 first.
#include "form_history.h"

#include <QApplication>
#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineSeries>
#include <QPointer>
#include <QPushButton>
#include <QScatterSeries>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QtTest>
#include <cmath>
#include <map>
#include <memory>
#include <tuple>
#include <vector>

#include "profile_files.h"
#include "relay.h"
#include "store_file.h"
#include "test_http_server.h"

using observation_store::Result;

namespace {

constexpr std::int64_t kNow = 1'700'000'000;

class SettableClock : public wall_clock::Clock {
  public:
    wall_clock::TimeOfDay UtcTimeOfDay() override { return {12, 0, 0}; }
    wall_clock::TimeOfDay LocalTimeOfDay() override { return {12, 0, 0}; }
    std::int64_t NowUtcSeconds() override { return now; }
    std::int64_t now = kNow;
};

// One attempt stored, minutes before now.
struct Sent {
    const char* service;
    int minutesAgo;
    Result result;
    bool catchUp = false;
};

// One observation stored, minutes before now, with its values as read.
struct Read {
    int minutesAgo;
    const char* temperatureC;
    const char* pressureHpa;
    const char* windKmh;
};

struct HistoryCase {
    std::vector<Sent> sent;
    std::vector<Read> read;
    QStringList counts;            // the count lines, top to bottom; none: "No uploads"
    std::map<QString, int> marks;  // points in the strip by series name; absent: none
    QList<double> temperatures;    // the values each chart draws, oldest first
    QList<double> pressures;
    QList<double> winds;
};

QList<double> Ys(const QXYSeries* series) {
    QList<double> ys;
    for (const QPointF& point : series->points()) ys << point.y();
    return ys;
}

}  // namespace

Q_DECLARE_METATYPE(HistoryCase)

class FormHistoryTest : public QObject {
    Q_OBJECT

  private slots:
    void init();
    void cleanup();

    void showsTheLastDay_data();
    void showsTheLastDay();
    void readsAgainOnRefreshAndWhenShown();
    void wordsAndButtons();
    void periodChoice_data();
    void periodChoice();
    void readableScalesAndLegends();
    void linesShowUnderBothPalettes_data();
    void linesShowUnderBothPalettes();
    void aSendByTheRelayShowsInTheHistory();

  private:
    void Store(const HistoryCase& stored);
    void AddAttempt(const Sent& sent);
    FormHistory* Open();
    QStringList CountLines() const;
    QChartView* View(const char* name) const { return window_->findChild<QChartView*>(name); }

    std::unique_ptr<QTemporaryDir> dir_;
    profile_files::Places places_;
    SettableClock clock_;
    std::unique_ptr<relay::Relay> relay_;
    QPointer<FormHistory> window_;
    QString previousCurrent_;
};

void FormHistoryTest::init() {
    dir_ = std::make_unique<QTemporaryDir>();
    const std::string root = dir_->path().toStdString();
    places_ = {};
    places_.programFolder = root + "/program";
    places_.baseName = "morvent";
    places_.keyFolder = root + "/key";
    places_.stateFolder = root + "/state";
    QDir().mkpath(QString::fromStdString(places_.programFolder));
    QDir().mkpath(dir_->path() + "/station");
    // The reply file goes to the current directory.
    previousCurrent_ = QDir::currentPath();
    QDir::setCurrent(dir_->path());
    clock_.now = kNow;
    relay_ = std::make_unique<relay::Relay>(places_, clock_);
    QVERIFY2(relay_->store().usable(), relay_->store().problem().c_str());
    QCOMPARE(relay_->store().path(), store_file::Path(places_));
}

void FormHistoryTest::cleanup() {
    delete window_.data();
    relay_.reset();
    QDir::setCurrent(previousCurrent_);
    dir_.reset();
}

void FormHistoryTest::AddAttempt(const Sent& sent) {
    observation_store::Attempt attempt;
    attempt.service = sent.service;
    attempt.atUtcSeconds = kNow - sent.minutesAgo * 60;
    attempt.stationSeconds = attempt.atUtcSeconds - 30;
    attempt.catchUp = sent.catchUp;
    attempt.result = sent.result;
    attempt.outcome = "HTTP 200";
    QVERIFY2(relay_->store().AddAttempt(attempt), relay_->store().problem().c_str());
}

void FormHistoryTest::Store(const HistoryCase& stored) {
    for (const Read& read : stored.read) {
        observation_store::Observation observation;
        observation.stationSeconds = kNow - read.minutesAgo * 60;
        observation.readUtcSeconds = observation.stationSeconds + 10;
        observation.values.metric[1] = read.windKmh;
        observation.values.metric[2] = read.temperatureC;
        observation.values.metric[5] = read.pressureHpa;
        QVERIFY2(relay_->store().AddObservation(observation), relay_->store().problem().c_str());
    }
    for (const Sent& sent : stored.sent) AddAttempt(sent);
}

FormHistory* FormHistoryTest::Open() {
    window_ = new FormHistory(relay_->store(), relay_->clock());
    window_->show();
    return window_;
}

QStringList FormHistoryTest::CountLines() const {
    QStringList lines;
    for (const QLabel* label : window_->findChildren<QLabel*>("ServiceCounts"))
        if (label->isVisibleTo(window_)) lines << label->text();
    return lines;
}

void FormHistoryTest::showsTheLastDay_data() {
    QTest::addColumn<HistoryCase>("stored");
    QTest::newRow("an empty store") << HistoryCase{};
    QTest::newRow("every result of one service, the caught up apart")
        << HistoryCase{{{"WU", 50, Result::Accepted},
                        {"WU", 40, Result::Accepted, true},
                        {"WU", 39, Result::Accepted, true},
                        {"WU", 30, Result::Refused},
                        {"WU", 20, Result::Failing},
                        {"WU", 10, Result::Accepted},
                        {"WU", 1, Result::Accepted}},
                       {{30, "12.5", "1013.2", "7.0"},
                        {20, "12.9", "1013.0", "9.5"},
                        {10, "13.1", "1012.8", "3.2"}},
                       {"WU: 3 accepted, 1 refused, 1 failing, 2 caught up"},
                       {{"accepted", 3}, {"caught up", 2}, {"refused", 1}, {"failing", 1}},
                       {12.5, 12.9, 13.1},
                       {1013.2, 1013.0, 1012.8},
                       {7.0, 9.5, 3.2}};
    QTest::newRow("services in the order they are sent, whatever the order stored")
        << HistoryCase{{{"WOW", 30, Result::Accepted},
                        {"PWSweather", 20, Result::Failing},
                        {"PWSweather", 19, Result::Failing},
                        {"WU", 10, Result::Accepted}},
                       {},
                       {"WU: 1 accepted, 0 refused, 0 failing, 0 caught up",
                        "PWSweather: 0 accepted, 0 refused, 2 failing, 0 caught up",
                        "WOW: 1 accepted, 0 refused, 0 failing, 0 caught up"},
                       {{"accepted", 2}, {"failing", 2}},
                       {},
                       {},
                       {}};
    QTest::newRow("values that are no numbers are left out, each in its own chart")
        << HistoryCase{{{"WU", 5, Result::Accepted}},
                       {{40, "", "1010.0", "5.0"},
                        {30, "-3.5", "---", "N/A"},
                        {20, "nan", "1011,5", "6.5"},
                        {10, "2.0", "1012.0", ""}},
                       {"WU: 1 accepted, 0 refused, 0 failing, 0 caught up"},
                       {{"accepted", 1}},
                       {-3.5, 2.0},
                       {1010.0, 1011.5, 1012.0},
                       {5.0, 6.5}};
    QTest::newRow("what is older than 24 hours is left out")
        << HistoryCase{{{"WU", 25 * 60, Result::Refused},
                        {"WOW", 24 * 60 + 1, Result::Failing},
                        {"WU", 23 * 60, Result::Accepted}},
                       {{25 * 60, "1.0", "1000.0", "1.0"}, {23 * 60, "2.0", "1001.0", "2.0"}},
                       {"WU: 1 accepted, 0 refused, 0 failing, 0 caught up"},
                       {{"accepted", 1}},
                       {2.0},
                       {1001.0},
                       {2.0}};
    QTest::newRow("readings but no uploads")
        << HistoryCase{{}, {{10, "4.0", "1020.0", "0.0"}}, {}, {}, {4.0}, {1020.0}, {0.0}};
    QTest::newRow("a refused catch-up is refused; a verdict of neither is named")
        << HistoryCase{{{"WOW", 9, Result::Refused, true}, {"WOW", 8, Result::Other}},
                       {},
                       {"WOW: 0 accepted, 1 refused, 0 failing, 0 caught up, 1 not accepted"},
                       {{"refused", 1}, {"not accepted", 1}},
                       {},
                       {},
                       {}};
}

void FormHistoryTest::showsTheLastDay() {
    QFETCH(HistoryCase, stored);
    Store(stored);
    Open();

    QCOMPARE(CountLines(), stored.counts);
    auto* none = window_->findChild<QLabel*>("NoUploads");
    QVERIFY(none);
    QCOMPARE(none->isVisibleTo(window_), stored.counts.isEmpty());
    QCOMPARE(none->text(), QStringLiteral("No uploads in the last day"));

    QChartView* strip = View("AttemptStrip");
    QVERIFY(strip);
    QCOMPARE(strip->isVisibleTo(window_), !stored.counts.isEmpty());
    if (!stored.counts.isEmpty()) {
        // One row per counted service, in the same order, each attempt on its row.
        QStringList rows;
        for (const QString& line : stored.counts) rows << line.section(u':', 0, 0);
        const auto axes = strip->chart()->axes(Qt::Vertical);
        QCOMPARE(axes.size(), 1);
        QCOMPARE(qobject_cast<QCategoryAxis*>(axes.front())->categoriesLabels(), rows);
        auto* time = qobject_cast<QDateTimeAxis*>(strip->chart()->axes(Qt::Horizontal).front());
        QCOMPARE(time->min().toSecsSinceEpoch(), kNow - 24 * 3600);
        QCOMPARE(time->max().toSecsSinceEpoch(), kNow);

        QStringList names;
        for (QAbstractSeries* series : strip->chart()->series()) {
            auto* marks = qobject_cast<QScatterSeries*>(series);
            QVERIFY(marks);
            names << marks->name();
            const auto expected = stored.marks.find(marks->name());
            QCOMPARE(marks->count(), expected == stored.marks.end() ? 0 : expected->second);
            for (const QPointF& point : marks->points()) {
                QVERIFY(point.x() >= (kNow - 24 * 3600) * 1000.0 && point.x() <= kNow * 1000.0);
                QVERIFY(point.y() >= 0 && point.y() < rows.size());
            }
        }
        QStringList expectedNames{"accepted", "refused", "failing", "caught up"};
        if (stored.marks.count("not accepted")) expectedNames << "not accepted";
        QCOMPARE(names, expectedNames);
    }

    const std::pair<const char*, QList<double>> charts[] = {
        {"TemperatureChart", stored.temperatures},
        {"PressureChart", stored.pressures},
        {"WindChart", stored.winds}};
    for (const auto& [name, values] : charts) {
        QChartView* view = View(name);
        QVERIFY(view);
        QCOMPARE(view->chart()->series().size(), 1);
        auto* line = qobject_cast<QLineSeries*>(view->chart()->series().front());
        QVERIFY(line);
        QCOMPARE(Ys(line), values);
        QCOMPARE(view->accessibleDescription() == QStringLiteral("no readings"), values.isEmpty());
    }
}

void FormHistoryTest::readsAgainOnRefreshAndWhenShown() {
    AddAttempt({"WU", 60, Result::Accepted});
    Open();
    QCOMPARE(CountLines(), QStringList{"WU: 1 accepted, 0 refused, 0 failing, 0 caught up"});

    AddAttempt({"WU", 30, Result::Failing});
    QCOMPARE(CountLines().size(), 1);  // nothing read until asked
    QTest::mouseClick(window_->findChild<QPushButton*>("RefreshButton"), Qt::LeftButton);
    QCOMPARE(CountLines(), QStringList{"WU: 1 accepted, 0 refused, 1 failing, 0 caught up"});

    window_->hide();
    AddAttempt({"WOW", 20, Result::Accepted, true});
    window_->show();
    QCOMPARE(CountLines(), (QStringList{"WU: 1 accepted, 0 refused, 1 failing, 0 caught up",
                                        "WOW: 0 accepted, 0 refused, 0 failing, 1 caught up"}));

    // "Now" is the relay's clock: 23 h 35 min on, only the newest is within the day.
    clock_.now = kNow + 23 * 3600 + 35 * 60;
    QTest::mouseClick(window_->findChild<QPushButton*>("RefreshButton"), Qt::LeftButton);
    QCOMPARE(CountLines(), (QStringList{"WOW: 0 accepted, 0 refused, 0 failing, 1 caught up"}));
    clock_.now = kNow + 25 * 3600;
    QTest::mouseClick(window_->findChild<QPushButton*>("RefreshButton"), Qt::LeftButton);
    QCOMPARE(CountLines(), QStringList{});
    QVERIFY(window_->findChild<QLabel*>("NoUploads")->isVisibleTo(window_));
}

void FormHistoryTest::wordsAndButtons() {
    Open();
    QCOMPARE(window_->objectName(), QStringLiteral("FormHistory"));
    QCOMPARE(window_->windowTitle(), QStringLiteral("History"));
    auto* refresh = window_->findChild<QPushButton*>("RefreshButton");
    auto* close = window_->findChild<QPushButton*>("CloseButton");
    QVERIFY(refresh && close);
    QCOMPARE(refresh->text(), QStringLiteral("&Refresh"));
    QCOMPARE(close->text(), QStringLiteral("&Close"));
    QVERIFY(!refresh->toolTip().isEmpty());
    QVERIFY(!close->toolTip().isEmpty());
    for (const char* name : {"AttemptStrip", "TemperatureChart", "PressureChart", "WindChart"})
        QVERIFY2(!View(name)->accessibleName().isEmpty(), name);
    QTest::mouseClick(close, Qt::LeftButton);
    QTRY_VERIFY(!window_);  // closed and gone
}

void FormHistoryTest::periodChoice_data() {
    QTest::addColumn<int>("period");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QStringList>("counts");
    QTest::addColumn<std::int64_t>("from");
    QTest::addColumn<QList<double>>("temperatures");
    constexpr std::int64_t kDay = 24 * 3600;
    using history_view::Period;
    QTest::newRow("a day") << int(Period::Day) << "Uploads in the last day"
                           << QStringList{"WU: 1 accepted, 0 refused, 0 failing, 0 caught up"}
                           << kNow - kDay << QList<double>{4.0};
    QTest::newRow("a week") << int(Period::Week) << "Uploads in the last week"
                            << QStringList{"WU: 2 accepted, 0 refused, 0 failing, 0 caught up"}
                            << kNow - 7 * kDay << QList<double>{3.0, 4.0};
    QTest::newRow("30 days") << int(Period::Month) << "Uploads in the last 30 days"
                             << QStringList{"WU: 2 accepted, 1 refused, 0 failing, 0 caught up"}
                             << kNow - 30 * kDay << QList<double>{2.0, 3.0, 4.0};
    QTest::newRow("all") << int(Period::All) << "Uploads in all the history kept"
                         << QStringList{"WU: 2 accepted, 1 refused, 1 failing, 0 caught up"}
                         << kNow - 90 * 24 * 60 * 60 << QList<double>{1.0, 2.0, 3.0, 4.0};
}

// The period is chosen in the window: a day, a week, 30 days or all the store holds, the
// time axis, the counts and the values all over that period.
void FormHistoryTest::periodChoice() {
    QFETCH(int, period);
    QFETCH(std::int64_t, from);
    const int day = 24 * 60;
    HistoryCase stored;
    stored.sent = {{"WU", 90 * day, Result::Failing},
                   {"WU", 20 * day, Result::Refused},
                   {"WU", 3 * day, Result::Accepted},
                   {"WU", 60, Result::Accepted}};
    stored.read = {{80 * day, "1.0", "1000.0", "1.0"},
                   {20 * day, "2.0", "1000.0", "1.0"},
                   {3 * day, "3.0", "1000.0", "1.0"},
                   {60, "4.0", "1000.0", "1.0"}};
    Store(stored);
    Open();
    auto* choice = window_->findChild<QComboBox*>("PeriodChoice");
    QVERIFY(choice);
    QCOMPARE(choice->count(), 4);
    QCOMPARE(choice->accessibleName(), QStringLiteral("Period shown"));
    choice->setCurrentIndex(choice->findData(period));  // as a user's choice: read again
    QTEST(window_->findChild<QLabel*>("UploadsCaption")->text().remove("<b>").remove("</b>"),
          "caption");
    QTEST(CountLines(), "counts");
    auto* time =
        qobject_cast<QDateTimeAxis*>(View("AttemptStrip")->chart()->axes(Qt::Horizontal).front());
    QCOMPARE(time->min().toSecsSinceEpoch(), from);
    QCOMPARE(time->max().toSecsSinceEpoch(), kNow);
    auto* line = qobject_cast<QLineSeries*>(View("TemperatureChart")->chart()->series().front());
    QTEST(Ys(line), "temperatures");
}

// Each value chart has a legend saying what its line is, a scale in its unit whose labels
// are round numbers with room to be read (at most four steps), and the window fits the
// screen.
void FormHistoryTest::readableScalesAndLegends() {
    HistoryCase stored;
    stored.read = {{50, "7.2", "1006.1", "0.0"},
                   {30, "19.6", "1014.8", "31.0"},
                   {10, "12.0", "1010.0", "12.5"}};
    Store(stored);
    Open();
    const std::tuple<const char*, const char*, double, double, double> expected[] = {
        {"TemperatureChart", "Outdoor temperature (\u00b0C)", 5, 20, 5},
        {"PressureChart", "Sea-level pressure (hPa)", 1005, 1015, 5},
        {"WindChart", "Wind speed (km/h)", 0, 40, 10}};
    for (const auto& [name, legend, min, max, step] : expected) {
        QChart* chart = View(name)->chart();
        QVERIFY(chart->legend()->isVisible());
        QCOMPARE(chart->series().front()->name(), QString::fromUtf8(legend));
        auto* axis = qobject_cast<QValueAxis*>(chart->axes(Qt::Vertical).front());
        QVERIFY(axis && axis->labelsVisible());
        QCOMPARE(axis->min(), min);
        QCOMPARE(axis->max(), max);
        QCOMPARE(axis->tickCount(), int(std::lround((max - min) / step)) + 1);
        QVERIFY(axis->tickCount() <= 5);
        QCOMPARE(axis->labelFormat(), QStringLiteral("%.0f"));
        QVERIFY(!axis->titleText().isEmpty());
    }
    const QRect room = window_->screen()->availableGeometry();
    QVERIFY(window_->frameGeometry().width() <= room.width());
    QVERIFY(window_->frameGeometry().height() <= room.height());
}

namespace {
double Contrast(const QColor& a, const QColor& b) {
    const auto luminance = [](const QColor& c) {
        const auto channel = [](double v) {
            return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel(c.redF()) + 0.7152 * channel(c.greenF()) +
               0.0722 * channel(c.blueF());
    };
    const double la = luminance(a), lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}
// A chart's ground: its brush's colour, or the first colour of a gradient.
QColor GroundOf(const QChart* chart) {
    const QBrush brush = chart->backgroundBrush();
    if (const QGradient* gradient = brush.gradient(); gradient && !gradient->stops().isEmpty())
        return gradient->stops().front().second;
    return brush.color();
}
}  // namespace

void FormHistoryTest::linesShowUnderBothPalettes_data() {
    QTest::addColumn<bool>("dark");
    QTest::newRow("light") << false;
    QTest::newRow("dark") << true;
}

// Each value line and each mark stands out from its chart (3:1), on a light desktop and on
// a dark one, whose charts are dark too.
void FormHistoryTest::linesShowUnderBothPalettes() {
    QFETCH(bool, dark);
    const QPalette before = QApplication::palette();
    if (dark) {
        QPalette palette = before;
        palette.setColor(QPalette::Window, QColor(40, 40, 40));
        palette.setColor(QPalette::WindowText, QColor(230, 230, 230));
        QApplication::setPalette(palette);
    }
    HistoryCase stored;
    stored.sent = {{"WU", 30, Result::Accepted},
                   {"WU", 20, Result::Refused},
                   {"WU", 10, Result::Failing},
                   {"WU", 5, Result::Accepted, true}};
    stored.read = {{30, "7.2", "1006.1", "0.0"}, {10, "12.0", "1010.0", "12.5"}};
    Store(stored);
    Open();
    QStringList faint;
    const auto check = [&](QChartView* view, const QString& what, const QColor& colour) {
        const QColor ground = GroundOf(view->chart());
        if (Contrast(colour, ground) < 3.0)
            faint << QStringLiteral("%1 %2 on %3").arg(what, colour.name(), ground.name());
    };
    for (const char* name : {"TemperatureChart", "PressureChart", "WindChart"}) {
        QChartView* view = View(name);
        QCOMPARE(GroundOf(view->chart()).lightness() < 128, dark);
        check(view, name,
              qobject_cast<QLineSeries*>(view->chart()->series().front())->pen().color());
    }
    for (QAbstractSeries* series : View("AttemptStrip")->chart()->series())
        check(View("AttemptStrip"), series->name(), qobject_cast<QScatterSeries*>(series)->color());
    QApplication::setPalette(before);
    QVERIFY2(faint.isEmpty(), qPrintable(faint.join(QStringLiteral("; "))));
}

void FormHistoryTest::aSendByTheRelayShowsInTheHistory() {
    test_support::TestHttpServer server;
    QVERIFY(server.listen());
    const std::string settings =
        "[WUnderground]\nID=ITEST42\nPASSWORD=Zq9secret\n[Morvent]\nTInterval=9999\n"
        "UploadScheme=http\nUploadHost=127.0.0.1:" +
        std::to_string(server.port()) + "\nPathcurrdat=" + dir_->path().toStdString() +
        "/station\n";
    for (const auto& [path, bytes] :
         {std::pair(QString::fromStdString(profile_files::SettingsFilePath(places_)), settings),
          std::pair(dir_->path() + "/station/currdat.lst",
                    std::string("[time]\r\nlast_actualisation=\"3482476800\"\r\n"))}) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(bytes.data(), static_cast<qint64>(bytes.size()));
    }
    QVERIFY(relay_->LoadSettings().complete);
    relay_->Lire();
    QVERIFY(relay_->Envoi());
    QTRY_COMPARE(relay_->store().History(0, "").size(), std::size_t{1});
    QCOMPARE(server.requests().size(), 1);

    Open();
    QCOMPARE(CountLines(), QStringList{"WU: 1 accepted, 0 refused, 0 failing, 0 caught up"});
}

QTEST_MAIN(FormHistoryTest)
#include "form_history_test.moc"
