// What one APRS-IS exchange means, from the server's lines: a table of exchanges and the
// outcome each gives (kind, reason, the server's words, retry, what came back).
#include "transport/aprs_request.h"

#include <gtest/gtest.h>

using upload_outcome::Kind;

namespace {

struct AprsCase {
    const char* name;
    QByteArray lines;
    bool packetWritten;
    const char* why;  // how the exchange ended early
    bool timedOut;
    Kind kind;
    bool retry;
    const char* reason;
    const char* words;
    const char* transfer;  // "" when nothing came back: the transport names the address
};

void PrintTo(const AprsCase& c, std::ostream* os) { *os << c.name; }

class AprsExchange : public ::testing::TestWithParam<AprsCase> {};

TEST_P(AprsExchange, GivesTheOutcome) {
    const AprsCase& c = GetParam();
    const upload_outcome::Outcome outcome =
        aprs_request::OutcomeOf(c.lines, c.packetWritten, QString::fromUtf8(c.why), c.timedOut);
    EXPECT_EQ(outcome.kind, c.kind);
    EXPECT_EQ(outcome.retry, c.retry);
    EXPECT_FALSE(outcome.tooSoon);
    EXPECT_EQ(outcome.reason.toStdString(), c.reason);
    EXPECT_EQ(outcome.words.toStdString(), c.words);
    EXPECT_EQ(outcome.transfer.toStdString(), c.transfer);
    EXPECT_EQ(outcome.answered, !c.lines.isEmpty());
    EXPECT_EQ(outcome.answer, c.lines);
    // Nothing of HTTP's is made up for it.
    EXPECT_FALSE(outcome.httpStatus.has_value());
}

const QByteArray kGreeting = "# aprsc 2.1.14-g5e22b37\r\n";
const QByteArray kLoggedIn = kGreeting + "# logresp CW1234 unverified, server T2TEST\r\n";

INSTANTIATE_TEST_SUITE_P(
    Exchanges, AprsExchange,
    ::testing::Values(
        AprsCase{"PacketAfterTheLogin", kLoggedIn, true, "", false, Kind::Accepted, false, "",
                 "# aprsc 2.1.14-g5e22b37 | # logresp CW1234 unverified, server T2TEST",
                 "login answered"},
        AprsCase{"LoginNotAllowed", kGreeting + "# Login by user not allowed\r\n", false,
                 "the server closed the connection", false, Kind::Refused, false,
                 "the server refused the login",
                 "# aprsc 2.1.14-g5e22b37 | # Login by user not allowed", "answered"},
        AprsCase{"InvalidLoginAnyCase", kGreeting + "# logresp CW1234 INVALID, server T2\r\n",
                 false, "the server closed the connection", false, Kind::Refused, false,
                 "the server refused the login",
                 "# aprsc 2.1.14-g5e22b37 | # logresp CW1234 INVALID, server T2",
                 "login answered"},
        AprsCase{"GreetingOnly", kGreeting, false, "no answer within the deadline", true,
                 Kind::Failing, true, "no answer to the login", "# aprsc 2.1.14-g5e22b37",
                 "answered"},
        AprsCase{"ClosedBeforeThePacketWent", kLoggedIn, false,
                 "the server closed the connection", false, Kind::Failing, true,
                 "the server closed the connection",
                 "# aprsc 2.1.14-g5e22b37 | # logresp CW1234 unverified, server T2TEST",
                 "login answered"},
        AprsCase{"NothingListens", "", false, "Connection refused", false, Kind::Failing, true,
                 "Connection refused", "", ""},
        AprsCase{"SilentUntilTheDeadline", "", false, "no answer within the deadline", true,
                 Kind::Failing, true, "time-out", "", ""}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
