// The interval rule of the settings dialog, the keys a service start needs, and the one
// line that names them.
#include "settings_check.h"

#include <gtest/gtest.h>

#include "scheduler.h"

namespace {

// Checks the settings rules as plain functions, without files or processes: a table of interval
// texts, a table of settings records with the keys they lack, and the line built from such keys.
// The tables feed parameterised tests, so a new case is one more row. The line tests pass their
// key names directly and do not depend on the result of MissingKeys.
struct IntervalCase {
    const char* text;
    bool accepted;
};

class IntervalRuleTest : public testing::TestWithParam<IntervalCase> {};

// The limit counts characters, the point included: "0.25" has four and passes, "0.125" has five
// and fails, as does "10000".
TEST_P(IntervalRuleTest, AcceptsMinutesUpTo9999InFourCharacters) {
    EXPECT_EQ(scheduler::IsAcceptedInterval(GetParam().text), GetParam().accepted)
        << GetParam().text;
}

// A point needs a digit on both sides, so ".5" and "5." fail. Signs, blanks, a decimal comma and
// an exponent are refused and not trimmed or converted; zero is accepted.
INSTANTIATE_TEST_SUITE_P(Texts, IntervalRuleTest,
                         testing::Values(IntervalCase{"10", true}, IntervalCase{"0", true},
                                         IntervalCase{"0.5", true}, IntervalCase{"9999", true},
                                         IntervalCase{"1440", true}, IntervalCase{"99.9", true},
                                         IntervalCase{"", false}, IntervalCase{"10000", false},
                                         IntervalCase{"0.25", true}, IntervalCase{"0.125", false},
                                         IntervalCase{".5", false}, IntervalCase{"5.", false},
                                         IntervalCase{"1,5", false}, IntervalCase{"-1", false},
                                         IntervalCase{"+5", false}, IntervalCase{" 5", false},
                                         IntervalCase{"5 ", false}, IntervalCase{"1e3", false},
                                         IntervalCase{"abc", false}, IntervalCase{"1.2.3", false}));

struct MissingCase {
    profile_files::Settings settings;
    // The vectors are compared element by element, so the order of the keys counts as well as
    // their names.
    std::vector<std::string> missing;
};

class MissingKeysTest : public testing::TestWithParam<MissingCase> {};

TEST_P(MissingKeysTest, NamesWhatSendingLacks) {
    EXPECT_EQ(settings_check::MissingKeys(GetParam().settings), GetParam().missing);
}

// The values stand for ID, PASSWORD, interval and Pathcurrdat in that order, while the expected
// names begin with Pathcurrdat. An empty interval is not reported: the fourth record lacks both ID
// and interval, and just ID is expected.
INSTANTIATE_TEST_SUITE_P(Records, MissingKeysTest,
                         testing::Values(MissingCase{{"I1", "pw", "10", "/d"}, {}},
                                         MissingCase{{"", "", "60", ""},
                                                     {"Pathcurrdat", "ID", "PASSWORD"}},
                                         MissingCase{{"I1", "", "10", "/d"}, {"PASSWORD"}},
                                         MissingCase{{"", "pw", "", "/d"}, {"ID"}},
                                         MissingCase{{"I1", "pw", "", ""}, {"Pathcurrdat"}}));

// The expected text has no line end, so the caller has to add one when printing it.
TEST(IncompleteSettingsLine, NamesTheFileAndTheKeysOnOneLine) {
    const std::string line = settings_check::IncompleteSettingsLine(
        "/home/ws/.config/morvent/morvent.cfg", {"Pathcurrdat", "PASSWORD"}, false);
    EXPECT_EQ(line,
              "morvent: incomplete settings in /home/ws/.config/morvent/morvent.cfg: missing "
              "Pathcurrdat, PASSWORD; set them with morvent --configure");
}

// The last argument true adds the reason behind PASSWORD, so the user can tell a password that was
// never set from one stored under another key.
TEST(IncompleteSettingsLine, SaysWhenTheStoredPasswordCannotBeUnprotected) {
    const std::string line = settings_check::IncompleteSettingsLine("/x.cfg", {"PASSWORD"}, true);
    EXPECT_NE(line.find("missing PASSWORD (stored, but this user's key cannot unprotect it)"),
              std::string::npos)
        << line;
    EXPECT_EQ(line.find('\n'), std::string::npos);
}

}  // namespace
