// The status page served by morvent-web's server against a bare QHttpServer answer of the
// same size, both on 127.0.0.1, read by the same keep-alive client in interleaved rounds.
// Prints each path's time per request, the floor and their ratio (goal: at most 1.2), and
// what a page costs when the data changed before every request (no page served twice).
//   web_page_bench [requests per round] [rounds]
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHttpServer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <cmath>
#include <cstdio>
#include <memory>

#include "connection_guard.h"
#include "page_html.h"
#include "status_server.h"

namespace {

// A day at one reading a minute, two services trying each one: what a real page draws.
class DaySource : public web_feed::Source {
  public:
    DaySource() {
        for (int i = 0; i < 1440; ++i) {
            const std::int64_t t = kNow - 86400 + i * 60;
            history_.points.push_back({t, 12 + 6 * std::sin(i / 229.0),
                                       1013 + 4 * std::sin(i / 458.0), 9 + 5 * std::sin(i / 30.0)});
            for (const char* service : {"WU", "PWSweather"}) {
                observation_store::Attempt attempt;
                attempt.service = service;
                attempt.stationSeconds = t;
                attempt.atUtcSeconds = t + 3;
                attempt.result = i % 97 == 0 ? observation_store::Result::Failing
                                             : observation_store::Result::Accepted;
                attempt.outcome = "HTTP 200";
                attempt.answer = "success";
                history_.tries.push_back(attempt);
            }
        }
    }
    web_feed::Status CurrentStatus() override {
        web_feed::Status status;
        status.nowUtc = kNow;
        status.stationUtc = kNow - 40;
        status.values = {{"temperature", "Temperature", "°C", 1, 13.6},
                         {"humidity", "Humidity", "%", 0, 84},
                         {"dew_point", "Dew point", "°C", 1, 8.6},
                         {"pressure", "Pressure", "hPa", 1, 1013.5},
                         {"wind_speed", "Wind speed", "km/h", 1, 15.3},
                         {"wind_direction", "Wind direction", "°", 0, 227},
                         {"rain_hour", "Rain, last hour", "mm", 1, 0.3},
                         {"rain_today", "Rain today", "mm", 1, 1.5}};
        for (const char* name : {"WU", "PWSweather"}) {
            web_feed::ServiceStatus service;
            service.name = QLatin1String(name);
            service.state = QStringLiteral("accepted");
            service.line = service.name + QStringLiteral(": Last upload accepted at 10:42");
            status.services.push_back(service);
        }
        status.storeBytes = 1 << 20;
        return status;
    }
    web_feed::History Range(const web_feed::HistoryQuery&) override { return history_; }
    // With changing, every request finds new data and renders the page again.
    std::uint64_t Version() override { return changing ? ++version : version; }
    std::uint64_t version = 1;
    bool changing = false;

  private:
    static constexpr std::int64_t kNow = 1800000000;
    web_feed::History history_;
};

// Sequential GETs of url on one keep-alive connection; seconds taken.
double Run(QNetworkAccessManager& client, const QUrl& url, int count, qint64* bytes) {
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < count; ++i) {
        std::unique_ptr<QNetworkReply> reply(client.get(QNetworkRequest(url)));
        while (!reply->isFinished()) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        if (reply->error() != QNetworkReply::NoError) {
            std::fprintf(stderr, "%s: %s\n", qPrintable(url.toString()),
                         qPrintable(reply->errorString()));
            std::exit(1);
        }
        *bytes = reply->readAll().size();
    }
    return static_cast<double>(clock.nsecsElapsed()) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const int perRound = argc > 1 ? std::atoi(argv[1]) : 200;
    const int rounds = argc > 2 ? std::atoi(argv[2]) : 10;

    DaySource source;
    auto* listener = new connection_guard::GuardedListener({}, std::nullopt);
    if (!listener->listen(QHostAddress::LocalHost, 0)) return 1;
    status_server::StatusServer page(source, QString(), QString(), listener);
    listener->setParent(&page);
    page.bind(listener);
    const QUrl pageUrl(QStringLiteral("http://127.0.0.1:%1/").arg(listener->serverPort()));

    // The floor: the toolkit's own server answering a body of the page's size with the same
    // headers (Qt's client reads headers a byte at a time: their length counts).
    const QByteArray sameSize(
        page.Answer(QHttpServerRequest::Method::Get, QStringLiteral("/"), {}, {}).body.size(), 'x');
    QHttpServer bare;
    bare.route(QStringLiteral("/"), [&sameSize] {
        QHttpServerResponse response("text/html; charset=utf-8", sameSize);
        for (const auto& [name, value] : status_server::kCommonHeaders)
            response.addHeader(name, value);
        return response;
    });
    const quint16 barePort = bare.listen(QHostAddress::LocalHost, 0);
    const QUrl bareUrl(QStringLiteral("http://127.0.0.1:%1/").arg(barePort));

    // What one fresh render costs (the page is rendered again after each change of the data).
    QElapsedTimer renderClock;
    renderClock.start();
    for (int i = 0; i < 200; ++i) {
        ++source.version;
        page.Answer(QHttpServerRequest::Method::Get, QStringLiteral("/"), {}, {});
    }
    const double renderMicros = static_cast<double>(renderClock.nsecsElapsed()) / 200 / 1e3;
    QNetworkAccessManager client;
    qint64 pageBytes = 0, bareBytes = 0;
    Run(client, pageUrl, 20, &pageBytes);  // warm both connections
    Run(client, bareUrl, 20, &bareBytes);
    double pageSeconds = 0, bareSeconds = 0;
    for (int round = 0; round < rounds; ++round) {
        pageSeconds += Run(client, pageUrl, perRound, &pageBytes);
        bareSeconds += Run(client, bareUrl, perRound, &bareBytes);
    }
    // The same, with the data changing before every request: no page is served twice.
    source.changing = true;
    double freshSeconds = 0;
    for (int round = 0; round < rounds; ++round)
        freshSeconds += Run(client, pageUrl, perRound / 4, &pageBytes);
    source.changing = false;
    const double freshMicros = freshSeconds / (static_cast<double>(perRound / 4) * rounds) * 1e6;
    const double requests = static_cast<double>(perRound) * rounds;
    const double pageMicros = pageSeconds / requests * 1e6;
    const double bareMicros = bareSeconds / requests * 1e6;
    std::printf("requests: %.0f each, %lld-byte page, %lld-byte bare answer\n", requests,
                static_cast<long long>(pageBytes), static_cast<long long>(bareBytes));
    std::printf("path  (status page, as served):             %8.1f us/request\n", pageMicros);
    std::printf("floor (bare QHttpServer, same size):       %8.1f us/request\n", bareMicros);
    std::printf("ratio: %.3f (goal <= 1.2)\n", pageMicros / bareMicros);
    std::printf(
        "a fresh render of the page: %.1f us; the page served with the data changed "
        "before every request: %.1f us/request (ratio %.2f)\n",
        renderMicros, freshMicros, freshMicros / bareMicros);
    return pageMicros / bareMicros <= 1.2 ? 0 : 1;
}
