// The history store as a user meets it, with the built program against a real server on
// 127.0.0.1: one-shot runs through an outage catch up what they missed, --history prints
// each try, and runs killed with SIGKILL at random moments leave the store whole, send no
// accepted observation again and skip none.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTimer>
#include <QTimeZone>
#include <QUrlQuery>
#include <ctime>
#include <map>
#include <random>
#include <set>

#include "morvent_process.h"
#include "observation_store.h"
#include "settings_keys.h"
#include "store_file.h"
#include "test_http_server.h"

namespace {

using app_test::MorventRun;
using test_support::Answer;
using test_support::TestHttpServer;

constexpr std::int64_t kSeconds1900To1970 = 2208988800;

Answer With(int status, QByteArray body) {
    Answer answer;
    answer.status = status;
    answer.body = std::move(body);
    return answer;
}

QString DateUtc(std::int64_t epoch) {
    return QDateTime::fromSecsSinceEpoch(epoch, QTimeZone::utc())
        .toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// Runs the event loop (the server answers meanwhile) for about ms milliseconds.
void Pause(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

class StoreRunTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(server_.listen());
        server_.setAnswer(With(200, "success\n"));
        run_.WriteSettings({
            {&settings_keys::ID, "IGARDEN12"},
            {&settings_keys::PASSWORD, "Hunter2-Garden"},
            {&settings_keys::TInterval, "1"},
            {&settings_keys::Pathcurrdat, station_.path().toStdString()},
            {&settings_keys::AutoSending, "1"},
            {&settings_keys::UploadHost, "127.0.0.1:" + std::to_string(server_.port())},
            {&settings_keys::UploadScheme, "http"},
        });
        // Whole minutes an hour ago: inside the catch-up period.
        base_ = (static_cast<std::int64_t>(std::time(nullptr)) / 60 - 60) * 60;
        QObject::connect(&server_, &TestHttpServer::requestReceived, &server_,
                         [this](const test_support::RecordedRequest& request) {
                             const QByteArray target = request.target;
                             const QString date =
                                 QUrlQuery(QString::fromLatin1(target.mid(target.indexOf('?') + 1)))
                                     .queryItemValue(QStringLiteral("dateutc"), QUrl::FullyDecoded);
                             arrivals_.push_back({date, runNumber_, answerStatus_});
                         });
    }
    // The station writes the observation of minute.
    void Observe(int minute) {
        const std::int64_t epoch = base_ + minute * 60;
        const QByteArray text = "[time]\r\nlast_actualisation=\"" +
                                QByteArray::number(epoch + kSeconds1900To1970) +
                                "\"\r\n[outdoor_temperature]\r\ndeg_F=\"70.7\"\r\ndeg_C=\"21.5\"\r\n"
                                "[pressure_relative]\r\ninHg=\"29.92\"\r\nhpa=\"1013.2\"\r\n";
        QFile file(station_.filePath(QStringLiteral("currdat.lst.new")));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(text);
        file.close();
        ASSERT_TRUE(QFile::remove(station_.filePath(QStringLiteral("currdat.lst"))) ||
                    !QFile::exists(station_.filePath(QStringLiteral("currdat.lst"))));
        ASSERT_TRUE(file.rename(station_.filePath(QStringLiteral("currdat.lst"))));
    }
    void Answering(int status) {
        answerStatus_ = status;
        server_.setAnswer(With(status, status == 200 ? "success\n" : "down\n"));
    }
    bool Start(const QStringList& arguments) {
        ++runNumber_;
        // The runs' output adds up: this run's begins here.
        outputFrom_ = run_.output().size();
        errorsFrom_ = run_.errors().size();
        return run_.Start(arguments + QStringList{QStringLiteral("--config"), run_.settingsFile()});
    }
    int RunOnce() {
        EXPECT_TRUE(Start({QStringLiteral("--once")}));
        EXPECT_TRUE(run_.WaitForExit(60000));
        return run_.exitCode();
    }
    QByteArray Printed() const { return run_.output().mid(outputFrom_); }
    QString Output() const {
        return QString::fromUtf8(Printed() + run_.errors().mid(errorsFrom_));
    }
    // The dates the server accepted, in order, from the arrival numbered from on.
    QStringList AcceptedDates(std::size_t from = 0) const {
        QStringList dates;
        for (std::size_t i = from; i < arrivals_.size(); ++i)
            if (arrivals_[i].status == 200) dates << arrivals_[i].date;
        return dates;
    }
    // What arrived, for a failure's message.
    std::string Arrivals() const {
        std::string text;
        for (const Arrival& arrival : arrivals_)
            text += "\n  " + arrival.date.toStdString() + " in run " + std::to_string(arrival.run) +
                    ": " + std::to_string(arrival.status);
        return text;
    }
    std::string StorePath() const { return store_file::Path(run_.places()); }

    struct Arrival {
        QString date;
        int run;  // the run started last when it arrived
        int status;
    };
    TestHttpServer server_;
    MorventRun run_;
    QTemporaryDir station_;
    std::int64_t base_ = 0;
    int runNumber_ = 0;
    int answerStatus_ = 200;
    qsizetype outputFrom_ = 0;
    qsizetype errorsFrom_ = 0;
    std::vector<Arrival> arrivals_;
};

TEST_F(StoreRunTest, OneShotRunsThroughAnOutageCatchUpAndHistoryTellsEachTry) {
    Answering(503);
    for (int minute = 0; minute < 3; ++minute) {
        Observe(minute);
        EXPECT_EQ(RunOnce(), 3) << Output().toStdString();
    }
    Answering(200);
    Observe(3);
    const std::size_t from = arrivals_.size();
    EXPECT_EQ(RunOnce(), 0) << Output().toStdString();
    EXPECT_EQ(AcceptedDates(from), (QStringList{DateUtc(base_ + 180), DateUtc(base_),
                                                DateUtc(base_ + 60), DateUtc(base_ + 120)}));
    EXPECT_TRUE(Output().contains("catch-up started: 3 observations missed")) << Output().toStdString();
    EXPECT_TRUE(Output().contains("catch-up ended: 3 sent, 0 left")) << Output().toStdString();

    ASSERT_TRUE(Start({QStringLiteral("--history")}));
    ASSERT_TRUE(run_.WaitForExit());
    EXPECT_EQ(run_.exitCode(), 0) << Output().toStdString();
    const QStringList lines = QString::fromUtf8(Printed()).split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 1 + 3 * 3 + 1 + 3) << Printed().constData();
    EXPECT_EQ(lines[0], "station time (UTC)\tservice\tresult\tsent\tanswer");
    EXPECT_EQ(lines[1], DateUtc(base_) + "\tWU\tfailing\tlive\tdown");
    EXPECT_EQ(lines[10], DateUtc(base_ + 180) + "\tWU\taccepted\tlive\tsuccess");
    EXPECT_EQ(lines[11], DateUtc(base_) + "\tWU\taccepted\tcatch-up\tsuccess");
    for (const QString& line : lines) EXPECT_EQ(line.count('\t'), 4) << line.toStdString();
    EXPECT_FALSE(Printed().contains("Hunter2"));

    // One service only, and a name it does not know.
    ASSERT_TRUE(Start({QStringLiteral("--history"), QStringLiteral("--service"),
                       QStringLiteral("pwsweather")}));
    ASSERT_TRUE(run_.WaitForExit());
    EXPECT_EQ(run_.exitCode(), 0);
    EXPECT_EQ(Printed().count('\n'), 1);
    ASSERT_TRUE(Start({QStringLiteral("--history"), QStringLiteral("--service=Nimbus")}));
    ASSERT_TRUE(run_.WaitForExit());
    EXPECT_EQ(run_.exitCode(), 2);
    EXPECT_TRUE(Output().contains("no service 'Nimbus' (there are WU, PWSweather, WOW, Windy, AWEKAS, WeatherCloud, CWOP, MQTT)"))
        << Output().toStdString();
}

TEST_F(StoreRunTest, KilledAtRandomMomentsTheStoreStaysWholeAndNothingIsSentTwiceOrSkipped) {
    // How long one whole run takes here sets the range of the moments.
    Observe(0);
    QElapsedTimer timer;
    timer.start();
    EXPECT_EQ(RunOnce(), 0) << Output().toStdString();
    const int wholeRunMs = static_cast<int>(timer.elapsed());
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::set<int> killed;
    constexpr int kRuns = 40;
    for (int minute = 1; minute <= kRuns; ++minute) {
        Observe(minute);
        // A third of the runs meet an outage.
        Answering(random() % 3 == 0 ? 503 : 200);
        ASSERT_TRUE(Start({QStringLiteral("--once")}));
        // Anywhere from the start to a little past a whole run's end.
        Pause(static_cast<int>(random() % static_cast<unsigned>(wholeRunMs * 3 / 2 + 1)));
        // Still running: killed with SIGKILL.
        if (!run_.WaitForExit(1)) killed.insert(runNumber_);
    }
    // Then runs that are left alone, until nothing is left to catch up.
    Answering(200);
    for (int minute = kRuns + 1; minute <= kRuns + 3; ++minute) {
        Observe(minute);
        RunOnce();
        if (!Output().contains(" left") || Output().contains(", 0 left")) break;
    }
    ASSERT_GT(killed.size(), 0u) << "no run was killed; the moments are too late";

    observation_store::Store store(StorePath(), true);
    ASSERT_EQ(store.IntegrityCheck(), "ok");
    // Each observation stored was accepted and its acceptance recorded once: an acceptance
    // recorded is never sent again. The server may have taken one twice only when a run
    // was killed between its answer and the record, so never more often than runs died.
    std::map<std::int64_t, int> recorded;
    for (const observation_store::Attempt& attempt : store.History(0, "WU"))
        if (attempt.result == observation_store::Result::Accepted) ++recorded[attempt.stationSeconds];
    std::map<QString, int> taken;
    for (const Arrival& arrival : arrivals_)
        if (arrival.status == 200) ++taken[arrival.date];
    int stored = 0;
    int takenAgain = 0;
    for (int minute = 0; minute <= kRuns + 3; ++minute) {
        const std::int64_t epoch = base_ + minute * 60;
        if (!store.Find(epoch)) continue;
        ++stored;
        EXPECT_EQ(recorded[epoch], 1) << "minute " << minute << Arrivals();
        EXPECT_GE(taken[DateUtc(epoch)], 1) << "skipped: minute " << minute << Arrivals();
        takenAgain += std::max(0, taken[DateUtc(epoch)] - 1);
    }
    EXPECT_LE(takenAgain, static_cast<int>(killed.size())) << Arrivals();
    // The first run and the last ones were left alone.
    EXPECT_GE(stored, 2);
    RecordProperty("killed", static_cast<int>(killed.size()));
    RecordProperty("stored", stored);
}

TEST_F(StoreRunTest, ADryRunPrintsTheMaskedRequestAndSendsAndStoresNothing) {
    Observe(0);
    ASSERT_TRUE(Start({QStringLiteral("--dry-run")}));
    ASSERT_TRUE(run_.WaitForExit());
    EXPECT_EQ(run_.exitCode(), 0) << Output().toStdString();
    EXPECT_TRUE(Output().contains(QStringLiteral("WU: would send http://127.0.0.1:%1"
                                                 "/weatherstation/updateweatherstation.php"
                                                 "?ID=IGARDEN12&PASSWORD=**************&dateutc=")
                                      .arg(server_.port())))
        << Output().toStdString();
    EXPECT_TRUE(Output().contains("dry run: nothing sent, nothing stored"));
    EXPECT_FALSE(Output().contains("Hunter2"));
    Pause(200);  // a request, had one gone, would have arrived by now
    EXPECT_EQ(server_.requests().size(), 0);
    EXPECT_FALSE(QFile::exists(QString::fromStdString(StorePath())));
    // Without station data it says why, with the status of a run that had none.
    ASSERT_TRUE(QFile::remove(station_.filePath(QStringLiteral("currdat.lst"))));
    ASSERT_TRUE(Start({QStringLiteral("--dry-run")}));
    ASSERT_TRUE(run_.WaitForExit());
    EXPECT_EQ(run_.exitCode(), 4) << Output().toStdString();
    EXPECT_TRUE(Output().contains("result: nothing to send: currdat.lst not found"))
        << Output().toStdString();
}

// A settings file past the bound says so, rather than that every key is missing.
TEST(SettingsFileRun, OneTooLargeToReadSaysSo) {
    MorventRun run;
    QFile file(run.settingsFile());
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    ASSERT_TRUE(file.resize(100LL * 1024 * 1024));  // sparse: no disk used
    file.close();
    ASSERT_TRUE(run.Start({QStringLiteral("--once"), QStringLiteral("--config"), run.settingsFile()}));
    ASSERT_TRUE(run.WaitForExit());
    EXPECT_EQ(run.exitCode(), 2);
    EXPECT_EQ(QString::fromUtf8(run.errors()),
              QStringLiteral("morvent: settings file %1 is too large (over 64 MiB): not read\n")
                  .arg(run.settingsFile()));
}

TEST(DemoRun, ShowsTheRequestsOfASampleStationAndSendsNothing) {
    MorventRun run;
    ASSERT_TRUE(run.Start({QStringLiteral("--demo"), QStringLiteral("--headless")}));
    // The first due tick comes a few seconds after the start.
    ASSERT_TRUE(app_test::WaitUntil([&run] { return run.output().contains("Demo: nothing sent at "); }))
        << run.output().constData() << run.errors().constData();
    run.Signal(SIGTERM);
    ASSERT_TRUE(run.WaitForExit());
    EXPECT_EQ(run.exitCode(), 0);
    const QString output = QString::fromUtf8(run.output());
    EXPECT_TRUE(output.contains("demo: a sample station in ")) << output.toStdString();
    EXPECT_TRUE(output.contains(QRegularExpression(
        "request https://weatherstation.wunderground.com/weatherstation/updateweatherstation.php"
        "\\?ID=DEMO&PASSWORD=\\*{13}&dateutc=20\\d\\d-\\d\\d-\\d\\d%20[^&]+&winddir=\\d+&")))
        << output.toStdString();
    EXPECT_FALSE(output.contains("demo-password"));
    EXPECT_TRUE(run.errors().isEmpty()) << run.errors().constData();
    // Its folder goes with it; the user's settings file was never made.
    const QString folder = output.section("demo: a sample station in ", 1).section(';', 0, 0);
    EXPECT_FALSE(QFileInfo::exists(folder)) << folder.toStdString();
    EXPECT_FALSE(QFileInfo::exists(run.settingsFile()));
}

}  // namespace
