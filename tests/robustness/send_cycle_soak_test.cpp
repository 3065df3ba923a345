// A thousand send cycles against a local server, one after another as the relay runs them:
// each one answered and shown, and nothing piling up. In the sanitizer build the process
// ends under LeakSanitizer, which fails the test on any leak.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QNetworkAccessManager>
#include <QSignalSpy>
#include <algorithm>
#include <cstdio>

#include <QTemporaryDir>

#include "clock.h"
#include "profile_files.h"
#include "cycle/service_cycle.h"
#include "services/upload_services.h"
#include "test_http_server.h"
#include "upload_test_helpers.h"

namespace {

constexpr int kCycles = 1000;

// Children that network access managers have right now, counted from the child events
// they receive: a reply that is never deleted makes the count grow cycle after cycle.
class ManagerChildren : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const bool added = event->type() == QEvent::ChildAdded;
        if ((added || event->type() == QEvent::ChildRemoved) &&
            qobject_cast<QNetworkAccessManager*>(watched) != nullptr) {
            live += added ? 1 : -1;
            peak = std::max(peak, live);
        }
        return false;
    }
    int live = 0;
    int peak = 0;  // while a request runs: proof that the count sees the replies
};

TEST(SendCycleSoak, AThousandCyclesAnsweredWithNothingPilingUp) {
    upload_test::TemporaryCurrentDirectory cwd;
    test_support::TestHttpServer server;
    ASSERT_TRUE(server.listen());
    ManagerChildren children;
    QCoreApplication::instance()->installEventFilter(&children);

    int answered = 0, liveAfterFirst = -1, mostLive = 0;
    {
        // Weather Underground's cycle with its settings pointing at the local server.
        QTemporaryDir folder;
        profile_files::Places places;
        places.programFolder = folder.path().toStdString();
        places.baseName = "soak";
        places.keyFolder = folder.filePath("key").toStdString();
        const std::string host = "127.0.0.1:" + std::to_string(server.port());
        const profile_files::CfgEntry settings[] = {{settings_keys::ID, "ISOAK1"},
                                                    {settings_keys::PASSWORD, "pw"},
                                                    {settings_keys::UploadScheme, "http"},
                                                    {settings_keys::UploadHost, host}};
        ASSERT_TRUE(profile_files::WriteCfgAll(places, settings).ok);
        wall_clock::SystemClock clock;
        service_cycle::ServiceCycle cycle(
            upload_services::Describe(upload_services::Service::WUnderground), places, clock, nullptr);
        const profile_files::CfgText file = profile_files::ReadCfgText(places);
        cycle.LoadSettings(file);
        snapshot::Snapshot taken;
        taken.values.stationTime = "3482476800";
        taken.values.dateutc = "2010-05-10 10:40:00";
        cycle.TakeSnapshot(taken, file, 1);
        QString shown;
        upload_outcome::Outcome outcome;
        QObject::connect(&cycle, &service_cycle::ServiceCycle::replyShown, &cycle,
                         [&shown](const QString& full, const QString&) { shown = full; });
        QObject::connect(&cycle, &service_cycle::ServiceCycle::tryEnded, &cycle,
                         [&outcome](const upload_outcome::Outcome& o) { outcome = o; });
        for (int i = 0; i < kCycles; ++i) {
            QSignalSpy finished(&cycle, &service_cycle::ServiceCycle::tryEnded);
            ASSERT_EQ(cycle.SendNow(), send_guards::Reason::None) << "cycle " << i;
            ASSERT_TRUE(upload_test::WaitForCount(finished, 1)) << "cycle " << i << " never ended";
            EXPECT_EQ(outcome.kind, upload_outcome::Kind::Accepted) << i;
            EXPECT_EQ(outcome.httpStatus, 200) << i;
            answered += shown == QStringLiteral("success\n") ? 1 : 0;
            // The finished reply was handed to deleteLater(): let it go before counting.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            if (i == 0) liveAfterFirst = children.live;
            mostLive = std::max(mostLive, children.live);
        }
    }
    QCoreApplication::instance()->removeEventFilter(&children);

    EXPECT_EQ(answered, kCycles);
    EXPECT_EQ(server.requests().size(), kCycles);
    EXPECT_GT(children.peak, 0) << "the count never saw a reply";
    EXPECT_LE(mostLive, liveAfterFirst) << "replies or their parts pile up in the manager";
    std::printf(
        "%d send cycles answered; manager children while sending at most %d, after the "
        "first cycle %d, after any later one at most %d\n",
        answered, children.peak, liveAfterFirst, mostLive);
}

}  // namespace

// Proxies of the environment are left out so every request goes straight to 127.0.0.1.
int main(int argc, char** argv) {
    for (const char* name : {"http_proxy", "https_proxy", "HTTP_PROXY", "HTTPS_PROXY", "all_proxy",
                             "ALL_PROXY", "no_proxy", "NO_PROXY"}) {
        qunsetenv(name);
    }
    QCoreApplication app(argc, argv);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
