// The send cycle's cost and its memory over time, with morvent_test_server as the local
// server (a process of its own, so neither its work nor its memory counts here):
//   1. one send cycle (request, reply file written, answer shown) against a bare
//      QNetworkAccessManager GET of the same keep-alive URL: runs of both interleaved,
//      the median of the per-run ratios (goal: within 1.1);
//   2. the cycle with a new observation each time, with the history store on a temporary
//      file (the observation kept, the try stored, the catch-up's look for what was
//      missed) against the same without a store: runs interleaved (goal: ratio < 1.10);
//   3. 10,000 cycles against the keep-alive server: growth of resident memory (goal
//      < 1 MB) and open descriptors (goal: unchanged);
//   4. 3,000 HTTPS cycles against a server that closes each connection after its answer,
//      so every cycle opens a new TLS connection: growth of resident memory (goal < 1 MB).
//   send_cycle_bench [--runs=N] [--per-run=N] [--store-runs=N] [--soak-cycles=N]
//                    [--tls-cycles=N]   (0 runs or cycles leaves that part out)
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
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

using bench_support::Median;
using local_server::RunUntil;
using local_server::ServerProcess;

long OpenDescriptors() {
    long count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

// Weather Underground's send cycle as the program runs it, its settings pointing at the local
// server, with one snapshot's values; the reply file goes into a temporary folder. With a
// store, every try is stored and each new observation is kept first, as the relay does.
class BenchCycle {
  public:
    BenchCycle(const char* scheme, const std::string& host,
               observation_store::Store* store = nullptr)
        : store_(store) {
        places_.programFolder = folder_.path().toStdString();
        places_.baseName = "bench";
        places_.keyFolder = folder_.filePath(QStringLiteral("key")).toStdString();
        places_.replyFolder = places_.programFolder;
        const profile_files::CfgEntry settings[] = {{settings_keys::ID, "BENCH"},
                                                    {settings_keys::PASSWORD, "x"},
                                                    {settings_keys::UploadScheme, scheme},
                                                    {settings_keys::UploadHost, host}};
        profile_files::WriteCfgAll(places_, settings);
        file_ = profile_files::ReadCfgText(places_);
        cycle_.LoadSettings(file_);
        // Heard as the relay hears the window's service: each event's status words made,
        // each answer taken for the reply boxes.
        QObject::connect(&cycle_, &service_cycle::ServiceCycle::event,
                         [this](const cycle_events::Event& event) {
                             status_ = cycle_events::StatusWords(event);
                         });
        QObject::connect(&cycle_, &service_cycle::ServiceCycle::replyShown,
                         [this](const QString& full, const QString&) { shown_ = full; });
        Observe();
    }
    service_cycle::ServiceCycle& cycle() { return cycle_; }
    QString url() const { return QString::fromStdString(cycle_.sendingString()); }
    bool Send() { return cycle_.SendNow() == send_guards::Reason::None; }

    // The next minute's snapshot, with a new station time, read 5 s after it; with a store
    // it is kept, and the old ones pruned once an hour, as the relay's KeepObservation does.
    void Observe() {
        station_ += 60;
        clock_.now = station_ + 5;
        snapshot::Snapshot taken;
        taken.values = bench_support::ValuesAt(station_);
        cycle_.TakeSnapshot(taken, file_, 1);
        if (!store_) return;
        store_->AddObservation({station_, clock_.now, taken.values});
        if (station_ % 3600 == 0) {
            const std::int64_t keep = 7 * 86400;
            store_->Prune(clock_.now - keep, clock_.now - keep);
        }
    }

  private:
    QTemporaryDir folder_;
    profile_files::Places places_;
    profile_files::CfgText file_{std::string()};
    bench_support::SetClock clock_;
    std::int64_t station_ = bench_support::kFirstUtcSeconds;
    observation_store::Store* store_;
    QString status_, shown_;
    service_cycle::ServiceCycle cycle_{
        upload_services::Describe(upload_services::Service::WUnderground), places_, clock_, store_};
};

// Microseconds per cycle over n cycles, each with a new observation when observe is set;
// negative when one failed.
double TimeCycles(BenchCycle& bench, int n, bool observe = false) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i) {
        if (observe) bench.Observe();
        if (!bench.Send() || !RunUntil(&bench.cycle(), &service_cycle::ServiceCycle::tryEnded))
            return -1;
    }
    return timer.nsecsElapsed() / 1e3 / n;
}

double TimeBareGets(QNetworkAccessManager& manager, const QNetworkRequest& request, int n) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i) {
        QNetworkReply* reply = manager.get(request);
        if (!RunUntil(reply, &QNetworkReply::finished)) return -1;
        reply->readAll();
        reply->deleteLater();
    }
    return timer.nsecsElapsed() / 1e3 / n;
}

int CompareWithBareGet(const std::string& host, int runs, int perRun) {
    BenchCycle cycle("http", host);
    QNetworkAccessManager manager;
    const QNetworkRequest request{QUrl(cycle.url())};
    // Warm both up: connections open, code paged in.
    if (TimeCycles(cycle, 50) < 0 || TimeBareGets(manager, request, 50) < 0) return 1;
    std::vector<double> cycles, gets, ratios;
    for (int run = 0; run < runs; ++run) {
        // Alternating which goes first, so neither always meets a warmer machine.
        double c = 0, g = 0;
        if (run % 2 == 0) {
            c = TimeCycles(cycle, perRun);
            g = TimeBareGets(manager, request, perRun);
        } else {
            g = TimeBareGets(manager, request, perRun);
            c = TimeCycles(cycle, perRun);
        }
        if (c < 0 || g < 0) return 1;
        cycles.push_back(c);
        gets.push_back(g);
        ratios.push_back(c / g);
    }
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf(
        "send cycle vs bare GET (keep-alive HTTP, %d interleaved runs of %d each): cycle %.0f us, "
        "bare GET %.0f us (medians); ratio median %.2f (runs %.2f-%.2f), goal <= 1.10\n",
        runs, perRun, Median(cycles), Median(gets), Median(ratios), *low, *high);
    return Median(ratios) <= 1.1 ? 0 : 3;
}

// The same cycle, each with a new observation, without a store and with one on a temporary
// file: runs of both interleaved. A day of cycles first, so the store holds what a running
// relay's does when the catch-up looks for what was missed.
int CompareWithStore(const std::string& host, int runs, int perRun) {
    constexpr int kMinutesPerDay = 1440;
    QTemporaryDir storeFolder;
    observation_store::Store store(
        storeFolder.filePath(QStringLiteral("history.sqlite")).toStdString());
    if (!store.usable()) {
        std::fprintf(stderr, "%s\n", store.problem().c_str());
        return 1;
    }
    BenchCycle without("http", host);
    BenchCycle with("http", host, &store);
    if (TimeCycles(without, kMinutesPerDay, true) < 0 || TimeCycles(with, kMinutesPerDay, true) < 0)
        return 1;
    std::vector<double> withouts, withs, ratios;
    for (int run = 0; run < runs; ++run) {
        double a = 0, b = 0;
        if (run % 2 == 0) {
            a = TimeCycles(without, perRun, true);
            b = TimeCycles(with, perRun, true);
        } else {
            b = TimeCycles(with, perRun, true);
            a = TimeCycles(without, perRun, true);
        }
        if (a < 0 || b < 0) return 1;
        withouts.push_back(a);
        withs.push_back(b);
        ratios.push_back(b / a);
    }
    const auto [low, high] = std::minmax_element(ratios.begin(), ratios.end());
    std::printf(
        "send cycle with store vs without (keep-alive HTTP, a new observation each cycle, %d "
        "interleaved runs of %d each): with %.0f us, without %.0f us (medians); ratio median "
        "%.2f (runs %.2f-%.2f), goal < 1.10\n",
        runs, perRun, Median(withs), Median(withouts), Median(ratios), *low, *high);
    return Median(ratios) < 1.1 ? 0 : 3;
}

// Cycles driven from the application's own event loop as the timer drives the program:
// each finished cycle queues the next. Memory and descriptors are taken after a warm-up
// and after all cycles.
int Soak(const char* what, const char* scheme, const std::string& host, int cycles,
         bool checkDescriptors) {
    constexpr int kWarmUp = 200;
    BenchCycle bench(scheme, host);
    service_cycle::ServiceCycle& cycle = bench.cycle();
    int done = 0;
    bool failed = false;
    long rssBefore = 0;
    long fdsBefore = 0;
    QEventLoop loop;
    QObject::connect(&cycle, &service_cycle::ServiceCycle::tryEnded, &cycle,
                     [&](const upload_outcome::Outcome& outcome) {
                         // A whole answer, whatever the service made of it.
                         if (!outcome.answered || !outcome.error.isEmpty()) {
                             std::fprintf(stderr, "cycle %d: %s\n", done + 1,
                                          qPrintable(outcome.transfer));
                             failed = true;
                             loop.quit();
                             return;
                         }
                         if (++done == kWarmUp) {
                             rssBefore = bench_support::ResidentKiB();
                             fdsBefore = OpenDescriptors();
                         }
                         if (done == kWarmUp + cycles) {
                             loop.quit();
                             return;
                         }
                         QTimer::singleShot(0, &cycle, [&] { bench.Send(); });
                     });
    QTimer::singleShot(0, &cycle, [&] { bench.Send(); });
    loop.exec();
    if (failed) return 1;
    QCoreApplication::processEvents();
    const long rssAfter = bench_support::ResidentKiB();
    const long fdsAfter = OpenDescriptors();
    std::printf("%s: %d cycles, resident memory %ld KiB -> %ld KiB (growth %ld KiB, goal < 1024)",
                what, cycles, rssBefore, rssAfter, rssAfter - rssBefore);
    if (checkDescriptors)
        std::printf(", open descriptors %ld -> %ld (goal: unchanged)", fdsBefore, fdsAfter);
    std::printf("\n");
    const bool met = rssAfter - rssBefore < 1024 && (!checkDescriptors || fdsAfter == fdsBefore);
    return met ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    using bench_support::Option;
    const int runs = Option(argc, argv, "--runs=", 25);
    const int perRun = Option(argc, argv, "--per-run=", 200);
    const int soakCycles = Option(argc, argv, "--soak-cycles=", 10000);
    const int tlsCycles = Option(argc, argv, "--tls-cycles=", 3000);
    const int storeRuns = Option(argc, argv, "--store-runs=", 25);
    QCoreApplication app(argc, argv);
    int result = 0;
    {
        ServerProcess server;
        if (!server.listening()) {
            std::fputs("cannot listen on 127.0.0.1\n", stderr);
            return 1;
        }
        if (runs > 0) result = std::max(result, CompareWithBareGet(server.host(), runs, perRun));
        if (storeRuns > 0)
            result = std::max(result, CompareWithStore(server.host(), storeRuns, perRun));
        if (soakCycles > 0)
            result =
                std::max(result, Soak("keep-alive soak", "http", server.host(), soakCycles, true));
    }
    if (tlsCycles > 0) {
        QTemporaryDir certificateFolder;
        const QString certificate = certificateFolder.filePath(QStringLiteral("cert.pem"));
        ServerProcess server(
            {QStringLiteral("--close-each"), QStringLiteral("--tls-certificate"), certificate});
        if (!server.listening()) {
            std::fputs("cannot listen on 127.0.0.1 (HTTPS)\n", stderr);
            return 1;
        }
        // The server's certificate trusted as the system's would be: no per-request setting.
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.addCaCertificates(QSslCertificate::fromPath(certificate));
        QSslConfiguration::setDefaultConfiguration(tls);
        result = std::max(
            result, Soak("new-connection HTTPS soak", "https", server.host(), tlsCycles, false));
    }
    return result;
}
