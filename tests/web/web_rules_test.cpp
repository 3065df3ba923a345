// The status page's decisions as tables: the [Web] settings, who may read, which request
// gets which answer, and what the renderers write for given data.
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include "history_svg.h"
#include "metrics_text.h"
#include "page_html.h"
#include "render_text.h"
#include "status_json.h"
#include "status_server.h"
#include "web_options.h"

namespace {

using Method = QHttpServerRequest::Method;
using StatusCode = QHttpServerResponder::StatusCode;

struct ListenCase {
    const char* text;
    const char* host;  // nullptr: refused
    int port;
};

TEST(WebListen, ReadsAddressesAndRefusesTheRest) {
    const ListenCase cases[] = {
        {"127.0.0.1:8080", "127.0.0.1", 8080},
        {":9000", "127.0.0.1", 9000},
        {"[::1]:8080", "::1", 8080},
        {"0.0.0.0:80", "0.0.0.0", 80},
        {"192.168.1.20:65535", "192.168.1.20", 65535},
        {"localhost:8080", nullptr, 0},
        {"127.0.0.1", nullptr, 0},
        {"127.0.0.1:0", nullptr, 0},
        {"127.0.0.1:65536", nullptr, 0},
        {"127.0.0.1:80x", nullptr, 0},
        {"127.0.0.1:-1", nullptr, 0},
        {"", nullptr, 0},
    };
    for (const ListenCase& c : cases) {
        std::string why;
        const auto address = web_options::ParseListen(c.text, &why);
        if (c.host == nullptr) {
            EXPECT_FALSE(address) << c.text;
            EXPECT_FALSE(why.empty()) << c.text;
            continue;
        }
        ASSERT_TRUE(address) << c.text << ": " << why;
        EXPECT_EQ(address->host.toStdString(), c.host) << c.text;
        EXPECT_EQ(address->port, c.port) << c.text;
    }
}

struct StartCase {
    const char* host;
    const char* user;
    const char* password;
    const char* certificate;
    const char* key;
    const char* problemHas;  // "" when it may start
};

TEST(WebStart, BeyondLoopbackNeedsCredentialsAndTlsNeedsBothFiles) {
    const StartCase cases[] = {
        {"127.0.0.1", "", "", "", "", ""},
        {"127.0.0.5", "", "", "", "", ""},
        {"::1", "", "", "", "", ""},
        {"0.0.0.0", "", "", "", "", "User and Password"},
        {"192.168.1.20", "owner", "", "", "", "User and Password"},
        {"192.168.1.20", "", "secret", "", "", "User and Password"},
        {"::", "owner", "secret", "", "", ""},
        {"192.168.1.20", "owner", "secret", "/c.pem", "/k.pem", ""},
        {"127.0.0.1", "", "", "/c.pem", "", "Certificate and Key"},
        {"127.0.0.1", "", "", "", "/k.pem", "Certificate and Key"},
    };
    for (const StartCase& c : cases) {
        web_options::Options options{
            QString::fromLatin1(c.host),        8080,
            QString::fromLatin1(c.user),        QString::fromLatin1(c.password),
            QString::fromLatin1(c.certificate), QString::fromLatin1(c.key)};
        const std::string problem = web_options::StartProblem(options);
        if (*c.problemHas == '\0')
            EXPECT_EQ(problem, "") << c.host;
        else
            EXPECT_NE(problem.find(c.problemHas), std::string::npos) << c.host << ": " << problem;
    }
}

TEST(WebLogin, BasicCredentialsMustMatchExactly) {
    const QByteArray good = "Basic " + QByteArray("owner:pa:ss").toBase64();
    EXPECT_TRUE(status_server::Authorized(good, QStringLiteral("owner"), QStringLiteral("pa:ss")));
    EXPECT_TRUE(
        status_server::Authorized(good + "  ", QStringLiteral("owner"), QStringLiteral("pa:ss")));
    for (const QByteArray& bad :
         {QByteArray(), QByteArray("Basic "), "Basic " + QByteArray("owner:pa:s").toBase64(),
          "Basic " + QByteArray("owner:pa:ssX").toBase64(),
          "Bearer " + QByteArray("owner:pa:ss").toBase64(),
          "basic " + QByteArray("Owner:pa:ss").toBase64()})
        EXPECT_FALSE(
            status_server::Authorized(bad, QStringLiteral("owner"), QStringLiteral("pa:ss")))
            << bad.toStdString();
}

// Data of a station with two services, one refused.
class FixedSource : public web_feed::Source {
  public:
    web_feed::Status CurrentStatus() override {
        web_feed::Status status;
        status.nowUtc = 1800000000;
        status.stationUtc = 1800000000 - 150;
        status.values = {{"temperature", "Temperature", "°C", 1, 21.46},
                         {"humidity", "Humidity", "%", 0, 54},
                         {"pressure", "Pressure", "hPa", 1, 1015.24},
                         {"wind_speed", "Wind speed", "km/h", 1, 36},
                         {"rain_today", "Rain today", "mm", 1, std::nullopt}};
        web_feed::ServiceStatus wu;
        wu.name = QStringLiteral("WU");
        wu.state = QStringLiteral("accepted");
        wu.line = QStringLiteral("WU: Last upload accepted at 10:42");
        wu.tries = {12, 0, 3, 0};
        wu.lastAcceptedUtc = 1800000000 - 100;
        wu.since = QStringLiteral("10:42");
        wu.sinceUtc = 1800000000 - 100;
        wu.catchUpLeft = 4;
        web_feed::ServiceStatus wow;
        wow.name = QStringLiteral("WOW \"x\"");
        wow.state = QStringLiteral("refused");
        wow.line = QStringLiteral("WOW: Refused at 10:30: <b>HTTP 403</b> (check the WOW site ID)");
        wow.tries = {0, 2, 0, 1};
        wow.pausedUntil = QStringLiteral("11:30");
        status.services = {wu, wow};
        status.notSetUp = {QStringLiteral("Windy"), QStringLiteral("MQTT")};
        status.storeBytes = 57688;
        return status;
    }
    web_feed::History Range(const web_feed::HistoryQuery& query) override {
        lastQuery = query;
        web_feed::History history;
        for (int i = 0; i < 10; ++i)
            history.points.push_back(
                {1800000000 - 3600 + i * 360, 20.0 + i * 0.2, i == 5 ? NAN : 1010.0 + i, 10.0});
        observation_store::Attempt attempt;
        attempt.service = "WU";
        attempt.atUtcSeconds = 1800000000 - 600;
        attempt.stationSeconds = 1800000000 - 660;
        attempt.result = observation_store::Result::Accepted;
        attempt.outcome = "HTTP 200";
        attempt.answer = "success";
        history.tries.push_back(attempt);
        return history;
    }
    std::uint64_t Version() override { return version; }
    std::uint64_t version = 1;
    web_feed::HistoryQuery lastQuery;
};

TEST(WebHost, OnLoopbackOnlyNamesOfThisMachine) {
    const std::pair<const char*, bool> cases[] = {
        {"127.0.0.1:8080", true},
        {"127.0.0.1", true},
        {"localhost:8080", true},
        {"LocalHost", true},
        {"[::1]:8080", true},
        {"[::1]", true},
        {"127.1.2.3:80", true},
        {" localhost ", true},
        {"", false},
        {"evil.example", false},
        {"evil.example:8080", false},
        {"192.168.1.20:8080", false},
        {"localhost.evil.example", false},
        {"[::1]x", false},
        {"[::1", false},
        {"127.0.0.1.nip.io:8080", false},
    };
    for (const auto& [host, loopback] : cases)
        EXPECT_EQ(status_server::LoopbackHost(host), loopback) << host;
}

struct RouteCase {
    Method method;
    const char* path;
    const char* authorization;
    StatusCode status;
    const char* contentTypeHas;
};

TEST(WebRoutes, FixedRoutesReadOnlyAndLoginWhenSet) {
    FixedSource source;
    connection_guard::GuardedListener listener({}, std::nullopt);
    status_server::StatusServer open(source, QString(), QString(), &listener);
    status_server::StatusServer guarded(source, QStringLiteral("owner"), QStringLiteral("s3cret"),
                                        &listener);
    const QByteArray login = "Basic " + QByteArray("owner:s3cret").toBase64();
    const RouteCase cases[] = {
        {Method::Get, "/", "", StatusCode::Ok, "text/html"},
        {Method::Head, "/", "", StatusCode::Ok, "text/html"},
        {Method::Get, "/api/status", "", StatusCode::Ok, "application/json"},
        {Method::Get, "/api/history", "", StatusCode::Ok, "application/json"},
        {Method::Get, "/metrics", "", StatusCode::Ok, "version=0.0.4"},
        {Method::Post, "/", "", StatusCode::MethodNotAllowed, "text/plain"},
        {Method::Put, "/metrics", "", StatusCode::MethodNotAllowed, "text/plain"},
        {Method::Delete, "/api/status", "", StatusCode::MethodNotAllowed, "text/plain"},
        {Method::Options, "/api/history", "", StatusCode::MethodNotAllowed, "text/plain"},
        {Method::Get, "/index.html", "", StatusCode::NotFound, "text/plain"},
        {Method::Get, "/../etc/passwd", "", StatusCode::NotFound, "text/plain"},
        {Method::Get, "/%2e%2e/etc/passwd", "", StatusCode::NotFound, "text/plain"},
        {Method::Get, "/api/status/", "", StatusCode::NotFound, "text/plain"},
        {Method::Get, "/metrics/../api/status", "", StatusCode::NotFound, "text/plain"},
        {Method::Get, "/api%2fstatus", "", StatusCode::NotFound, "text/plain"},
    };
    for (const RouteCase& c : cases) {
        const status_server::Reply reply =
            open.Answer(c.method, QString::fromLatin1(c.path), {}, c.authorization);
        EXPECT_EQ(reply.status, c.status) << c.path;
        EXPECT_TRUE(reply.contentType.contains(c.contentTypeHas)) << c.path;
        // Behind a login, an unknown path stays unknown and a known one asks for the login.
        const status_server::Reply asked =
            guarded.Answer(c.method, QString::fromLatin1(c.path), {}, {});
        if (c.status == StatusCode::Ok) {
            EXPECT_EQ(asked.status, StatusCode::Unauthorized) << c.path;
            EXPECT_EQ(guarded.Answer(c.method, QString::fromLatin1(c.path), {}, login).status,
                      StatusCode::Ok)
                << c.path;
        } else {
            EXPECT_EQ(asked.status, c.status) << c.path;
        }
    }
    const status_server::Reply refused = open.Answer(Method::Post, QStringLiteral("/"), {}, {});
    ASSERT_FALSE(refused.headers.isEmpty());
    EXPECT_EQ(refused.headers.front().second, "GET, HEAD");
}

// A store that takes its time, as a week of tries on a small board does.
class SlowSource : public FixedSource {
  public:
    web_feed::History Range(const web_feed::HistoryQuery& query) override {
        ++queries;
        QElapsedTimer busy;
        busy.start();
        while (busy.elapsed() < 20) {
        }
        return FixedSource::Range(query);
    }
    int queries = 0;
};

TEST(WebRoutes, StoreQueriesTakeAtMostAFifthOfTheThread) {
    SlowSource source;
    connection_guard::GuardedListener listener({}, std::nullopt);
    status_server::StatusServer server(source, QString(), QString(), &listener);
    QElapsedTimer clock;
    clock.start();
    int answered = 0, busy = 0;
    while (clock.elapsed() < 500) {
        const status_server::Reply reply =
            server.Answer(Method::Get, QStringLiteral("/api/history"), {}, {});
        if (reply.status == StatusCode::Ok) ++answered;
        if (reply.status == StatusCode::ServiceUnavailable) {
            ++busy;
            EXPECT_EQ(reply.headers.front().second, "1");  // Retry-After
        }
    }
    // 20 ms each, then 80 ms of rest: about five in half a second, never all of them.
    EXPECT_GE(answered, 3);
    EXPECT_LE(answered, 7);
    EXPECT_EQ(source.queries, answered);
    EXPECT_GT(busy, 0);
    // The page keeps drawing the history it has rather than asking the store again.
    const int before = source.queries;
    for (int i = 0; i < 20; ++i) {
        ++source.version;
        EXPECT_EQ(server.Answer(Method::Get, QStringLiteral("/"), {}, {}).status, StatusCode::Ok);
    }
    EXPECT_LE(source.queries - before, 2);
}

TEST(WebHistoryQuery, TimesInIsoOrSecondsBoundedPeriods) {
    struct Case {
        const char* query;
        bool ok;
        std::int64_t from, to;
    };
    const std::int64_t now = 1800000000;
    const Case cases[] = {
        {"", true, now - 86400, now},
        {"from=2027-01-01T00:00:00Z&to=2027-01-02T00:00:00Z", true, 1798761600, 1798848000},
        {"from=2027-01-01T01:00:00%2B01:00&to=2027-01-01T12:00:00Z", true, 1798761600,
         1798761600 + 43200},
        {"from=2027-01-01T00:00:00&to=1798848000", true, 1798761600, 1798848000},
        {"from=yesterday", false, 0, 0},
        {"from=2027-01-02T00:00:00Z&to=2027-01-01T00:00:00Z", false, 0, 0},
        {"from=2026-01-01T00:00:00Z&to=2027-01-01T00:00:00Z", false, 0, 0},
    };
    for (const Case& c : cases) {
        QString why;
        const auto parsed =
            status_json::ParseHistoryQuery(QUrlQuery(QString::fromLatin1(c.query)), now, &why);
        EXPECT_EQ(parsed.has_value(), c.ok) << c.query << ": " << why.toStdString();
        if (!parsed || !c.ok) continue;
        EXPECT_EQ(parsed->fromUtc, c.from) << c.query;
        EXPECT_EQ(parsed->toUtc, c.to) << c.query;
        EXPECT_EQ(parsed->limit, status_json::kMaxRows);
    }
}

TEST(WebJson, StatusCarriesUnitsIsoTimesAndTheServicesWords) {
    FixedSource source;
    const QJsonObject root =
        QJsonDocument::fromJson(status_json::Status(source.CurrentStatus())).object();
    const QJsonObject station = root[QStringLiteral("station")].toObject();
    EXPECT_EQ(station[QStringLiteral("time")].toString().toStdString(), "2027-01-15T07:57:30Z");
    EXPECT_EQ(station[QStringLiteral("age_seconds")].toInt(), 150);
    const QJsonObject temperature =
        station[QStringLiteral("values")].toObject()[QStringLiteral("temperature")].toObject();
    EXPECT_DOUBLE_EQ(temperature[QStringLiteral("value")].toDouble(), 21.5);
    EXPECT_EQ(temperature[QStringLiteral("unit")].toString(), QStringLiteral("°C"));
    EXPECT_TRUE(station[QStringLiteral("values")]
                    .toObject()[QStringLiteral("rain_today")]
                    .toObject()[QStringLiteral("value")]
                    .isNull());
    const QJsonArray services = root[QStringLiteral("services")].toArray();
    ASSERT_EQ(services.size(), 2);
    EXPECT_EQ(services[0].toObject()[QStringLiteral("words")].toString(),
              QStringLiteral("WU: Last upload accepted at 10:42"));
    EXPECT_EQ(services[0].toObject()[QStringLiteral("catch_up_left")].toInt(), 4);
    EXPECT_TRUE(services[0].toObject()[QStringLiteral("paused_until_local")].isNull());
    EXPECT_EQ(services[1].toObject()[QStringLiteral("paused_until_local")].toString(),
              QStringLiteral("11:30"));
    EXPECT_EQ(services[0].toObject()[QStringLiteral("since")].toString().toStdString(),
              "2027-01-15T07:58:20Z");
    EXPECT_EQ(services[0].toObject()[QStringLiteral("since_local")].toString().toStdString(),
              "10:42");
    EXPECT_EQ(services[0].toObject()[QStringLiteral("last_accepted")].toString().toStdString(),
              "2027-01-15T07:58:20Z");
    EXPECT_TRUE(services[1].toObject()[QStringLiteral("since")].isNull());
    EXPECT_EQ(root[QStringLiteral("not_set_up")].toArray(),
              QJsonArray({QStringLiteral("Windy"), QStringLiteral("MQTT")}));
    EXPECT_EQ(services[0]
                  .toObject()[QStringLiteral("tries_since_start")]
                  .toObject()[QStringLiteral("failing")]
                  .toInt(),
              3);
}

TEST(WebMetrics, NamedInBaseUnitsWithOneLabelSetPerService) {
    FixedSource source;
    const QByteArray text = metrics_text::Render(source.CurrentStatus());
    for (const char* line : {
             "morvent_upload_tries_total{service=\"WU\",outcome=\"accepted\"} 12\n",
             "morvent_upload_tries_total{service=\"WOW \\\"x\\\"\",outcome=\"refused\"} 2\n",
             "morvent_upload_last_accepted_timestamp_seconds{service=\"WU\"} 1799999900\n",
             "morvent_upload_catch_up_backlog{service=\"WU\"} 4\n",
             "morvent_station_age_seconds 150\n",
             "morvent_station_temperature_celsius 21.46\n",
             "morvent_station_relative_humidity_ratio 0.54\n",
             "morvent_station_pressure_pascals 101524\n",
             "morvent_station_wind_speed_meters_per_second 10\n",
             "morvent_store_size_bytes 57688\n",
             "# TYPE morvent_upload_tries_total counter\n",
         })
        EXPECT_TRUE(text.contains(line)) << line << "\n" << text.toStdString();
    // A value the station did not give is left out, not written as zero.
    EXPECT_FALSE(text.contains("rain_today"));
    EXPECT_EQ(metrics_text::LabelValue(QStringLiteral("a\\b\"c\nd")), "a\\\\b\\\"c\\nd");
}

TEST(WebPage, ShowsValuesServicesAndHistoryWithoutScriptOrOutsideLinks) {
    FixedSource source;
    const web_feed::Status status = source.CurrentStatus();
    const QString page = QString::fromUtf8(
        page_html::Render(status, source.Range({}), page_html::ChoosePeriod(QStringLiteral("6h"))));
    for (const char* part :
         {"21.5<small>°C</small>", "1015.2<small>hPa</small>", "2 min ago",
          "<strong>WU</strong>: Last upload accepted at 10:42", "catching up: 4 observations left",
          "20.0 to 21.8 °C", "&lt;b&gt;HTTP 403&lt;/b&gt;", "Not set up: Windy, MQTT",
          "http-equiv=\"refresh\"", "prefers-color-scheme", "<svg", "aria-current=\"page\">6 hours",
          "<path class=\"line t\""})
        EXPECT_TRUE(page.contains(QString::fromUtf8(part))) << part;
    EXPECT_FALSE(page.contains(QStringLiteral("<script")));
    EXPECT_FALSE(page.contains(QStringLiteral("<b>HTTP")));
    EXPECT_FALSE(page.contains(QStringLiteral("http://")));
    EXPECT_FALSE(page.contains(QStringLiteral("https://")));
    EXPECT_EQ(&page_html::ChoosePeriod(QStringLiteral("../x")), &page_html::kPeriods[1]);
}

TEST(WebCharts, ALineBrokenWhereNoValueAndWordsForAnEmptyPeriod) {
    FixedSource source;
    const web_feed::History history = source.Range({});
    const history_svg::Period period{1800000000 - 3600, 1800000000};
    const history_svg::Chart pressure =
        history_svg::LineChart(history.points, history_svg::Quantity::Pressure, period);
    // The missing value at the sixth point starts a second piece of the line.
    EXPECT_EQ(pressure.svg.count(QLatin1Char('M')), 2) << pressure.svg.toStdString();
    EXPECT_EQ(pressure.low, 1010.0);
    EXPECT_EQ(pressure.high, 1019.0);
    // The first point at the left edge, the lowest at the bottom (less the padding).
    EXPECT_TRUE(pressure.svg.contains(QStringLiteral("d=\"M0.0,114.0L60.0,")));
    const history_svg::Chart empty =
        history_svg::LineChart({}, history_svg::Quantity::Wind, period);
    EXPECT_FALSE(empty.low);
    EXPECT_FALSE(empty.svg.contains(QStringLiteral("<path")));
    EXPECT_EQ(history_svg::TriesStrip(history.tries, QStringLiteral("WU"), period)
                  .count(QStringLiteral("class=\"try ok\"")),
              1);
    EXPECT_EQ(history_svg::TriesStrip(history.tries, QStringLiteral("WOW"), period)
                  .count(QStringLiteral("class=\"try")),
              0);
}

TEST(WebWords, AgesAsAPersonReadsThem) {
    const std::pair<std::int64_t, const char*> cases[] = {
        {0, "just now"},         {42, "42 s ago"},          {180, "3 min ago"},
        {7500, "2 h 5 min ago"}, {3 * 86400, "3 days ago"}, {-3600, "in the future"}};
    for (const auto& [seconds, words] : cases)
        EXPECT_EQ(render_text::AgeWords(seconds).toStdString(), words);
}

}  // namespace
