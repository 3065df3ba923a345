// The send cycle's cost and its memory over time, with morvent_test_server as the local
// server (a process of its own, so neither its work nor its memory counts here):
//   1. one send cycle (request, reply file written, answer shown) against a bare
//      QNetworkAccessManager GET of the same keep-alive URL: runs of both interleaved,
//      the median of the per-run ratios (goal: within 1.2);
//   2. 10,000 cycles against the keep-alive server: growth of resident memory (goal
//      < 1 MB) and open descriptors (goal: unchanged);
//   3. 3,000 HTTPS cycles against a server that closes each connection after its answer,
//      so every cycle opens a new TLS connection: growth of resident memory (goal < 1 MB).
//   send_cycle_bench [--runs=N] [--per-run=N] [--soak-cycles=N] [--tls-cycles=N]
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "clock.h"
#include "profile_files.h"
#include "service_cycle.h"
#include "upload_services.h"

namespace {

constexpr int kWaitLimitMs = 10000;

class ServerProcess {
  public:
    explicit ServerProcess(QStringList options) {
        const QString portFile = folder_.filePath(QStringLiteral("port"));
        options << QStringLiteral("--port-file") << portFile << QStringLiteral("--log")
                << QStringLiteral("/dev/null") << QStringLiteral("--max-seconds")
                << QStringLiteral("900");
        process_.start(QStringLiteral(MORVENT_TEST_SERVER), options);
        QDeadlineTimer deadline(kWaitLimitMs);
        QFile file(portFile);
        while (!deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
            if (file.open(QIODevice::ReadOnly)) {
                port_ = file.readAll().trimmed().toUShort();
                break;
            }
            QThread::msleep(20);
        }
    }
    ~ServerProcess() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    bool listening() const { return port_ != 0; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    QTemporaryDir folder_;
    QProcess process_;
    quint16 port_ = 0;
};

// Runs the event loop until signal fires once (or the limit passes); true when it fired.
template <typename Sender, typename Signal>
bool RunUntil(Sender* sender, Signal signal) {
    QEventLoop loop;
    bool fired = false;
    QObject::connect(sender, signal, &loop, [&] {
        fired = true;
        loop.quit();
    });
    QTimer::singleShot(kWaitLimitMs, &loop, &QEventLoop::quit);
    loop.exec();
    return fired;
}

long ResidentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return -1;
}

long OpenDescriptors() {
    long count = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
        ++count;
    return count;
}

double Median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Weather Underground's send cycle as the program runs it, its settings pointing at the local
// server, with one snapshot's values; the reply file goes into a temporary folder.
class BenchCycle {
  public:
    BenchCycle(const char* scheme, const std::string& host) {
        places_.programFolder = folder_.path().toStdString();
        places_.baseName = "bench";
        places_.keyFolder = folder_.filePath(QStringLiteral("key")).toStdString();
        places_.replyFolder = places_.programFolder;
        const profile_files::CfgEntry settings[] = {{settings_keys::ID, "BENCH"},
                                                    {settings_keys::PASSWORD, "x"},
                                                    {settings_keys::UploadScheme, scheme},
                                                    {settings_keys::UploadHost, host}};
        profile_files::WriteCfgAll(places_, settings);
        const profile_files::CfgText file = profile_files::ReadCfgText(places_);
        cycle_.LoadSettings(file);
        snapshot::Snapshot taken;
        taken.values.stationTime = "3482476800";
        taken.values.dateutc = "2010-05-10 10:40:00";
        taken.values.service = {"247.5", "7.0", "54", "70.7", "0.01", "0.17", "29.98", "53.4"};
        cycle_.TakeSnapshot(taken, file, 1);
    }
    service_cycle::ServiceCycle& cycle() { return cycle_; }
    QString url() const { return QString::fromStdString(cycle_.sendingString()); }
    bool Send() { return cycle_.SendNow() == service_cycle::Start::Started; }

  private:
    QTemporaryDir folder_;
    profile_files::Places places_;
    wall_clock::SystemClock clock_;
    service_cycle::ServiceCycle cycle_{
        upload_services::Describe(upload_services::Service::WUnderground), places_, clock_, nullptr};
};

// Microseconds per cycle over n cycles; negative when one failed.
double TimeCycles(BenchCycle& bench, int n) {
    QElapsedTimer timer;
    timer.start();
    for (int i = 0; i < n; ++i) {
        if (!bench.Send() ||
            !RunUntil(&bench.cycle(), &service_cycle::ServiceCycle::cycleFinished))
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
        "bare GET %.0f us (medians); ratio median %.2f (runs %.2f-%.2f), goal <= 1.20\n",
        runs, perRun, Median(cycles), Median(gets), Median(ratios), *low, *high);
    return Median(ratios) <= 1.2 ? 0 : 3;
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
    QObject::connect(&cycle, &service_cycle::ServiceCycle::cycleFinished, &cycle,
                     [&](const http_request::RequestOutcome& outcome) {
                         if (outcome.kind != http_request::RequestOutcome::Kind::Answered) {
                             std::fprintf(stderr, "cycle %d: %s\n", done + 1,
                                          qPrintable(outcome.errorText));
                             failed = true;
                             loop.quit();
                             return;
                         }
                         if (++done == kWarmUp) {
                             rssBefore = ResidentKiB();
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
    const long rssAfter = ResidentKiB();
    const long fdsAfter = OpenDescriptors();
    std::printf("%s: %d cycles, resident memory %ld KiB -> %ld KiB (growth %ld KiB, goal < 1024)",
                what, cycles, rssBefore, rssAfter, rssAfter - rssBefore);
    if (checkDescriptors)
        std::printf(", open descriptors %ld -> %ld (goal: unchanged)", fdsBefore, fdsAfter);
    std::printf("\n");
    const bool met = rssAfter - rssBefore < 1024 && (!checkDescriptors || fdsAfter == fdsBefore);
    return met ? 0 : 3;
}

int Option(int argc, char** argv, const char* name, int fallback) {
    const size_t length = std::strlen(name);
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], name, length) == 0) return std::atoi(argv[i] + length);
    return fallback;
}

}  // namespace

int main(int argc, char** argv) {
    const int runs = Option(argc, argv, "--runs=", 25);
    const int perRun = Option(argc, argv, "--per-run=", 200);
    const int soakCycles = Option(argc, argv, "--soak-cycles=", 10000);
    const int tlsCycles = Option(argc, argv, "--tls-cycles=", 3000);
    QCoreApplication app(argc, argv);
    int result = 0;
    {
        ServerProcess server({});
        if (!server.listening()) {
            std::fputs("cannot listen on 127.0.0.1\n", stderr);
            return 1;
        }
        if (runs > 0) result = std::max(result, CompareWithBareGet(server.host(), runs, perRun));
        if (soakCycles > 0)
            result = std::max(result,
                              Soak("keep-alive soak", "http", server.host(), soakCycles, true));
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
        result = std::max(result, Soak("new-connection HTTPS soak", "https", server.host(),
                                       tlsCycles, false));
    }
    return result;
}
