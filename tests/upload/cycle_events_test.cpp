// The one formatter: each event's status words and console lines, and the priority taken
// from the kind and outcome, never from the words.
#include <gtest/gtest.h>

#include "cycle/cycle_events.h"

namespace {

using cycle_events::Event;
using cycle_events::Kind;
using cycle_events::Severity;
using send_guards::Reason;

constexpr const char* kAt = "01/01/2027 10:00:00";

Event Ended(upload_outcome::Kind kind, bool answered, std::optional<int> status,
            const char* words = "") {
    Event e;
    e.kind = Kind::Ended;
    e.service = QStringLiteral("WOW");
    e.at = QLatin1String(kAt);
    e.outcome = upload_outcome::Make(kind);
    e.outcome.answered = answered;
    e.outcome.httpStatus = status;
    e.outcome.words = QLatin1String(words);
    return e;
}

Event Held(Reason reason, const char* text = "") {
    Event e;
    e.kind = Kind::HeldBack;
    e.guard = reason;
    e.at = QLatin1String(kAt);
    e.text = QLatin1String(text);
    return e;
}

TEST(CycleEvents, EndedTries) {
    struct {
        Event event;
        const char* status;
        Severity severity;
    } const cases[] = {
        {Ended(upload_outcome::Kind::Accepted, true, 200, "{}"), "Request OK at 01/01/2027 10:00:00",
         Severity::Info},
        {Ended(upload_outcome::Kind::Refused, true, 401), "Erreur HTTP 401 at 01/01/2027 10:00:00",
         Severity::Warning},
        {Ended(upload_outcome::Kind::Refused, true, 200), "Erreur WOW at 01/01/2027 10:00:00",
         Severity::Warning},
        // Another transport's answer that was not taken: no status of HTTP's to show.
        {Ended(upload_outcome::Kind::Refused, true, std::nullopt), "Erreur WOW at 01/01/2027 10:00:00",
         Severity::Warning},
        {Ended(upload_outcome::Kind::Failing, false, std::nullopt), "Erreur URL at 01/01/2027 10:00:00",
         Severity::Warning},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cycle_events::StatusWords(c.event), QLatin1String(c.status));
        EXPECT_EQ(cycle_events::SeverityOf(c.event), c.severity) << c.status;
    }
}

TEST(CycleEvents, BrokenAnswerAndReplyFile) {
    Event e = Ended(upload_outcome::Kind::Failing, true, 200, "succ");
    e.outcome.error = QStringLiteral("answer broken off");
    e.outcome.filePath = QStringLiteral("/x/morventlog.txt");
    e.outcome.fileError = QStringLiteral("Permission denied");
    e.outcome.fileNote = QStringLiteral(" - reply file not written: Permission denied");
    EXPECT_EQ(cycle_events::StatusWords(e),
              QStringLiteral("File Error - reply file not written: Permission denied"));
    EXPECT_EQ(cycle_events::SeverityOf(e), Severity::Warning);
    const QList<cycle_events::Line> lines = cycle_events::ConsoleLines(e);
    ASSERT_EQ(lines.size(), 4);
    EXPECT_EQ(lines[1].text, QStringLiteral("answer: succ"));
    EXPECT_EQ(lines[1].severity, Severity::Info);
    EXPECT_EQ(lines[2].text, QStringLiteral("answer broken off: answer broken off"));
    EXPECT_EQ(lines[3].text,
              QStringLiteral("reply file not written: /x/morventlog.txt: Permission denied"));
    EXPECT_EQ(lines[3].severity, Severity::Warning);
}

TEST(CycleEvents, NoAnswerSaysWhy) {
    Event e = Ended(upload_outcome::Kind::Failing, false, std::nullopt);
    e.outcome.error = QStringLiteral("https://x.invalid/p: host not found");
    const QList<cycle_events::Line> lines = cycle_events::ConsoleLines(e);
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1].text, QStringLiteral("no answer: https://x.invalid/p: host not found"));
}

TEST(CycleEvents, AnswerWordsAreMadeSafeForTheLog) {
    const Event e = Ended(upload_outcome::Kind::Accepted, true, 200, "ok\x1b[31m");
    EXPECT_EQ(cycle_events::ConsoleLines(e)[1].text, QStringLiteral("answer: ok\\x1b[31m"));
}

TEST(CycleEvents, HeldBack) {
    struct {
        Event event;
        const char* status;
        Severity severity;
    } const cases[] = {
        {Held(Reason::NoStationData, "no file"), "No station data at 01/01/2027 10:00:00",
         Severity::Warning},
        {Held(Reason::SettingsRefused), "Settings refused at 01/01/2027 10:00:00", Severity::Warning},
        {Held(Reason::StationAhead),
         "Not sent at 01/01/2027 10:00:00: station time is ahead of this computer's clock",
         Severity::Warning},
        {Held(Reason::AlreadyTaken, "09:58"), "No new station data since 09:58", Severity::Info},
        {Held(Reason::StationDataTooOld), "Station data too old at 01/01/2027 10:00:00",
         Severity::Warning},
        {Held(Reason::OwnInterval, "5"), "Not sent: the service takes one reading every 5 min",
         Severity::Info},
        {Held(Reason::PausedAfterRefusal, "10:30"), "Not sent: refused lately, next try at 10:30",
         Severity::Warning},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(cycle_events::StatusWords(c.event), QLatin1String(c.status));
        EXPECT_EQ(cycle_events::SeverityOf(c.event), c.severity) << c.status;
    }
    const QList<cycle_events::Line> lines = cycle_events::ConsoleLines(Held(Reason::NoStationData, "no file"));
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[1].text, QStringLiteral("no station data: no file"));
}

TEST(CycleEvents, StepsCatchUpAndDemo) {
    Event step;
    step.kind = Kind::Step;
    step.text = QStringLiteral("open URL OK");
    EXPECT_EQ(cycle_events::SeverityOf(step), Severity::Detail);
    Event started;
    started.kind = Kind::CatchUpStarted;
    started.count = 12;
    EXPECT_EQ(cycle_events::StatusWords(started), QStringLiteral("catch-up started: 12 observations missed"));
    EXPECT_EQ(cycle_events::SeverityOf(started), Severity::Info);
    Event left;
    left.kind = Kind::CatchUpLeft;
    left.left = 10;
    EXPECT_EQ(cycle_events::StatusWords(left), QStringLiteral("catching up: 10 observations left"));
    EXPECT_EQ(cycle_events::SeverityOf(left), Severity::Detail);
    Event ended;
    ended.kind = Kind::CatchUpEnded;
    ended.count = 3;
    ended.left = 9;
    EXPECT_EQ(cycle_events::StatusWords(ended), QStringLiteral("catch-up ended: 3 sent, 9 left"));
    Event sending;
    sending.kind = Kind::Sending;
    sending.text = QStringLiteral("https://h/p?ID=X&PASSWORD=****");
    EXPECT_EQ(cycle_events::ConsoleLines(sending)[0].severity, Severity::Detail);
    EXPECT_EQ(cycle_events::ConsoleLines(sending, true)[0].severity, Severity::Info);
    // A missed observation's own try shows nothing on the status line.
    Event missed = Ended(upload_outcome::Kind::Accepted, true, 200);
    missed.catchUp = true;
    EXPECT_EQ(cycle_events::StatusWords(missed), QString());
    EXPECT_EQ(cycle_events::SeverityOf(missed), Severity::Detail);
}

// A station that stops writing is one warning, and its return one line of information.
TEST(CycleEvents, StationQuietAndBack) {
    Event quiet;
    quiet.kind = Kind::StationQuiet;
    quiet.text = QStringLiteral("Station data unchanged since 09:58: is the station's program running?");
    ASSERT_EQ(cycle_events::ConsoleLines(quiet).size(), 1);
    EXPECT_EQ(cycle_events::ConsoleLines(quiet)[0].severity, Severity::Warning);
    EXPECT_EQ(cycle_events::ConsoleLines(quiet)[0].text, quiet.text);
    EXPECT_EQ(cycle_events::StatusWords(quiet), QString());
    Event back;
    back.kind = Kind::StationBack;
    back.text = QStringLiteral("10:14");
    EXPECT_EQ(cycle_events::ConsoleLines(back)[0].text,
              QStringLiteral("station data changing again (station time 10:14)"));
    EXPECT_EQ(cycle_events::ConsoleLines(back)[0].severity, Severity::Info);
}

TEST(StatusDateTime, ShortDateBlankTimeWithSeconds) {
    const QDateTime moment(QDate(2024, 3, 5), QTime(14, 7, 9));
    EXPECT_EQ(
        cycle_events::StatusDateTime(QLocale(QLocale::English, QLocale::UnitedStates), moment),
        "3/5/24 2:07:09 PM");
    EXPECT_EQ(cycle_events::StatusDateTime(QLocale(QLocale::German, QLocale::Germany), moment),
              "05.03.24 14:07:09");
    EXPECT_EQ(cycle_events::StatusDateTime(QLocale(QLocale::French, QLocale::France), moment),
              "05/03/2024 14:07:09");
}

}  // namespace
