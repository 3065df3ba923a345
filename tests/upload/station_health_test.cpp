// The station's health through sequences of tries' outcomes: the tip's line, the alert mark
// and the notices, which come once when uploads start failing and once when they recover.
#include "cycle/station_health.h"
#include "services/upload_services.h"

#include <gtest/gtest.h>

#include <vector>

using http_request::HttpAnswer;
using upload_outcome::Outcome;
using station_health::StationHealth;

namespace {

// One event: a cycle that ended at hhmm with this answer (status 0: timed out without
// an answer), or 'cut': the next due tick cut the tries short.
struct Step {
    int status;
    const char* body;
    bool lastTry;
    const char* hhmm;
    bool cut = false;
};

const Step kCut{0, "", false, "", true};
const char kWrongPassword[] = "INVALIDPASSWORDID|Password or key and/or id are incorrect";

struct HealthCase {
    const char* name;
    std::vector<Step> steps;
    const char* line;
    bool alert;
    std::vector<std::string> notices;  // titles, in order
};

void PrintTo(const HealthCase& c, std::ostream* os) { *os << c.name; }

// Weather Underground's outcome of the step's answer, with what came back, as its
// transport gives it.
Outcome OutcomeOf(const Step& step) {
    HttpAnswer answer;
    if (step.status == 0) {
        answer.kind = HttpAnswer::Kind::NoAnswer;
        answer.error = QNetworkReply::OperationCanceledError;
        answer.timedOut = true;
    } else {
        answer.kind = HttpAnswer::Kind::Answered;
        answer.status = step.status;
        answer.body = step.body;
    }
    Outcome outcome =
        upload_services::Describe(upload_services::Service::WUnderground).judge(answer);
    outcome.answered = step.status != 0;
    outcome.answer = answer.body;
    return outcome;
}

class Health : public ::testing::TestWithParam<HealthCase> {};

TEST_P(Health, FollowsTheOutcomes) {
    const HealthCase& c = GetParam();
    StationHealth health;
    EXPECT_EQ(health.line().toStdString(), "Nothing sent yet");
    EXPECT_FALSE(health.alert());
    std::vector<std::string> notices;
    for (const Step& step : c.steps) {
        std::optional<station_health::Notice> notice;
        if (step.cut) {
            notice = health.TriesCutShort();
        } else {
            notice = health.Record(OutcomeOf(step), step.lastTry, QString::fromLatin1(step.hhmm));
        }
        if (notice) {
            EXPECT_EQ(notice->message, health.line());
            notices.push_back(notice->title.toStdString());
        }
    }
    EXPECT_EQ(health.line().toStdString(), c.line);
    EXPECT_EQ(health.alert(), c.alert);
    EXPECT_EQ(notices, c.notices);
}

const std::string kFailing = "Morvent: uploads failing";
const std::string kAgain = "Morvent: uploads accepted again";

INSTANTIATE_TEST_SUITE_P(
    Sequences, Health,
    ::testing::Values(
        HealthCase{"Accepted",
                   {{200, "success\n", true, "08:05"}},
                   "Last upload accepted at 08:05",
                   false,
                   {}},
        HealthCase{"RetriedThenAccepted",
                   {{503, "busy", false, "12:00"},
                    {503, "busy", false, "12:00"},
                    {200, "success", true, "12:01"}},
                   "Last upload accepted at 12:01",
                   false,
                   {}},
        HealthCase{"AllTriesFailed",
                   {{503, "busy", false, "12:00"},
                    {500, "oops", false, "12:00"},
                    {503, "busy", true, "12:01"}},
                   "Failing since 12:00: HTTP 503",
                   true,
                   {kFailing}},
        HealthCase{"AFirstFailureAlreadyShowsTheMark",
                   {{503, "busy", false, "12:00"}},
                   "Failing since 12:00: HTTP 503",
                   true,
                   {}},
        HealthCase{"FailingThenAcceptedAgain",
                   {{503, "busy", false, "12:00"},
                    {503, "busy", false, "12:00"},
                    {0, "", true, "12:01"},
                    {503, "busy", true, "13:00"},
                    {200, "success", true, "14:00"}},
                   "Last upload accepted at 14:00",
                   false,
                   {kFailing, kAgain}},
        HealthCase{"Refused",
                   {{401, kWrongPassword, true, "12:00"}},
                   "Refused at 12:00: INVALIDPASSWORDID|Password or key and/or id are incorrect",
                   true,
                   {kFailing}},
        HealthCase{"RefusedByStatusAlone",
                   {{403, "", true, "09:30"}},
                   "Refused at 09:30: HTTP 403",
                   true,
                   {kFailing}},
        HealthCase{"RefusedAgainAndAgain",
                   {{401, kWrongPassword, true, "12:00"},
                    {200, kWrongPassword, true, "13:00"},
                    {200, "RapidFire Server", true, "14:00"}},
                   "Refused at 14:00: RapidFire Server",
                   true,
                   {kFailing}},
        HealthCase{"RefusedThenTimingOut",
                   {{401, kWrongPassword, true, "12:00"}, {0, "", true, "13:00"}},
                   "Failing since 13:00: time-out",
                   true,
                   {kFailing}},
        HealthCase{"NotRetriedFailure",
                   {{404, "no page", true, "12:00"}},
                   "Failing since 12:00: HTTP 404",
                   true,
                   {kFailing}},
        HealthCase{"CutShortAfterAFailure",
                   {{503, "busy", false, "12:00"}, kCut},
                   "Failing since 12:00: HTTP 503",
                   true,
                   {kFailing}},
        HealthCase{"CutShortAfterAcceptance",
                   {{200, "success", true, "12:00"}, kCut},
                   "Last upload accepted at 12:00",
                   false,
                   {}},
        HealthCase{"SecondFailingSpellAnnouncedAgain",
                   {{503, "busy", true, "12:00"},
                    {200, "success", true, "13:00"},
                    {401, kWrongPassword, true, "14:00"}},
                   "Refused at 14:00: INVALIDPASSWORDID|Password or key and/or id are incorrect",
                   true,
                   {kFailing, kAgain, kFailing}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Health, ALongAnswerIsShortenedInTheLine) {
    StationHealth health;
    const std::string body = std::string(500, 'x') + "\nsecond line";
    health.Record(OutcomeOf({200, body.c_str(), true, "12:00"}), true, "12:00");
    const QString line = health.line();
    EXPECT_TRUE(line.startsWith("Refused at 12:00: xxx")) << line.toStdString();
    EXPECT_LT(line.size(), 130);
    EXPECT_FALSE(line.contains("second line"));
}

// The line takes the service's words for a refusal and the reason without them; the state
// keeps the last outcome's kind and whether a retry may mend it; nothing sent is held back.
TEST(Health, ReadsTheOutcomesWordsReasonAndKind) {
    StationHealth health;
    Outcome refused = upload_outcome::Make(upload_outcome::Kind::Refused,
                                           "the broker refused the connection: not authorised");
    refused.answered = true;
    health.Record(refused, true, "12:00");
    EXPECT_EQ(health.line().toStdString(),
              "Refused at 12:00: the broker refused the connection: not authorised");
    EXPECT_EQ(health.lastAnswer().toStdString(), "");
    refused.words = "not authorised";
    health.Record(refused, true, "12:01");
    EXPECT_EQ(health.line().toStdString(), "Refused at 12:01: not authorised");
    EXPECT_EQ(health.lastAnswer().toStdString(), "not authorised");
    EXPECT_EQ(health.lastKind(), upload_outcome::Kind::Refused);
    EXPECT_FALSE(health.lastRetry());

    Outcome failing = upload_outcome::Make(upload_outcome::Kind::Failing, "time-out");
    failing.retry = true;
    health.Record(failing, false, "12:02");
    EXPECT_EQ(health.line().toStdString(), "Failing since 12:02: time-out");
    EXPECT_EQ(health.state(), station_health::State::Failing);
    // Nothing came back: the last answer stays the one before.
    EXPECT_EQ(health.lastAnswer().toStdString(), "not authorised");
    EXPECT_EQ(health.lastKind(), upload_outcome::Kind::Failing);
    EXPECT_TRUE(health.lastRetry());

    health.Record(upload_outcome::Make(upload_outcome::Kind::NotSent, "no station data"), true,
                  "12:03");
    EXPECT_EQ(health.state(), station_health::State::HeldBack);
    EXPECT_EQ(health.line().toStdString(), "Failing since 12:02: no station data");
    EXPECT_FALSE(health.lastRetry());
}

}  // namespace
