// The one send cycle, for every service against a real local server standing in for it: the
// reply file (its name, its folder, its time stamp, the cases where it cannot be replaced),
// the two reply displays, the status words the service's judge gives, the host guard and
// a request under way. Only the clock is fake.
#include "cycle/service_cycle.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <QTcpServer>
#include <QTest>

#include "relay_fixture.h"
#include "test_http_server.h"
#include "upload_test_helpers.h"

using service_cycle::ServiceCycle;
using send_guards::Reason;
using test_support::Answer;
using test_support::TestHttpServer;
using upload_services::Describe;
using upload_services::Service;
using upload_test::WaitForCount;

namespace {

using Shown = QPair<QString, QString>;
const Shown kBlank{"-------", "-------"};

// What each service accepts, as its stand-in answers it.
QByteArray AcceptedBody(Service service) {
    switch (service) {
        case Service::WUnderground:
            return "success\n";
        case Service::PWSweather:
            return "<html><body>Data Logged and posted</body></html>\n";
        case Service::WOW:
            return "{}";
        case Service::Windy:
            return "OK\n";
        case Service::Awekas:
            return "success\n";
        case Service::Weathercloud:
            return "200";
        case Service::Cwop:  // not over HTTP: their own tests
        case Service::Mqtt:
            break;
    }
    return {};
}

class Cycle : public upload_test::RelayFixture, public ::testing::WithParamInterface<Service> {
  protected:
    void SetUp() override {
        RelayFixture::SetUp();
        places.baseName = "station";
        ASSERT_TRUE(server.listen());
        Set(service().id, "STATION7");
        Set(*service().secret, "pw");
        Set(*service().scheme, "http");
        SetHost("127.0.0.1:" + std::to_string(server.port()));
        Answering(200, AcceptedBody(GetParam()));
    }
    const upload_services::Description& service() const { return Describe(GetParam()); }
    void SetHost(const std::string& host) { Set(service().host, host); }
    void Answering(int status, const QByteArray& body) {
        Answer answer;
        answer.status = status;
        answer.body = body;
        server.setAnswer(answer);
    }
    // The cycle with the settings as the file holds them now, and one snapshot of the
    // fixture's currdat.lst.
    ServiceCycle& Make() {
        cycle.reset();
        cycle = std::make_unique<ServiceCycle>(service(), places, clock, nullptr);
        const profile_files::CfgText file = profile_files::ReadCfgText(places);
        cycle->LoadSettings(file);
        Snapshot(file);
        QObject::connect(cycle.get(), &ServiceCycle::replyShown, cycle.get(),
                         [this](const QString& full, const QString& first) {
                             shown.append({full, first});
                         });
        upload_test::CollectStatuses(*cycle, statuses);
        return *cycle;
    }
    void Snapshot(const profile_files::CfgText& file) {
        cycle->TakeSnapshot(snapshot::Lire(stationFolder.path().toStdString(), clock), file, 10);
    }
    void Snapshot() { Snapshot(profile_files::ReadCfgText(places)); }
    // Runs one send by hand to its end, a day after the last: no service's own pace holds
    // it back.
    bool Send() {
        clock.nowUtcSeconds += 86400;
        QSignalSpy finished(cycle.get(), &ServiceCycle::tryEnded);
        if (cycle->SendNow() != Reason::None) return false;
        return WaitForCount(finished, 1);
    }
    QString ReplyFile() const {
        return cwd.filePath(QStringLiteral("stationlog%1.txt").arg(service().replyTag));
    }
    QStringList FolderEntries() const {
        return QDir(cwd.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    std::unique_ptr<ServiceCycle> cycle;
    QList<Shown> shown;
    QStringList statuses;
};

// Every service that answers over HTTP; CWOP and MQTT have tests of their own.
const auto kEveryService =
    ::testing::Values(Service::WUnderground, Service::PWSweather, Service::WOW, Service::Windy,
                      Service::Awekas, Service::Weathercloud);
const auto kServiceName = [](const auto& info) {
    return std::string(Describe(info.param).name);
};

TEST(ReplyFilePath, BaseNameLogAndTheServicesTag) {
    upload_test::TemporaryCurrentDirectory cwd;
    EXPECT_EQ(service_cycle::ReplyFilePath("station", "", Describe(Service::WUnderground)),
              QDir::currentPath() + "/stationlog.txt");
    EXPECT_EQ(service_cycle::ReplyFilePath("Morvent", "", Describe(Service::WOW)),
              QDir::currentPath() + "/Morventlog-wow.txt");
    EXPECT_EQ(service_cycle::ReplyFilePath("morvent", "/home/ws/.local/state/morvent",
                                           Describe(Service::PWSweather)),
              "/home/ws/.local/state/morvent/morventlog-pwsweather.txt");
}

// An installed program's state folder: made on the first send, for the user only, whichever
// service sends first.
TEST_P(Cycle, ReplyFolderIsMadeOnTheFirstSendForTheUserOnly) {
    const QString folder = cwd.filePath("state/morvent");
    places.replyFolder = folder.toStdString();
    Make();
    ASSERT_TRUE(Send());
    QByteArray written;
    ASSERT_TRUE(upload_test::ReadWhole(
        folder + "/stationlog" + QLatin1String(service().replyTag) + ".txt", &written));
    EXPECT_EQ(written, AcceptedBody(GetParam()));
    EXPECT_FALSE(QFileInfo::exists(ReplyFile()));
    struct stat status {};
    ASSERT_EQ(::stat(folder.toLocal8Bit().constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

// The file holds the latest answer, and its time is that answer's: a script watching its age
// sees uploads go on while the service says the same words every time.
TEST_P(Cycle, TheReplyFileHoldsTheLatestAnswerWithItsTime) {
    Make();
    ASSERT_TRUE(upload_test::WriteWhole(ReplyFile(), QByteArray(5000, 'x')));
    ASSERT_TRUE(Send());
    QByteArray written;
    ASSERT_TRUE(upload_test::ReadWhole(ReplyFile(), &written));
    EXPECT_EQ(written, AcceptedBody(GetParam()));
    // Aged by an hour, then the same answer again: the same file, its time renewed.
    const QByteArray path = QFile::encodeName(ReplyFile());
    struct stat before {};
    ASSERT_EQ(::stat(path.constData(), &before), 0);
    const struct utimbuf hourAgo {
        ::time(nullptr) - 3600, ::time(nullptr) - 3600
    };
    ASSERT_EQ(::utime(path.constData(), &hourAgo), 0);
    ASSERT_TRUE(Send());
    struct stat info {};
    ASSERT_EQ(::stat(path.constData(), &info), 0);
    EXPECT_GE(info.st_mtime, ::time(nullptr) - 60);
    EXPECT_EQ(info.st_ino, before.st_ino);
    ASSERT_TRUE(upload_test::ReadWhole(ReplyFile(), &written));
    EXPECT_EQ(written, AcceptedBody(GetParam()));
    EXPECT_EQ(FolderEntries(), QStringList{QFileInfo(ReplyFile()).fileName()});
}

TEST_P(Cycle, StatusWordsComeFromTheServicesJudge) {
    const QString name = QLatin1String(service().name);
    const struct {
        int status;
        QByteArray body;
        QString words;
    } cases[] = {
        {200, AcceptedBody(GetParam()), "Request OK at "},
        {200, "error: not taken", "Erreur " + name + " at "},
        {503, "busy", "Erreur HTTP 503 at "},
        {401, "", "Erreur HTTP 401 at "},
    };
    Make();
    for (const auto& c : cases) {
        Answering(c.status, c.body);
        statuses.clear();
        ASSERT_TRUE(Send());
        ASSERT_FALSE(statuses.isEmpty());
        EXPECT_TRUE(statuses.last().startsWith(c.words)) << statuses.last().toStdString();
        EXPECT_EQ(shown.last().first, QString::fromUtf8(c.body));
        cycle->Stop();  // no retry of the passing failure in between
    }
}

// A host key that is no host: nothing goes to it, at the next snapshot as at the first, and
// the state names the key; mended in the file, the service sends again.
TEST_P(Cycle, AHostThatIsNoHostSendsNothingAndNamesItsKey) {
    SetHost("127.0.0.1:" + std::to_string(server.port()) + "/x?a=");
    Make();
    const std::string key = upload_services::KeyName(service().host);
    EXPECT_EQ(cycle->settingsProblem().rfind(key + ": ", 0), 0u) << cycle->settingsProblem();
    EXPECT_EQ(cycle->SendNow(), Reason::SettingsRefused);
    EXPECT_EQ(cycle->SendDue(), Reason::SettingsRefused);
    EXPECT_TRUE(statuses.last().startsWith("Settings refused at "));
    // Nothing was sent: the answer boxes show no answer, not the last one.
    EXPECT_EQ(shown.last(), kBlank);
    const station_health::ServiceState state = cycle->state();
    EXPECT_EQ(state.state, station_health::State::HeldBack);
    EXPECT_TRUE(state.line.contains(QString::fromStdString(key))) << state.line.toStdString();
    EXPECT_TRUE(state.alert);
    QTest::qWait(100);
    EXPECT_TRUE(server.requests().isEmpty());

    SetHost("127.0.0.1:" + std::to_string(server.port()));
    Snapshot();
    EXPECT_EQ(cycle->settingsProblem(), "");
    ASSERT_TRUE(Send());
    EXPECT_EQ(server.requests().size(), 1);
    EXPECT_EQ(cycle->state().state, station_health::State::Accepted);
}

TEST_P(Cycle, WithoutAnAnswerTheOldReplyIsDeletedAndTheBlanksStay) {
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closed = probe.serverPort();
    probe.close();
    SetHost("127.0.0.1:" + std::to_string(closed));
    Make();
    ASSERT_TRUE(upload_test::WriteWhole(ReplyFile(), "answer of an earlier run"));
    ASSERT_TRUE(Send());
    EXPECT_EQ(shown, QList<Shown>{kBlank});
    EXPECT_FALSE(QFile::exists(ReplyFile()));
    EXPECT_TRUE(statuses.last().startsWith("Erreur URL at ")) << statuses.last().toStdString();
    EXPECT_EQ(cycle->state().state, station_health::State::Failing);
}

TEST_P(Cycle, ReadOnlyFolderNeverShowsTheOldAnswer) {
    Make();
    ASSERT_TRUE(upload_test::WriteWhole(ReplyFile(), "old answer\n"));
    upload_test::LockedFolder locked(cwd.path());
    if (!locked.locked())
        GTEST_SKIP() << "this system offers no way to lock " << cwd.path().toStdString();
    QSignalSpy ended(cycle.get(), &ServiceCycle::requestEnded);
    QSignalSpy finished(cycle.get(), &ServiceCycle::tryEnded);
    Answering(500, "new answer");
    ASSERT_TRUE(Send());
    EXPECT_EQ(shown, (QList<Shown>{kBlank, {"new answer", "new ans"}}));
    ASSERT_EQ(ended.count(), 1);
    EXPECT_FALSE(ended[0].at(0).toBool());  // no eraser: the file was not written
    EXPECT_TRUE(statuses.last().contains(" - reply file not written: " + ReplyFile() + ": "))
        << statuses.last().toStdString();
    const auto outcome = finished[0].at(0).value<upload_outcome::Outcome>();
    EXPECT_FALSE(outcome.fileWritten);
    EXPECT_EQ(outcome.filePath, ReplyFile());
    cycle->Stop();

    // No answer at all: the file cannot be deleted either, and the status says so.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const quint16 closed = probe.serverPort();
    probe.close();
    SetHost("127.0.0.1:" + std::to_string(closed));
    Snapshot();
    shown.clear();
    ASSERT_TRUE(Send());
    EXPECT_EQ(shown, QList<Shown>{kBlank});
    EXPECT_TRUE(statuses.last().startsWith("Erreur URL at ")) << statuses.last().toStdString();
    EXPECT_TRUE(statuses.last().contains(" - old reply file not deleted: " + ReplyFile() + ": "))
        << statuses.last().toStdString();
    QByteArray left;
    ASSERT_TRUE(upload_test::ReadWhole(ReplyFile(), &left));
    EXPECT_EQ(left, "old answer\n");  // as it was, shown nowhere
}

TEST_P(Cycle, ARequestUnderWayRefusesASendByHandAndKeepsOneDueSend) {
    Answer slow;
    slow.body = AcceptedBody(GetParam());
    slow.writeSizes = {1, 4096};
    slow.writePauseMs = 300;
    server.setAnswer(slow);
    Make();
    QSignalSpy finished(cycle.get(), &ServiceCycle::tryEnded);
    ASSERT_EQ(cycle->SendNow(), Reason::None);
    EXPECT_TRUE(cycle->busy());
    EXPECT_EQ(cycle->SendNow(), Reason::Busy);
    EXPECT_TRUE(statuses.last().startsWith("Previous request still running at "));
    EXPECT_EQ(cycle->SendDue(), Reason::Busy);
    EXPECT_EQ(cycle->SendDue(), Reason::Busy);
    // Said once for the hanging request, however many due sends meet it.
    EXPECT_EQ(statuses.filter("Previous request still running at ").size(), 1);
    // The next reading, which the due send then carries.
    WriteCurrdat(upload_test::Currdat(upload_test::kStationTime + 60));
    Snapshot();
    // The due send goes once the first request ended (unless the service's own interval
    // holds it back); the second due send was the same one.
    const int sends = service().ownInterval ? 1 : 2;
    ASSERT_TRUE(WaitForCount(finished, sends));
    QTest::qWait(200);
    EXPECT_EQ(finished.count(), sends);
    EXPECT_EQ(server.requests().size(), sends);
}

TEST_P(Cycle, ABrokenOffAnswerShowsTheBytesThatArrived) {
    Answer answer;
    answer.body = QByteArray("partial answer") + QByteArray(3000, '.');
    answer.closeAfterBytes = 10;
    server.setAnswer(answer);
    Make();
    QSignalSpy showWindow(cycle.get(), &ServiceCycle::showWindowRequested);
    ASSERT_TRUE(Send());
    EXPECT_EQ(showWindow.count(), 1);
    EXPECT_EQ(shown, (QList<Shown>{kBlank, {"partial an", "partial"}}));
    EXPECT_TRUE(statuses.contains("File Error"));
}

TEST_P(Cycle, AFolderInTheReplyFilesPlaceStillShowsTheAnswer) {
    Make();
    ASSERT_TRUE(QDir().mkpath(ReplyFile() + "/inside"));
    ASSERT_TRUE(Send());
    EXPECT_EQ(shown.last().first, QString::fromUtf8(AcceptedBody(GetParam())));
    EXPECT_TRUE(QFileInfo(ReplyFile()).isDir());
    // Nothing half-written is left beside it.
    EXPECT_EQ(FolderEntries(), QStringList{QFileInfo(ReplyFile()).fileName()});
}

TEST_P(Cycle, ANewReplyFileHasTheModeOfAnOrdinaryFile) {
    Make();
    const mode_t previous = ::umask(027);
    const bool sent = Send();
    ::umask(previous);
    ASSERT_TRUE(sent);
    const QFile::Permissions ownerGroupOther(0x7077);
    EXPECT_EQ(QFileInfo(ReplyFile()).permissions() & ownerGroupOther,
              QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup);
}

// A passing failure is tried twice more, a retry delay apart, with the latest snapshot; a
// refusal is never tried again. WOW's "too soon" waits for the next due tick.
TEST_P(Cycle, PassingFailuresAreTriedTwiceMoreRefusalsNever) {
    const struct {
        int status;
        int requests;
        station_health::State state;
    } cases[] = {
        {503, 3, station_health::State::Failing},
        {401, 1, station_health::State::Refused},
        {429, service().tooSoonWaits ? 1 : 3, station_health::State::Failing},
    };
    for (const auto& c : cases) {
        Answering(c.status, "");
        Make();
        cycle->setRetryDelay(std::chrono::milliseconds(30));
        QSignalSpy finished(cycle.get(), &ServiceCycle::tryEnded);
        const auto before = server.requests().size();
        clock.nowUtcSeconds += 86400;
        ASSERT_EQ(cycle->SendDue(), Reason::None);
        ASSERT_TRUE(WaitForCount(finished, c.requests)) << c.status;
        QTest::qWait(150);
        EXPECT_FALSE(cycle->retryPending());
        EXPECT_EQ(server.requests().size() - before, c.requests) << c.status;
        EXPECT_EQ(cycle->state().state, c.state) << c.status;
        EXPECT_EQ(cycle->state().lastKind,
                  c.status == 401 ? upload_outcome::Kind::Refused : upload_outcome::Kind::Failing);
        EXPECT_EQ(cycle->state().lastRetry, c.status != 401) << c.status;
    }
}

// A retry after a time-out that meets "too soon" at WOW: the first try was stored.
TEST_P(Cycle, TooSoonAfterATimeOutIsAnAcceptanceWhereTheServiceSaysSo) {
    Answer silent;
    silent.neverAnswer = true;
    server.queueAnswer(silent);
    server.queueAnswer([] {
        Answer tooSoon;
        tooSoon.status = 429;
        tooSoon.body = "Too Many Requests";
        return tooSoon;
    }());
    Make();
    cycle->setRetryDelay(std::chrono::milliseconds(30));
    cycle->request().setTimeout(std::chrono::milliseconds(300));
    QSignalSpy finished(cycle.get(), &ServiceCycle::tryEnded);
    ASSERT_EQ(cycle->SendDue(), Reason::None);
    ASSERT_TRUE(WaitForCount(finished, 2));
    const bool stored = service().tooSoonWaits;
    EXPECT_EQ(cycle->state().state,
              stored ? station_health::State::Accepted : station_health::State::Failing);
    if (stored) {
        EXPECT_TRUE(statuses.last().startsWith("Request OK at ")) << statuses.last().toStdString();
        EXPECT_FALSE(cycle->retryPending());
    }
    cycle->Stop();
}

// With Morvent/MaxAgeMinutes set, a due send of a station time that is too old sends
// nothing and says so; a send by hand still goes, unless asked to keep the guard (--once).
TEST_P(Cycle, TheStaleGuardHoldsBackADueSendNotOneByHand) {
    Set(settings_keys::MaxAgeMinutes, "10");
    clock.nowUtcSeconds = upload_test::kStationTime - upload_test::kSeconds1900To1970 + 3600;
    Make();
    EXPECT_EQ(cycle->SendDue(), Reason::StationDataTooOld);
    EXPECT_TRUE(statuses.last().startsWith("Station data too old at "));
    EXPECT_EQ(cycle->SendNow(true), Reason::StationDataTooOld);
    EXPECT_EQ(cycle->state().state, station_health::State::NothingSent);
    QSignalSpy finished(cycle.get(), &ServiceCycle::tryEnded);
    ASSERT_EQ(cycle->SendNow(), Reason::None);
    ASSERT_TRUE(WaitForCount(finished, 1));
    EXPECT_EQ(server.requests().size(), 1);
}

// The guards in their one order: station data before the host, the host before the rest.
TEST_P(Cycle, NoStationDataComesFirstThenTheHost) {
    SetHost("127.0.0.1:1/x?a=");
    QFile::remove(stationFolder.filePath("currdat.lst"));
    Make();
    QStringList missing;
    upload_test::CollectNoStationData(*cycle, missing);
    EXPECT_EQ(cycle->SendDue(), Reason::NoStationData);
    EXPECT_EQ(missing.size(), 1);
    EXPECT_TRUE(statuses.last().startsWith("No station data at "));
    EXPECT_EQ(cycle->state().state, station_health::State::HeldBack);
    WriteCurrdat(upload_test::Currdat(upload_test::kStationTime));
    Snapshot();
    EXPECT_EQ(cycle->SendDue(), Reason::SettingsRefused);
}

// Credentials saved after the snapshot (the services dialog) go with the next send.
TEST_P(Cycle, NewCredentialsGoWithTheNextSendAtOnce) {
    Make();
    Set(service().id, "NEWID7");
    cycle->LoadSettings(profile_files::ReadCfgText(places));
    // In the query, or in WeatherCloud's path.
    const std::string id = service().compose == upload_services::ComposeQuery
                               ? std::string(service().idParameter) + "=NEWID7&"
                               : "/" + std::string(service().idParameter) + "/NEWID7/";
    EXPECT_NE(cycle->sendingString().find(id), std::string::npos) << cycle->sendingString();
    ASSERT_TRUE(Send());
    EXPECT_TRUE(server.requests().last().target.contains(QByteArray::fromStdString(id)));
}

INSTANTIATE_TEST_SUITE_P(Services, Cycle, kEveryService, kServiceName);

// The displays, shown the same for every service.
struct ShownCase {
    const char* name;
    int status;
    QByteArray body;
    Shown expected;
};

void PrintTo(const ShownCase& c, std::ostream* os) { *os << c.name; }

class Displays : public upload_test::RelayFixture,
                 public ::testing::WithParamInterface<ShownCase> {};

TEST_P(Displays, TheWholeAnswerAndItsFirstSevenCharacters) {
    ASSERT_TRUE(server.listen());
    Set(settings_keys::ID, "I");
    Set(settings_keys::PASSWORD, "p");
    Set(settings_keys::UploadScheme, "http");
    Set(settings_keys::UploadHost, "127.0.0.1:" + std::to_string(server.port()));
    Answer answer;
    answer.status = GetParam().status;
    answer.body = GetParam().body;
    server.setAnswer(answer);
    ServiceCycle cycle(Describe(Service::WUnderground), places, clock, nullptr);
    const profile_files::CfgText file = profile_files::ReadCfgText(places);
    cycle.LoadSettings(file);
    cycle.TakeSnapshot(snapshot::Lire(stationFolder.path().toStdString(), clock), file, 10);
    QList<Shown> shown;
    QObject::connect(&cycle, &ServiceCycle::replyShown, &cycle,
                     [&shown](const QString& full, const QString& first) {
                         shown.append({full, first});
                     });
    QSignalSpy finished(&cycle, &ServiceCycle::tryEnded);
    ASSERT_EQ(cycle.SendNow(), Reason::None);
    ASSERT_TRUE(WaitForCount(finished, 1));
    cycle.Stop();
    EXPECT_EQ(shown, (QList<Shown>{kBlank, GetParam().expected}));
    QByteArray written;
    ASSERT_TRUE(upload_test::ReadWhole(cwd.filePath("morventlog.txt"), &written));
    EXPECT_EQ(written, GetParam().body);
}

INSTANTIATE_TEST_SUITE_P(
    Answers, Displays,
    ::testing::Values(
        ShownCase{"Success", 200, "success\n", {"success\n", "success"}},
        ShownCase{"Refused401",
                  401,
                  "INVALIDPASSWORDID|Password or key and/or id are incorrect",
                  {"INVALIDPASSWORDID|Password or key and/or id are incorrect", "INVALID"}},
        ShownCase{"ShorterThanSeven", 200, "ok", {"ok", "ok"}},
        ShownCase{"LineBreaksCount", 200, "ab\r\ncd\nefgh", {"ab\r\ncd\nefgh", "ab\r\ncd\n"}},
        ShownCase{"Windows1252", 200, "caf\xe9 cr\xe8me", {"café crème", "café cr"}},
        ShownCase{"Utf8", 200, "\xc3\xa9t\xc3\xa9 \xe2\x82\xac!", {"été €!", "été €!"}},
        ShownCase{"EmptyAnswer", 200, "", {"", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
