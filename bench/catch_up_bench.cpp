// Catching up a day: a history store on a temporary file holds 1,440 observations one
// minute apart that Weather Underground never accepted (the service on since before them);
// the send cycle sends a newer live one to morvent_test_server on 127.0.0.1, and its
// acceptance starts the catch-up. Timed from that acceptance to catchUpEnded (all sent,
// none left), against as many sequential bare QNetworkAccessManager GETs (keep-alive, one
// at a time) of the same URLs to the same server. Runs of both interleaved, each catch-up
// on a newly filled store; the fill is not timed (goal: the median of the per-run ratios
// <= 1.3).
//   catch_up_bench [--runs=N] [--observations=N]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "bench_support.h"
#include "cycle/cycle_events.h"
#include "cycle/service_cycle.h"
#include "local_server.h"
#include "observation_store.h"
#include "profile_files.h"
#include "services/upload_services.h"

namespace {

using bench_support::kFirstUtcSeconds;
using bench_support::ValuesAt;

// Bounds a whole catch-up, so a server that stops answering ends the bench.
constexpr int kCatchUpLimitMs = 300000;

const upload_services::Description& Wu() {
    return upload_services::Describe(upload_services::Service::WUnderground);
}

std::int64_t StationOf(int minute) { return kFirstUtcSeconds + std::int64_t{minute} * 60; }

struct CatchUpResult {
    double ms = -1;
    int sent = -1;
    int left = -1;
};

// One catch-up of count missed observations; ms stays negative when it did not end.
CatchUpResult TimeCatchUp(const std::string& host, int count) {
    CatchUpResult result;
    QTemporaryDir folder;
    observation_store::Store store(folder.filePath(QStringLiteral("history.sqlite")).toStdString());
    if (!store.usable()) {
        std::fprintf(stderr, "%s\n", store.problem().c_str());
        return result;
    }
    // On since before the first one, so each counts as missed.
    store.MarkOn(Wu().name, true, StationOf(0) - 60);
    for (int minute = 0; minute < count; ++minute) {
        const std::int64_t station = StationOf(minute);
        store.AddObservation({station, station + 5, ValuesAt(station)});
    }

    profile_files::Places places;
    places.programFolder = folder.path().toStdString();
    places.baseName = "bench";
    places.keyFolder = folder.filePath(QStringLiteral("key")).toStdString();
    places.replyFolder = places.programFolder;
    // The catch-up looks back from now: the hours of the whole fill, and one more.
    const std::string hours = std::to_string(count / 60 + 2);
    const profile_files::CfgEntry settings[] = {{settings_keys::ID, "BENCH"},
                                                {settings_keys::PASSWORD, "x"},
                                                {settings_keys::UploadScheme, "http"},
                                                {settings_keys::UploadHost, host},
                                                {settings_keys::CatchUpHours, hours}};
    profile_files::WriteCfgAll(places, settings);
    const profile_files::CfgText file = profile_files::ReadCfgText(places);

    // The live observation a minute after the last one, read 5 s after it; kept first, as
    // the relay keeps each snapshot before its sends.
    bench_support::SetClock clock;
    const std::int64_t live = StationOf(count);
    clock.now = live + 5;
    service_cycle::ServiceCycle cycle(Wu(), places, clock, &store);
    cycle.LoadSettings(file);
    snapshot::Snapshot taken;
    taken.values = ValuesAt(live);
    cycle.TakeSnapshot(taken, file, 1);
    store.AddObservation({live, clock.now, taken.values});

    // Heard as the relay hears the window's service: each event's status words made.
    QString status;
    QObject::connect(
        &cycle, &service_cycle::ServiceCycle::event,
        [&status](const cycle_events::Event& event) { status = cycle_events::StatusWords(event); });

    QEventLoop loop;
    QElapsedTimer timer;
    QObject::connect(&cycle, &service_cycle::ServiceCycle::tryEnded, &loop,
                     [&](const upload_outcome::Outcome& outcome) {
                         if (outcome.kind == upload_outcome::Kind::Accepted)
                             timer.start();
                         else
                             loop.quit();
                     });
    QObject::connect(&cycle, &service_cycle::ServiceCycle::catchUpEnded, &loop,
                     [&](int sent, int left) {
                         result.ms = timer.nsecsElapsed() / 1e6;
                         result.sent = sent;
                         result.left = left;
                         loop.quit();
                     });
    QTimer::singleShot(kCatchUpLimitMs, &loop, &QEventLoop::quit);
    if (cycle.SendNow() != send_guards::Reason::None) return result;
    loop.exec();
    cycle.Stop();
    return result;
}

// Milliseconds for one GET of each URL, one after the other, on a connection opened by one
// untimed GET first (the catch-up's follows the live send's); negative when one failed.
double TimeBareGets(const std::vector<QUrl>& urls) {
    QNetworkAccessManager manager;
    auto get = [&manager](const QUrl& url) {
        QNetworkReply* reply = manager.get(QNetworkRequest(url));
        const bool finished = local_server::RunUntil(reply, &QNetworkReply::finished);
        const bool ok = finished && reply->error() == QNetworkReply::NoError;
        reply->readAll();
        reply->deleteLater();
        return ok;
    };
    if (!get(urls.front())) return -1;
    QElapsedTimer timer;
    timer.start();
    for (const QUrl& url : urls)
        if (!get(url)) return -1;
    return timer.nsecsElapsed() / 1e6;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = std::max(1, bench_support::Option(argc, argv, "--runs=", 5));
    const int count = std::max(1, bench_support::Option(argc, argv, "--observations=", 1440));
    QCoreApplication app(argc, argv);
    local_server::ServerProcess server;
    if (!server.listening()) {
        std::fputs("cannot listen on 127.0.0.1\n", stderr);
        return 1;
    }
    // The URLs the catch-up sends: those of the same observations, composed the same way.
    const upload_services::UploadTarget target{"http", server.host(), "BENCH", "x"};
    std::vector<QUrl> urls;
    for (int minute = 0; minute < count; ++minute)
        urls.emplace_back(QString::fromStdString(upload_services::ComposeServiceRequest(
            Wu(), target, ValuesAt(StationOf(minute)), false)));

    std::vector<double> catchUps, gets, ratios;
    // Run 0 warms both up (code paged in, the server's first connections) and is not kept;
    // the order alternates so neither always meets a warmer machine.
    for (int run = 0; run <= runs; ++run) {
        CatchUpResult catchUp;
        double bare = 0;
        if (run % 2 == 0) {
            catchUp = TimeCatchUp(server.host(), count);
            bare = TimeBareGets(urls);
        } else {
            bare = TimeBareGets(urls);
            catchUp = TimeCatchUp(server.host(), count);
        }
        if (catchUp.ms < 0 || bare < 0 || catchUp.sent != count || catchUp.left != 0) {
            std::fprintf(stderr, "run %d: catch-up %.1f ms, sent %d, left %d; bare GETs %.1f ms\n",
                         run, catchUp.ms, catchUp.sent, catchUp.left, bare);
            return 1;
        }
        if (run == 0) continue;
        catchUps.push_back(catchUp.ms);
        gets.push_back(bare);
        ratios.push_back(catchUp.ms / bare);
    }
    const double ratio = bench_support::Median(ratios);
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf(
        "catch-up of %d missed observations (sent %d, left 0) vs %d sequential bare GETs "
        "(keep-alive HTTP, %d interleaved runs): catch-up %.0f ms, bare GETs %.0f ms "
        "(medians); ratio median %.2f (runs %.2f-%.2f), goal <= 1.30\n",
        count, count, count, runs, bench_support::Median(catchUps), bench_support::Median(gets),
        ratio, *low, *high);
    return ratio <= 1.3 ? 0 : 3;
}
