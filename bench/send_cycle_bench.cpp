// One send cycle (request, reply file written and read back) against a bare
// QNetworkAccessManager GET of the same local URL; then 10,000 cycles in one process with
// the growth of resident memory and the count of open file descriptors.
//   send_cycle_bench [--soak-cycles=N] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "send_cycle.h"

namespace {

constexpr int kWaitLimitMs = 10000;
const char kTarget[] =
    "/weatherstation/updateweatherstation.php?ID=BENCH&PASSWORD=x&action=updateraw";

QString serverUrl;

// The local server is a process of its own, so neither its work nor its memory counts
// in the figures of the cycle.
class ServerProcess {
  public:
    ServerProcess() {
        const QString portFile = folder_.filePath(QStringLiteral("port"));
        process_.start(QStringLiteral(MORVENT_TEST_SERVER),
                       {QStringLiteral("--port-file"), portFile, QStringLiteral("--log"),
                        folder_.filePath(QStringLiteral("requests.log")),
                        QStringLiteral("--max-seconds"), QStringLiteral("900")});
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
    QString url(const QString& path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(path);
    }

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

bool OneCycle(send_cycle::SendCycle& cycle) {
    if (!cycle.Envoi(serverUrl.toStdString())) return false;
    return RunUntil(&cycle, &send_cycle::SendCycle::finished);
}

void BM_SendCycle(benchmark::State& state) {
    QTemporaryDir cwd;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(cwd.path());
    send_cycle::SendCycle cycle("bench");
    for (auto _ : state)
        if (!OneCycle(cycle)) state.SkipWithError("a cycle did not finish");
    QDir::setCurrent(previous);
}

void BM_BareGet(benchmark::State& state) {
    QNetworkAccessManager manager;
    const QNetworkRequest request{QUrl(serverUrl)};
    for (auto _ : state) {
        QNetworkReply* reply = manager.get(request);
        if (!RunUntil(reply, &QNetworkReply::finished)) state.SkipWithError("a GET did not finish");
        benchmark::DoNotOptimize(reply->readAll());
        reply->deleteLater();
    }
}

BENCHMARK(BM_SendCycle)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_BareGet)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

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

// The long run, driven from the application's own event loop as the timer drives the
// program: each finished cycle queues the next. Memory and descriptors are taken after a
// warm-up and after all cycles.
int Soak(int cycles) {
    constexpr int kWarmUp = 200;
    QTemporaryDir cwd;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(cwd.path());
    send_cycle::SendCycle cycle("bench");
    const std::string url = serverUrl.toStdString();
    int done = 0;
    bool failed = false;
    long rssBefore = 0;
    long fdsBefore = 0;
    QObject::connect(&cycle, &send_cycle::SendCycle::finished, &cycle,
                     [&](const http_request::RequestOutcome& outcome) {
                         if (outcome.kind != http_request::RequestOutcome::Kind::Answered) {
                             failed = true;
                             QCoreApplication::quit();
                             return;
                         }
                         if (++done == kWarmUp) {
                             rssBefore = ResidentKiB();
                             fdsBefore = OpenDescriptors();
                         }
                         if (done == kWarmUp + cycles) {
                             QCoreApplication::quit();
                             return;
                         }
                         QTimer::singleShot(0, &cycle, [&] { cycle.Envoi(url); });
                     });
    QTimer::singleShot(0, &cycle, [&] { cycle.Envoi(url); });
    QCoreApplication::exec();
    QDir::setCurrent(previous);
    if (failed) {
        std::fprintf(stderr, "cycle %d got no answer\n", done + 1);
        return 1;
    }
    QCoreApplication::processEvents();
    const long rssAfter = ResidentKiB();
    const long fdsAfter = OpenDescriptors();
    std::printf(
        "soak: %d cycles, resident memory %ld KiB -> %ld KiB (growth %ld KiB, goal < 1024), "
        "open descriptors %ld -> %ld (goal: unchanged)\n",
        cycles, rssBefore, rssAfter, rssAfter - rssBefore, fdsBefore, fdsAfter);
    return (rssAfter - rssBefore < 1024 && fdsAfter == fdsBefore) ? 0 : 3;
}

}  // namespace

int main(int argc, char** argv) {
    int soakCycles = 10000;
    for (int i = 1; i < argc; ++i)
        if (std::strncmp(argv[i], "--soak-cycles=", 14) == 0) soakCycles = std::atoi(argv[i] + 14);
    QCoreApplication app(argc, argv);
    ServerProcess server;
    if (!server.listening()) {
        std::fputs("cannot listen on 127.0.0.1\n", stderr);
        return 1;
    }
    serverUrl = server.url(QString::fromLatin1(kTarget));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return soakCycles > 0 ? Soak(soakCycles) : 0;
}
