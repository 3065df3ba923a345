// The real `morvent --headless` serving its status page on 127.0.0.1 at a port the test
// picks, read by real clients: Qt's HTTP client, raw sockets for what a browser would
// never send, and promtool for the metrics.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QSslConfiguration>
#include <QSslSocket>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <map>
#include <memory>

#include "demo_station.h"
#include "morvent_process.h"
#include "observation_store.h"
#include "settings_keys.h"
#include "store_file.h"
#include "test_http_server.h"

namespace {

using app_test::MorventRun;
using app_test::WaitUntil;
using test_support::Answer;
using test_support::TestHttpServer;
namespace keys = settings_keys;

const std::string kPassword = "Hunter2-Garden";
const std::string kPagePassword = "Page-Secret7";

quint16 FreePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

struct Got {
    int status = 0;
    QByteArray body;
    QByteArray contentType;
    QString error;
};

// One request with Qt's client, waited for at most 10 s.
Got Fetch(const QString& url, const QByteArray& verb = "GET", const QByteArray& authorization = {},
          const QList<QSslCertificate>& trusted = {}) {
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(10000);
    if (!authorization.isEmpty()) request.setRawHeader("Authorization", authorization);
    if (!trusted.isEmpty()) {
        QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
        tls.setCaCertificates(trusted);
        request.setSslConfiguration(tls);
    }
    std::unique_ptr<QNetworkReply> reply(manager.sendCustomRequest(request, verb));
    WaitUntil([&] { return reply->isFinished(); }, 15000);
    Got got;
    got.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    got.body = reply->readAll();
    got.contentType = reply->header(QNetworkRequest::ContentTypeHeader).toByteArray();
    if (reply->error() != QNetworkReply::NoError) got.error = reply->errorString();
    return got;
}

// Fetch, asked again while the page says it is busy (503: its store queries are paced).
Got FetchPaced(const QString& url, const QByteArray& authorization = {}) {
    // Asked again until it is not 503, and that answer kept: one more request right after
    // would meet the pause the answer just started.
    Got got;
    QDeadlineTimer deadline(10000);
    do {
        got = Fetch(url, "GET", authorization);
        if (got.status != 503) break;
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 100);
    } while (!deadline.hasExpired());
    return got;
}

// One request written as given on a raw connection; the status line's code, or 0.
struct Raw {
    int status = 0;
    QByteArray answer;
};
Raw SendRaw(quint16 port, const QByteArray& request) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    if (!WaitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }, 5000))
        return {};
    socket.write(request);
    Raw raw;
    WaitUntil(
        [&] {
            raw.answer += socket.readAll();
            return raw.answer.contains("\r\n\r\n") ||
                   socket.state() != QAbstractSocket::ConnectedState;
        },
        10000);
    if (raw.answer.startsWith("HTTP/1.1 ")) raw.status = raw.answer.mid(9, 3).toInt();
    return raw;
}

class WebRunTest : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(wu_.listen());
        wu_.setAnswer(Answer{});
        port_ = FreePort();
        ASSERT_NE(port_, 0);
    }
    std::map<const keys::Key*, std::string> Station() const {
        return {
            {&keys::ID, "IGARDEN12"},
            {&keys::PASSWORD, kPassword},
            {&keys::TInterval, "10"},
            {&keys::Pathcurrdat, WEB_FIXTURES_DIR},
            {&keys::AutoSending, "1"},
            {&keys::UploadHost, "127.0.0.1:" + std::to_string(wu_.port())},
            {&keys::UploadScheme, "http"},
        };
    }
    std::string Listen() const { return "127.0.0.1:" + std::to_string(port_); }
    QString Url(const char* path) const {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(port_).arg(QLatin1String(path));
    }
    QByteArray Output() const { return run_.output() + run_.errors(); }
    // Starts --headless and waits for the page to listen.
    void StartServing(std::map<const keys::Key*, std::string> extra = {}) {
        std::map<const keys::Key*, std::string> values = Station();
        values[&keys::WebListen] = Listen();
        for (auto& [key, value] : extra) values[key] = value;
        run_.WriteSettings(values);
        ASSERT_TRUE(run_.Start(
            {QStringLiteral("--headless"), QStringLiteral("--config"), run_.settingsFile()}));
        ASSERT_TRUE(WaitUntil([&] { return Output().contains("status page on "); }))
            << Output().constData();
    }
    QByteArray Maps() const {
        QFile maps(QStringLiteral("/proc/%1/maps").arg(run_.processId()));
        return maps.open(QIODevice::ReadOnly) ? maps.readAll() : QByteArray();
    }

    TestHttpServer wu_;
    quint16 port_ = 0;
    MorventRun run_;
};

TEST_F(WebRunTest, EveryRouteShowsTheRunningRelay) {
    StartServing();
    // The first due tick comes 4 s after the start: the page then shows its acceptance.
    ASSERT_TRUE(WaitUntil(
        [&] { return Fetch(Url("/api/status")).body.contains("\"state\":\"accepted\""); }, 30000));

    const Got page = Fetch(Url("/"));
    EXPECT_EQ(page.status, 200);
    EXPECT_TRUE(page.contentType.startsWith("text/html"));
    const QString html = QString::fromUtf8(page.body);
    for (const char* part :
         {"21.5<small>°C</small>", "54<small>%</small>", "1015.2<small>hPa</small>",
          "<strong>WU</strong>: Last upload accepted at", "<svg", "Station time 2013-02-27"})
        EXPECT_TRUE(html.contains(QString::fromUtf8(part))) << part;

    const QJsonObject status = QJsonDocument::fromJson(Fetch(Url("/api/status")).body).object();
    const QJsonObject station = status[QStringLiteral("station")].toObject();
    EXPECT_EQ(station[QStringLiteral("time")].toString().toStdString(), "2013-02-27T08:12:37Z");
    EXPECT_DOUBLE_EQ(station[QStringLiteral("values")]
                         .toObject()[QStringLiteral("temperature")]
                         .toObject()[QStringLiteral("value")]
                         .toDouble(),
                     21.5);
    const QJsonArray services = status[QStringLiteral("services")].toArray();
    ASSERT_EQ(services.size(), 1);
    // The seven others are named as not set up, in the services' order.
    const QJsonArray others = status[QStringLiteral("not_set_up")].toArray();
    ASSERT_EQ(others.size(), 7);
    EXPECT_EQ(others[0].toString().toStdString(), "PWSweather");
    EXPECT_EQ(others[6].toString().toStdString(), "MQTT");
    EXPECT_EQ(services[0].toObject()[QStringLiteral("state")].toString().toStdString(), "accepted");
    // ISO 8601 times: the state's start and the acceptance, seen by this run.
    for (const char* time : {"since", "last_accepted"})
        EXPECT_TRUE(QDateTime::fromString(services[0].toObject()[QLatin1String(time)].toString(),
                                          Qt::ISODate)
                        .isValid())
            << time;
    EXPECT_EQ(services[0]
                  .toObject()[QStringLiteral("tries_since_start")]
                  .toObject()[QStringLiteral("accepted")]
                  .toInt(),
              1);

    const Got history = FetchPaced(Url("/api/history?service=WU"));
    EXPECT_EQ(history.status, 200);
    const QJsonObject rows = QJsonDocument::fromJson(history.body).object();
    EXPECT_EQ(rows[QStringLiteral("max_rows")].toInt(), 1000);
    const QJsonArray tries = rows[QStringLiteral("tries")].toArray();
    ASSERT_GE(tries.size(), 1);
    EXPECT_EQ(tries[0].toObject()[QStringLiteral("result")].toString().toStdString(), "accepted");
    EXPECT_EQ(Fetch(Url("/api/history?from=yesterday")).status, 400);

    const Got metrics = Fetch(Url("/metrics"));
    EXPECT_EQ(metrics.status, 200);
    EXPECT_TRUE(metrics.body.contains(
        "morvent_upload_tries_total{service=\"WU\",outcome=\"accepted\"} 1\n"));
    QProcess promtool;
    promtool.start(QStringLiteral("promtool"),
                   {QStringLiteral("check"), QStringLiteral("metrics")});
    ASSERT_TRUE(promtool.waitForStarted(10000)) << "promtool (Debian's prometheus) is needed";
    promtool.write(metrics.body);
    promtool.closeWriteChannel();
    ASSERT_TRUE(promtool.waitForFinished(30000));
    EXPECT_EQ(promtool.exitCode(), 0) << promtool.readAllStandardOutput().constData()
                                      << promtool.readAllStandardError().constData();
    EXPECT_TRUE(promtool.readAllStandardOutput().trimmed().isEmpty());

    const Got head = Fetch(Url("/"), "HEAD");
    EXPECT_EQ(head.status, 200);
    EXPECT_TRUE(head.body.isEmpty());
    for (const QByteArray verb : {"POST", "PUT", "DELETE", "PATCH"}) {
        const Got refused = Fetch(Url("/"), verb);
        EXPECT_EQ(refused.status, 405) << verb.constData();
    }
    EXPECT_EQ(Fetch(Url("/settings")).status, 404);
    run_.Signal(SIGTERM);
    ASSERT_TRUE(run_.WaitForExit());
    EXPECT_EQ(run_.exitCode(), 0);
}

TEST_F(WebRunTest, PathsThatClimbOutAreRefusedWhateverTheirEncoding) {
    StartServing();
    const char* targets[] = {
        "/../etc/passwd",
        "/%2e%2e/%2e%2e/etc/passwd",
        "/..%2f..%2fetc%2fpasswd",
        "/%2E%2E/",
        "//etc/passwd",
        "/api/../../etc/passwd",
        "/api/%2e%2e/%2e%2e/etc/passwd",
        "/metrics/..",
        "/.%2e/morvent.cfg",
        "/%252e%252e/etc/passwd",
        "/api/status/../../../etc/passwd",
        "/morvent.cfg",
        "/..\\..\\etc\\passwd",
    };
    for (const char* target : targets) {
        const Raw raw =
            SendRaw(port_, QByteArray("GET ") + target +
                               " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        EXPECT_TRUE(raw.status == 404 || raw.status == 400)
            << target << ": " << raw.answer.left(80).constData();
        EXPECT_FALSE(raw.answer.contains("root:")) << target;
        EXPECT_FALSE(raw.answer.contains("PASSWORD")) << target;
    }
}

// A server that writes the request back into its refusal: the page never shows the
// password the store and the state kept with it.
TEST_F(WebRunTest, ASecretEchoedByAServerIsNotShown) {
    Answer echo;
    echo.status = 401;
    echo.body = "unauthorized: ID=IGARDEN12&PASSWORD=Hunter2-Garden and Hunter2%2DGarden?\n";
    wu_.setAnswer(echo);
    StartServing();
    ASSERT_TRUE(WaitUntil(
        [&] { return Fetch(Url("/api/status")).body.contains("\"state\":\"refused\""); }, 30000));
    for (const char* path : {"/", "/api/status", "/api/history", "/metrics"}) {
        const Got got = FetchPaced(Url(path));
        EXPECT_EQ(got.status, 200) << path;
        EXPECT_FALSE(got.body.contains("Hunter2"))
            << path << ": " << got.body.left(2000).constData();
    }
    EXPECT_TRUE(FetchPaced(Url("/api/history")).body.contains("PASSWORD=***"));
}

// The tries of a catch-up count as the live ones do: every request the server took is one
// accepted try in the metrics and the JSON.
TEST_F(WebRunTest, CatchUpTriesAreCounted) {
    // Observations stored while WU was on and never sent, and a station of now.
    QTemporaryDir station;
    const std::int64_t now = QDateTime::currentSecsSinceEpoch();
    {
        observation_store::Store store(store_file::Path(run_.places()));
        ASSERT_TRUE(store.usable()) << store.problem();
        ASSERT_TRUE(store.MarkOn("WU", true, now - 3 * 3600));
        for (std::int64_t t = now - 2 * 3600; t < now - 600; t += 600) {
            observation_store::Observation observation;
            observation.stationSeconds = t;
            observation.readUtcSeconds = t;
            observation.values.dateutc = "2027-01-01 00:00:00";
            observation.values.service = {"200", "5", "70", "50", "0", "0", "29.92", "40"};
            ASSERT_TRUE(store.AddObservation(observation));
        }
    }
    QFile currdat(QDir(station.path()).filePath(QStringLiteral("currdat.lst")));
    ASSERT_TRUE(currdat.open(QIODevice::WriteOnly));
    currdat.write(QByteArray::fromStdString(demo_station::CurrdatText(now - 30)));
    currdat.close();
    StartServing({{&keys::Pathcurrdat, station.path().toStdString()}});
    ASSERT_TRUE(WaitUntil([&] { return Output().contains("catch-up ended"); }, 60000))
        << Output().constData();
    const qsizetype sent = wu_.requests().size();
    ASSERT_GE(sent, 10);
    EXPECT_TRUE(
        Fetch(Url("/metrics"))
            .body.contains("morvent_upload_tries_total{service=\"WU\",outcome=\"accepted\"} " +
                           QByteArray::number(sent) + "\n"))
        << Fetch(Url("/metrics")).body.constData();
    const QJsonObject status = QJsonDocument::fromJson(Fetch(Url("/api/status")).body).object();
    EXPECT_EQ(status[QStringLiteral("services")]
                  .toArray()[0]
                  .toObject()[QStringLiteral("tries_since_start")]
                  .toObject()[QStringLiteral("accepted")]
                  .toInt(),
              sent);
    // Asked again, nothing is counted twice.
    EXPECT_TRUE(Fetch(Url("/metrics"))
                    .body.contains("outcome=\"accepted\"} " + QByteArray::number(sent) + "\n"));
}

// A web site that points its own name at 127.0.0.1 gets nothing through the browser.
TEST_F(WebRunTest, OnLoopbackOtherHostNamesAreRefused) {
    StartServing();
    const QByteArray port = QByteArray::number(port_);
    for (const QByteArray& host :
         {QByteArray("evil.example"), "evil.example:" + port, "192.168.1.20:" + port}) {
        const Raw raw = SendRaw(
            port_, "GET /api/status HTTP/1.1\r\nHost: " + host + "\r\nConnection: close\r\n\r\n");
        EXPECT_EQ(raw.status, 421) << host.constData();
        EXPECT_FALSE(raw.answer.contains("\"station\"")) << host.constData();
    }
    for (const QByteArray& host : {"localhost:" + port, "127.0.0.1:" + port})
        EXPECT_EQ(SendRaw(port_, "GET /api/status HTTP/1.1\r\nhost: " + host +
                                     "\r\nConnection: close\r\n\r\n")
                      .status,
                  200)
            << host.constData();
}

TEST_F(WebRunTest, NoSecretInAnyAnswerAndTheLoginIsAsked) {
    StartServing({{&keys::WebUser, "owner"}, {&keys::WebPassword, kPagePassword}});
    ASSERT_TRUE(WaitUntil([&] { return !wu_.requests().isEmpty(); }, 30000));
    const QByteArray login =
        "Basic " + QByteArray("owner:" + QByteArray::fromStdString(kPagePassword)).toBase64();
    for (const char* path : {"/", "/api/status", "/api/history", "/metrics", "/?period=7d"}) {
        const Got asked = Fetch(Url(path));
        EXPECT_EQ(asked.status, 401) << path;
        const Got got = FetchPaced(Url(path), login);
        EXPECT_EQ(got.status, 200) << path;
        for (const std::string& secret : {kPassword, kPagePassword}) {
            EXPECT_FALSE(got.body.contains(QByteArray::fromStdString(secret))) << path;
            EXPECT_FALSE(got.body.contains(QByteArray::fromStdString(secret).toBase64())) << path;
        }
        EXPECT_FALSE(got.body.contains("Hunter2")) << path;
    }
    EXPECT_EQ(Fetch(Url("/"), "GET", "Basic " + QByteArray("owner:wrong").toBase64()).status, 401);
    // The password is stored protected, as the others are.
    QFile settings(run_.settingsFile());
    ASSERT_TRUE(settings.open(QIODevice::ReadOnly));
    EXPECT_FALSE(settings.readAll().contains(QByteArray::fromStdString(kPagePassword)));
}

TEST_F(WebRunTest, TricklingClientsAreCutOffWhileUploadsKeepTheirPace) {
    // An answer that is not accepted and not retried: one request on every due tick (every
    // 4 s at this interval), so their times show the pace.
    Answer failing;
    failing.status = 404;
    wu_.setAnswer(failing);
    QElapsedTimer clock;
    clock.start();
    QList<qint64> sentAt;
    QObject::connect(&wu_, &TestHttpServer::requestReceived, &wu_,
                     [&] { sentAt.append(clock.elapsed()); });
    StartServing({{&keys::TInterval, "0.1"}});
    ASSERT_TRUE(WaitUntil([&] { return !wu_.requests().isEmpty(); }, 30000));
    // Every connection the cap allows, and four more, each trickling a byte every 200 ms.
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < 20; ++i) {
        clients.push_back(std::make_unique<QTcpSocket>());
        clients.back()->connectToHost(QHostAddress::LocalHost, port_);
    }
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const auto& client : clients)
                if (client->state() == QAbstractSocket::ConnectingState ||
                    client->state() == QAbstractSocket::HostLookupState)
                    return false;
            return true;
        },
        5000));
    const QByteArray request = "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Slow: ";
    const qint64 trickleFrom = clock.elapsed();
    qsizetype written = 0;
    QTimer trickle;
    QObject::connect(&trickle, &QTimer::timeout, [&] {
        for (const auto& client : clients)
            if (client->state() == QAbstractSocket::ConnectedState)
                client->write(written < request.size() ? request.mid(written, 1) : QByteArray("a"));
        ++written;
    });
    trickle.start(200);
    const auto open = [&] {
        int count = 0;
        for (const auto& client : clients)
            if (client->state() == QAbstractSocket::ConnectedState) ++count;
        return count;
    };
    // The ones over the cap are closed at once.
    EXPECT_TRUE(WaitUntil([&] { return open() <= 16; }, 3000)) << open();
    // The rest within the request deadline (5 s) and a margin, never served.
    EXPECT_TRUE(WaitUntil([&] { return open() == 0; }, 12000)) << open();
    const qint64 trickleTo = clock.elapsed();
    EXPECT_GE(trickleTo - trickleFrom, 3000);
    trickle.stop();
    for (const auto& client : clients) EXPECT_FALSE(client->readAll().startsWith("HTTP/1.1 200"));
    // Uploads kept their pace meanwhile: no gap between due sends over the trickling longer
    // than an interval and a margin (4 s and 2 s), from the last send before it to the
    // first after it.
    ASSERT_TRUE(WaitUntil([&] { return !sentAt.isEmpty() && sentAt.back() > trickleTo; }, 8000));
    QList<qint64> times;
    for (const qint64 at : sentAt)
        if (at >= trickleFrom - 6000) times.append(at);
    ASSERT_GE(times.size(), 2);
    for (qsizetype i = 1; i < times.size(); ++i)
        EXPECT_LE(times[i] - times[i - 1], 6000)
            << "sends at " << times[i - 1] << " and " << times[i] << " ms; trickling "
            << trickleFrom << "-" << trickleTo;
    // And the page answers again.
    EXPECT_EQ(Fetch(Url("/api/status")).status, 200);
}

TEST_F(WebRunTest, AnOversizedRequestIsCutOff) {
    StartServing();
    const Raw raw =
        SendRaw(port_, "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Big: " + QByteArray(40 * 1024, 'a') +
                           "\r\n\r\n");
    EXPECT_NE(raw.status, 200) << raw.answer.left(80).constData();
    EXPECT_EQ(Fetch(Url("/api/status")).status, 200);
}

TEST_F(WebRunTest, BeyondLoopbackWithoutPasswordIsRefusedAtStart) {
    std::map<const keys::Key*, std::string> values = Station();
    values[&keys::WebListen] = "0.0.0.0:" + std::to_string(port_);
    run_.WriteSettings(values);
    ASSERT_TRUE(run_.Start(
        {QStringLiteral("--headless"), QStringLiteral("--config"), run_.settingsFile()}));
    ASSERT_TRUE(run_.WaitForExit());
    EXPECT_EQ(run_.exitCode(), 2);
    EXPECT_TRUE(
        Output().contains("[Web] Listen=0.0.0.0 is reachable from other machines: set [Web] "
                          "User and Password"))
        << Output().constData();
    EXPECT_TRUE(wu_.requests().isEmpty());
}

TEST_F(WebRunTest, APortInUseOrAListenThatIsNoAddressStopsTheStart) {
    QTcpServer holder;
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, port_));
    struct Case {
        std::string listen;
        const char* said;
    };
    const Case cases[] = {
        {Listen(), "the status page cannot listen on 127.0.0.1:"},
        {"my-pi:8080", "\"my-pi\" is no IP address"},
        {"127.0.0.1:99999", "the port must be a number from 1 to 65535"},
    };
    for (const Case& c : cases) {
        MorventRun run;
        std::map<const keys::Key*, std::string> values = Station();
        values[&keys::WebListen] = c.listen;
        run.WriteSettings(values);
        ASSERT_TRUE(run.Start(
            {QStringLiteral("--headless"), QStringLiteral("--config"), run.settingsFile()}));
        ASSERT_TRUE(run.WaitForExit());
        EXPECT_EQ(run.exitCode(), 2) << c.listen;
        EXPECT_TRUE((run.output() + run.errors()).contains(c.said))
            << c.listen << ": " << (run.output() + run.errors()).constData();
    }
    EXPECT_TRUE(wu_.requests().isEmpty());
}

TEST_F(WebRunTest, NothingOfThePageIsMappedWithoutTheSettingNorInOnce) {
    run_.WriteSettings(Station());
    ASSERT_TRUE(run_.Start(
        {QStringLiteral("--headless"), QStringLiteral("--config"), run_.settingsFile()}));
    ASSERT_TRUE(WaitUntil([&] { return !wu_.requests().isEmpty(); }, 30000));
    const QByteArray off = Maps();
    ASSERT_TRUE(off.contains("libQt6Network")) << "maps not readable";
    for (const char* part : {"morvent-web.so", "libQt6HttpServer", "libQt6WebSockets"})
        EXPECT_FALSE(off.contains(part)) << part;
    run_.Signal(SIGTERM);
    ASSERT_TRUE(run_.WaitForExit());

    // A one-shot run with the setting: no page either, while it waits for its answer.
    Answer never;
    never.neverAnswer = true;
    wu_.setAnswer(never);
    MorventRun once;
    std::map<const keys::Key*, std::string> values = Station();
    values[&keys::WebListen] = Listen();
    once.WriteSettings(values);
    const qsizetype before = wu_.requests().size();
    ASSERT_TRUE(
        once.Start({QStringLiteral("--once"), QStringLiteral("--config"), once.settingsFile()}));
    ASSERT_TRUE(WaitUntil([&] { return wu_.requests().size() > before; }, 30000));
    QFile maps(QStringLiteral("/proc/%1/maps").arg(once.processId()));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray onceMaps = maps.readAll();
    EXPECT_FALSE(onceMaps.contains("morvent-web.so"));
    EXPECT_FALSE(onceMaps.contains("libQt6HttpServer"));
    EXPECT_EQ(SendRaw(port_, "GET / HTTP/1.1\r\nHost: x\r\n\r\n").status, 0);
    once.Signal(SIGTERM);
    ASSERT_TRUE(once.WaitForExit());

    // With the setting, --headless maps them: the check above can see them.
    wu_.setAnswer(Answer{});
    StartServing();
    const QByteArray on = Maps();
    EXPECT_TRUE(on.contains("morvent-web.so"));
    EXPECT_TRUE(on.contains("libQt6HttpServer"));
}

TEST_F(WebRunTest, HttpsWhereACertificateAndKeyAreSet) {
    const test_support::TlsCredentials made = test_support::MakeSelfSignedCertificate();
    ASSERT_TRUE(made.ok()) << made.error.toStdString();
    QTemporaryDir folder;
    const QString certificate = folder.filePath(QStringLiteral("page.crt"));
    const QString key = folder.filePath(QStringLiteral("page.key"));
    for (const auto& [path, pem] :
         {std::pair{certificate, made.certificate.toPem()}, std::pair{key, made.key.toPem()}}) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(pem);
    }
    StartServing(
        {{&keys::WebCertificate, certificate.toStdString()}, {&keys::WebKey, key.toStdString()}});
    EXPECT_TRUE(Output().contains("status page on https://127.0.0.1:"));
    const Got secure = Fetch(QStringLiteral("https://127.0.0.1:%1/api/status").arg(port_), "GET",
                             {}, {made.certificate});
    EXPECT_EQ(secure.status, 200) << secure.error.toStdString();
    EXPECT_TRUE(secure.body.contains("\"station\""));
    // Plain HTTP on that port gets no page.
    EXPECT_NE(Fetch(Url("/api/status")).status, 200);
}

// The window serves the page as well, while it sends (offscreen: no display is needed).
TEST_F(WebRunTest, TheWindowServesThePageToo) {
    std::map<const keys::Key*, std::string> values = Station();
    values[&keys::WebListen] = Listen();
    run_.WriteSettings(values);
    run_.SetEnvironment(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    ASSERT_TRUE(run_.Start({QStringLiteral("--config"), run_.settingsFile()}));
    ASSERT_TRUE(WaitUntil([&] { return Fetch(Url("/api/status")).status == 200; }, 30000))
        << Output().constData();
    const QByteArray maps = Maps();
    EXPECT_TRUE(maps.contains("morvent-window.so"));
    EXPECT_TRUE(maps.contains("morvent-web.so"));
    EXPECT_TRUE(Fetch(Url("/")).body.contains("<strong>WU</strong>"));
    run_.Signal(SIGTERM);
    ASSERT_TRUE(run_.WaitForExit());
}

}  // namespace
