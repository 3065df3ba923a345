// One snapshot of currdat.lst: the sixteen reads and dateutc.
#include "snapshot.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <limits>
#include <map>

#include "currdat_entries.h"
#include "fake_clock.h"
#include "profile_files.h"
#include "test_files.h"

namespace {

using capture_test::FakeClock;
using capture_test::TempFolder;
using wall_clock::TimeOfDay;

using capture_test::CompleteEntries;
using capture_test::CurrdatText;
using capture_test::Entries;

void WriteCurrdat(const TempFolder& dir, const Entries& entries) {
    capture_test::WriteBytes(dir.File("currdat.lst"), CurrdatText(entries));
}


FakeClock Utc() { return FakeClock({10, 0, 0}, {10, 0, 0}); }

TEST(PercentEncode, ByteWise) {
    EXPECT_EQ(snapshot::PercentEncode("2010-05-10 10:40:00"), "2010-05-10%2010%3A40%3A00");
    EXPECT_EQ(snapshot::PercentEncode("AZaz09-._~"), "AZaz09-._~");
    EXPECT_EQ(snapshot::PercentEncode("12,5"), "12%2C5");
    EXPECT_EQ(snapshot::PercentEncode("1&PASSWORD=x"), "1%26PASSWORD%3Dx");
    EXPECT_EQ(snapshot::PercentEncode("a+b/c?d#e%"), "a%2Bb%2Fc%3Fd%23e%25");
    EXPECT_EQ(snapshot::PercentEncode("\xC3\xA9\xFF"), "%C3%A9%FF");
    EXPECT_EQ(snapshot::PercentEncode(std::string("\0\n", 2)), "%00%0A");
    EXPECT_EQ(snapshot::PercentEncode(""), "");
}

struct EpochCase {
    const char* stationTime;
    double offsetHours;
    std::optional<std::int64_t> expected;
};

class StationTimeToEpochTest : public testing::TestWithParam<EpochCase> {};

TEST_P(StationTimeToEpochTest, Converts) {
    EXPECT_EQ(snapshot::StationTimeToEpoch(GetParam().stationTime, GetParam().offsetHours),
              GetParam().expected)
        << GetParam().stationTime;
}

constexpr std::int64_t kMax32 = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kLastOf9999 = 253402300799;

INSTANTIATE_TEST_SUITE_P(
    Numbers, StationTimeToEpochTest,
    testing::Values(
        EpochCase{"2208988800", 0, 0}, EpochCase{"3482476800", 0, 1273488000},
        EpochCase{"3482476800", 2, 1273488000 - 7200},
        EpochCase{"3482476800", -22, 1273488000 + 79200}, EpochCase{"2208988800.5", 0, 0},
        EpochCase{"2208988801.5", 0, 2}, EpochCase{"2208988800,5", 0, 0},
        EpochCase{"2208988802,5", 0, 2}, EpochCase{"2208988800.6", 0, 1},
        EpochCase{"2208988799.5", 0, -0}, EpochCase{"2208988798.5", 0, std::nullopt},
        EpochCase{"4356472447", 0, kMax32}, EpochCase{"4356472448", 0, kMax32 + 1},
        // 2040 and 9000, east and west: the range does not move with the zone.
        EpochCase{"4417977600", 14, 2208988800 - 14 * 3600},
        EpochCase{"4417977600", -12, 2208988800 + 12 * 3600},
        EpochCase{"224054380800", 13, 221845392000 - 13 * 3600},
        EpochCase{"224054380800", -11, 221845392000 + 11 * 3600},
        EpochCase{"255611289599", 0, kLastOf9999},
        EpochCase{"255611289599", -12, kLastOf9999 + 12 * 3600},
        EpochCase{"255611289600", 0, std::nullopt}, EpochCase{"2208988800", 14, -14 * 3600},
        EpochCase{"61505152", 0, std::nullopt}, EpochCase{"0", 0, std::nullopt},
        EpochCase{"3570941557", 0, 1361952757}, EpochCase{" 3482476800 ", 0, 1273488000},
        EpochCase{"+3482476800", 0, 1273488000}, EpochCase{"-1", -613608, std::nullopt},
        EpochCase{"3482476800", 2e6, std::nullopt}, EpochCase{"", 0, std::nullopt},
        EpochCase{"word", 0, std::nullopt}, EpochCase{"1e400", 0, std::nullopt},
        EpochCase{"3.4e9", 0, std::nullopt}, EpochCase{"nan", 0, std::nullopt},
        EpochCase{"inf", 0, std::nullopt}, EpochCase{"-", 0, std::nullopt},
        EpochCase{"+", 0, std::nullopt}, EpochCase{"12,5,3", 0, std::nullopt},
        EpochCase{"1.2.3", 0, std::nullopt}, EpochCase{"3482476800.", 0, std::nullopt},
        EpochCase{".5", 0, std::nullopt}, EpochCase{"0x10", 0, std::nullopt},
        EpochCase{"1 000", 0, std::nullopt}, EpochCase{"--1", 0, std::nullopt},
        EpochCase{"---", 0, std::nullopt}, EpochCase{"3482476800abc", 0, std::nullopt}));

TEST(StationTimeToEpoch, HugeDigitStringsOutOfRange) {
    EXPECT_EQ(snapshot::StationTimeToEpoch(std::string(400, '9'), 0), std::nullopt);
    EXPECT_EQ(snapshot::StationTimeToEpoch(std::string(30, '1'), 0), std::nullopt);
}

TEST(Lire, RealFile) {
    for (auto clock : {Utc(), FakeClock({10, 0, 0}, {12, 0, 0}), FakeClock({22, 30, 0}, {0, 30, 0}),
                       FakeClock({2, 0, 0}, {21, 0, 0}), FakeClock({4, 30, 0}, {10, 0, 0})}) {
        const snapshot::Snapshot snap = snapshot::Lire(CAPTURE_FIXTURES_DIR, clock);
        EXPECT_EQ(snap.values.stationTime, "3570941557");
        EXPECT_EQ(snap.values.dateutc, "2013-02-27 08:12:37");
        const std::array<std::string, 8> service{"247.5", "7.0",  "54",    "70.7",
                                                 "0.01",  "0.17", "29.98", "53.4"};
        EXPECT_EQ(snap.values.service, service);
        EXPECT_EQ(snap.noStationData, "");
        const std::array<std::string, 7> metric{"WSW", "11.2",   "21.5", "0.3",
                                                "4.2", "1015.2", "11.9"};
        EXPECT_EQ(snap.values.metric, metric);
    }
}

// The further entries come from the same read: indoor values, gust, the running rain total,
// absolute pressure and the rest, "---" as the station wrote it; a file without them leaves
// them empty and the station data whole.
TEST(Lire, FurtherEntriesOfTheRealFile) {
    FakeClock clock = Utc();
    const snapshot::Snapshot snap = snapshot::Lire(CAPTURE_FIXTURES_DIR, clock);
    const std::array<std::string, 16> further{"21.4",   "70.5",  "48",  "18.7", "11.6", "3.1",
                                              "612.9",  "24.13", "1003.4", "29.63", "---",
                                              "---",    "21.5",  "70.7",  "---",  "---"};
    EXPECT_EQ(snap.values.further, further);

    TempFolder dir;
    WriteCurrdat(dir, CompleteEntries());
    const snapshot::Snapshot plain = snapshot::Lire(dir.path(), clock);
    for (const std::string& value : plain.values.further) EXPECT_EQ(value, "");
    EXPECT_EQ(plain.noStationData, "");
}

// The real file as other station programs write it: UTF-16 either way round, or lines
// ended by CR alone. Each gives the same snapshot as the original.
TEST(Lire, UnicodeAndOldMacFilesReadAsTheOriginal) {
    const std::string original = capture_test::ReadBytes(std::string(CAPTURE_FIXTURES_DIR) + "/currdat.lst");
    ASSERT_FALSE(original.empty());
    const auto utf16 = [&original](bool little) {
        std::string text = little ? "\xFF\xFE" : "\xFE\xFF";
        for (const char c : original) {
            const char pair[2] = {little ? c : '\0', little ? '\0' : c};
            text.append(pair, 2);
        }
        return text;
    };
    std::string oldMac = original;
    oldMac.erase(std::remove(oldMac.begin(), oldMac.end(), '\n'), oldMac.end());
    FakeClock clock = Utc();
    for (const std::string& variant : {utf16(true), utf16(false), oldMac}) {
        TempFolder dir;
        capture_test::WriteBytes(dir.File("currdat.lst"), variant);
        const snapshot::Snapshot snap = snapshot::Lire(dir.path(), clock);
        EXPECT_EQ(snap.noStationData, "");
        EXPECT_EQ(snap.values.dateutc, "2013-02-27 08:12:37");
        EXPECT_EQ(snap.values.service[3], "70.7");
        EXPECT_EQ(snap.values.metric[0], "WSW");
    }
}

TEST(CurrdatAsBytes, MakesUtf16Utf8AndLeavesTheRestAlone) {
    const std::pair<std::string, std::string> cases[] = {
        {std::string("\xFF\xFE" "a\0\xE9\0\xAC\x20", 8), "a\xC3\xA9\xE2\x82\xAC"},  // a, é, €
        {std::string("\xFE\xFF\xD8\x3D\xDE\x00", 6), "\xF0\x9F\x98\x80"},          // a pair
        {"a=1\rb=2\r", "a=1\nb=2\n"},
        {"a=1\r\nb=2\r\n", "a=1\r\nb=2\r\n"},
        {"\xEF\xBB\xBF" "a=1\n", "\xEF\xBB\xBF" "a=1\n"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(profile_files::CurrdatAsBytes(in), out);
}

TEST(Lire, MissingFileGivesEmptyValues) {
    TempFolder dir;
    FakeClock clock = Utc();
    const snapshot::Snapshot snap = snapshot::Lire(dir.path(), clock);
    EXPECT_EQ(snap.values.dateutc, "");
    for (const auto& v : snap.values.service) EXPECT_EQ(v, "");
    for (const auto& v : snap.values.metric) EXPECT_EQ(v, "");
    EXPECT_NE(snap.noStationData, "");
}

TEST(Lire, OneKeyMissing) {
    TempFolder dir;
    Entries entries = CompleteEntries();
    entries.erase({"rain_1h", "inch"});
    WriteCurrdat(dir, entries);
    FakeClock clock = Utc();
    const snapshot::Snapshot snap = snapshot::Lire(dir.path(), clock);
    EXPECT_EQ(snap.values.service[4], "");
    EXPECT_EQ(snap.values.service[3], "70.7");
    EXPECT_EQ(snap.values.service[5], "0.17");
    EXPECT_EQ(snap.values.dateutc, "2010-05-10 10:40:00");
    EXPECT_EQ(snap.values.metric[3], "0.3");
}

struct StationTimeCase {
    const char* stationTime;
    TimeOfDay utc;
    TimeOfDay local;
    const char* dateutc;
};

class LireStationTimeTest : public testing::TestWithParam<StationTimeCase> {};

TEST_P(LireStationTimeTest, DateutcInEveryZone) {
    const StationTimeCase& c = GetParam();
    TempFolder dir;
    Entries entries = CompleteEntries();
    entries[{"time", "last_actualisation"}] = c.stationTime;
    WriteCurrdat(dir, entries);
    FakeClock clock(c.utc, c.local);
    const snapshot::Snapshot snap = snapshot::Lire(dir.path(), clock);
    EXPECT_EQ(snap.values.dateutc, c.dateutc);
    EXPECT_EQ(snap.values.service[0], "247.5");
}

INSTANTIATE_TEST_SUITE_P(
    Times, LireStationTimeTest,
    testing::Values(StationTimeCase{"", {10, 0, 0}, {12, 0, 0}, ""},
                    StationTimeCase{"not yet", {10, 0, 0}, {12, 0, 0}, ""},
                    StationTimeCase{"0", {10, 0, 0}, {10, 0, 0}, ""},
                    StationTimeCase{"2208988800", {10, 0, 0}, {10, 0, 0}, "1970-01-01 00:00:00"},
                    StationTimeCase{"2208988800", {10, 0, 0}, {12, 0, 0}, "1970-01-01 00:00:00"},
                    StationTimeCase{"2208988800", {15, 0, 0}, {10, 0, 0}, "1970-01-01 00:00:00"},
                    StationTimeCase{"3482476800", {10, 0, 0}, {15, 30, 0}, "2010-05-10 10:40:00"},
                    StationTimeCase{"3482476800", {22, 30, 0}, {0, 30, 0}, "2010-05-10 10:40:00"},
                    StationTimeCase{"3482476800", {2, 0, 0}, {21, 0, 0}, "2010-05-10 10:40:00"},
                    StationTimeCase{"3482476800", {9, 59, 59}, {12, 0, 0}, "2010-05-10 10:40:00"},
                    StationTimeCase{"3482476800,0", {10, 0, 0}, {12, 0, 0}, "2010-05-10 10:40:00"},
                    StationTimeCase{"2208988800.5", {10, 0, 0}, {10, 0, 0}, "1970-01-01 00:00:00"},
                    StationTimeCase{"2208988801.5", {10, 0, 0}, {10, 0, 0}, "1970-01-01 00:00:02"},
                    StationTimeCase{"4356472447", {10, 0, 0}, {10, 0, 0}, "2038-01-19 03:14:07"},
                    StationTimeCase{"4356472448", {10, 0, 0}, {10, 0, 0}, "2038-01-19 03:14:08"},
                    StationTimeCase{"4417977600", {10, 0, 0}, {23, 0, 0}, "2040-01-01 00:00:00"},
                    StationTimeCase{"4417977600", {10, 0, 0}, {0, 0, 0}, "2040-01-01 00:00:00"},
                    StationTimeCase{"4417977600", {1, 0, 0}, {20, 30, 0}, "2040-01-01 00:00:00"},
                    StationTimeCase{"224054380800", {10, 0, 0}, {23, 0, 0}, "9000-01-01 00:00:00"},
                    StationTimeCase{"224054380800", {10, 0, 0}, {0, 0, 0}, "9000-01-01 00:00:00"},
                    StationTimeCase{"255611289599", {10, 0, 0}, {23, 0, 0}, "9999-12-31 23:59:59"},
                    StationTimeCase{"255611289600", {10, 0, 0}, {23, 0, 0}, ""},
                    StationTimeCase{"1e400", {10, 0, 0}, {10, 0, 0}, ""},
                    StationTimeCase{"nan", {10, 0, 0}, {10, 0, 0}, ""},
                    StationTimeCase{"-", {10, 0, 0}, {10, 0, 0}, ""},
                    StationTimeCase{"12,5,3", {10, 0, 0}, {10, 0, 0}, ""}));

// The mended fault: the clock moves between two readings (local midnight here), yet the
// snapshot reads it once and dateutc stays exact.
TEST(Lire, SingleOffsetReadingCancelsExactly) {
    TempFolder dir;
    WriteCurrdat(dir, CompleteEntries());
    const std::vector<FakeClock::Reading> midnight{{{21, 59, 59}, {23, 59, 59}},
                                                   {{22, 0, 0}, {0, 0, 0}}};
    const std::vector<FakeClock::Reading> secondTicks{{{9, 59, 59}, {11, 59, 59}},
                                                      {{9, 59, 59}, {12, 0, 0}}};
    for (const auto& readings : {midnight, secondTicks}) {
        FakeClock clock(readings);
        const snapshot::Snapshot snap = snapshot::Lire(dir.path(), clock);
        EXPECT_EQ(snap.values.dateutc, "2010-05-10 10:40:00");
        EXPECT_EQ(clock.utcCalls(), 1);
        EXPECT_EQ(clock.localCalls(), 1);
    }
    // Read twice, as the two-reading path would, the same clock is a day off.
    FakeClock clock(midnight);
    const double first = wall_clock::OffsetHoursValue(wall_clock::UtcOffsetHours(clock));
    const auto s = snapshot::StationTimeToEpoch("3482476800", first);
    ASSERT_TRUE(s.has_value());
    EXPECT_EQ(wall_clock::FormatEpochDate(clock, snapshot::kDatePattern, *s),
              "2010-05-09 10:40:00");
}

TEST(Lire, DecimalCommaValue) {
    TempFolder dir;
    Entries entries = CompleteEntries();
    entries[{"outdoor_temperature", "deg_F"}] = "12,5";
    WriteCurrdat(dir, entries);
    FakeClock clock = Utc();
    const snapshot::Snapshot snap = snapshot::Lire(dir.path(), clock);
    EXPECT_EQ(snap.values.service[3], "12,5");
}

TEST(Lire, MetricOnlyChangeLeavesTheServiceValues) {
    TempFolder dir;
    Entries entries = CompleteEntries();
    WriteCurrdat(dir, entries);
    FakeClock clock = Utc();
    const snapshot::Snapshot before = snapshot::Lire(dir.path(), clock);
    entries[{"wind_direction", "name"}] = "N";
    entries[{"dewpoint", "deg_C"}] = "-3.0";
    entries[{"pressure_relative", "hpa"}] = "990.1";
    WriteCurrdat(dir, entries);
    const snapshot::Snapshot after = snapshot::Lire(dir.path(), clock);
    EXPECT_EQ(after.values.service, before.values.service);
    EXPECT_EQ(after.values.dateutc, before.values.dateutc);
    EXPECT_EQ(after.values.metric[0], "N");
    EXPECT_EQ(after.values.metric[5], "990.1");
    EXPECT_EQ(after.values.metric[6], "-3.0");
}

// A snapshot without a station time says why, in words that name the folder or the file.
struct NoDataCase {
    const char* name;
    std::string (*prepare)(const TempFolder& dir);  // returns the folder to read
    std::string (*reason)(const std::string& folder);
};

class NoStationDataTest : public testing::TestWithParam<NoDataCase> {};

TEST_P(NoStationDataTest, SaysWhy) {
    TempFolder dir;
    const std::string folder = GetParam().prepare(dir);
    FakeClock clock = Utc();
    const snapshot::Snapshot snap = snapshot::Lire(folder, clock);
    EXPECT_EQ(snap.noStationData, GetParam().reason(folder));
    EXPECT_EQ(snap.values.dateutc, "");
}

Entries WithoutTime() {
    Entries entries = CompleteEntries();
    entries.erase({"time", "last_actualisation"});
    return entries;
}

INSTANTIATE_TEST_SUITE_P(
    Reasons, NoStationDataTest,
    testing::Values(NoDataCase{"MissingFolder", [](const TempFolder& d) { return d.File("gone"); },
                               [](const std::string& f) { return "folder not found: " + f; }},
                    NoDataCase{
                        "MissingFile", [](const TempFolder& d) { return d.path(); },
                        [](const std::string& f) { return "currdat.lst not found in " + f; }},
                    NoDataCase{"Directory",
                               [](const TempFolder& d) {
                                   std::filesystem::create_directory(d.File("currdat.lst"));
                                   return d.path();
                               },
                               [](const std::string& f) {
                                   return "currdat.lst in " + f + " is not a regular file";
                               }},
                    NoDataCase{"Fifo",
                               [](const TempFolder& d) {
                                   ::mkfifo(d.File("currdat.lst").c_str(), 0600);
                                   return d.path();
                               },
                               [](const std::string& f) {
                                   return "currdat.lst in " + f + " is not a regular file";
                               }},
                    NoDataCase{"Oversized",
                               [](const TempFolder& d) {
                                   WriteCurrdat(d, CompleteEntries());
                                   std::filesystem::resize_file(
                                       d.File("currdat.lst"), profile_files::kMaxCurrdatBytes + 1);
                                   return d.path();
                               },
                               [](const std::string& f) {
                                   return "currdat.lst in " + f + " is too large (over 16 MiB)";
                               }},
                    NoDataCase{"NoTimeSection",
                               [](const TempFolder& d) {
                                   WriteCurrdat(d, WithoutTime());
                                   return d.path();
                               },
                               [](const std::string&) {
                                   return std::string("no station time in currdat.lst");
                               }},
                    NoDataCase{"TimeNotANumber",
                               [](const TempFolder& d) {
                                   Entries entries = CompleteEntries();
                                   entries[{"time", "last_actualisation"}] = "---";
                                   WriteCurrdat(d, entries);
                                   return d.path();
                               },
                               [](const std::string&) {
                                   return std::string("no usable station time in currdat.lst");
                               }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Lire, CompleteFileHasStationData) {
    TempFolder dir;
    WriteCurrdat(dir, CompleteEntries());
    FakeClock clock = Utc();
    EXPECT_EQ(snapshot::Lire(dir.path(), clock).noStationData, "");
}

}  // namespace

namespace {

Entries WithoutRain() {
    Entries entries = CompleteEntries();
    for (const char* key : {"inch", "mm"}) {
        entries.erase({"rain_1h", key});
        entries.erase({"rain_24h", key});
    }
    return entries;
}

// The complete file cut in the middle of a line, as a reader finds it while the station's
// program is writing.
std::string HalfWritten(const Entries& entries) {
    const std::string text = CurrdatText(entries);
    std::size_t cut = text.size() / 2;
    while (text[cut - 1] == '\r' || text[cut - 1] == '\n') ++cut;
    return text.substr(0, cut);
}

// The text without the line ends after its last line, as some programs write it.
std::string WithoutLastLineEnd(std::string text) {
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n')) text.pop_back();
    return text;
}

profile_files::CurrdatText Read(std::string text, bool changed = false) {
    profile_files::CurrdatText read;
    read.text = std::move(text);
    read.changedWhileRead = changed;
    return read;
}

TEST(TornReadSign, WhatATornWriteLooksLike) {
    const std::string whole = CurrdatText(CompleteEntries());
    profile_files::CurrdatText unreadable;
    unreadable.problem = "currdat.lst not found in /x";
    struct Case {
        const char* name;
        profile_files::CurrdatText read;
        bool torn;
    };
    const Case cases[] = {
        {"Whole", Read(whole), false},
        {"AnotherSetOfEntries", Read(CurrdatText(WithoutRain())), false},
        {"NoEntryAtAll", Read("[header]\r\n"), false},
        {"LinesEndedByLineFeeds", Read("[time]\nlast_actualisation=3482476800\n"), false},
        {"LinesEndedByCarriageReturns", Read("[time]\rlast_actualisation=3482476800\r"), false},
        {"ChangedWhileRead", Read(whole, true), true},
        {"Empty", Read(""), true},
        {"CutInAValue", Read(whole.substr(0, whole.find("1015.2") + 4)), true},
        {"CutInAKey", Read(whole.substr(0, whole.find("deg_F") + 3)), true},
        {"CutInASectionHeader", Read(whole.substr(0, whole.find("[time]") + 3)), true},
        {"CutBeforeTheLastLineEnd", Read(WithoutLastLineEnd(whole)), true},
        {"GrownBeforeItsBytesLanded", Read(whole + std::string(512, '\0') + "\r\n"), true},
        {"CannotBeRead", unreadable, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(!snapshot::TornReadSign(c.read).empty(), c.torn) << c.name;
}

// Each case: the file the first read finds, what the file holds after each pause (nothing
// written when null or unchanged), and what LireWhole gives. No read ever depends on what an
// earlier snapshot held, so the first read of a process is judged as any other.
TEST(LireWhole, ReadsAgainOnlyWhatATornWriteLeft) {
    const std::string whole = CurrdatText(CompleteEntries());
    const std::string withoutLastLineEnd = WithoutLastLineEnd(whole);
    struct Case {
        const char* name;
        std::string first;
        std::function<std::string(int pause)> duringPause;
        int pauses;
        bool incomplete;
        bool rainPresent;
    };
    const std::vector<Case> cases{
        {"Whole", whole, nullptr, 0, false, true},
        {"AnEntryLeftOut", CurrdatText(WithoutRain()), nullptr, 0, false, false},
        {"HalfWrittenThenWhole", HalfWritten(CompleteEntries()), [&](int) { return whole; }, 1,
         false, true},
        {"EmptyThenWhole", "", [&](int) { return whole; }, 1, false, true},
        {"GarbageThenWhole", "\x8f\x01garbage[tim", [&](int) { return whole; }, 1, false, true},
        {"HalfWrittenThenAnotherSetOfEntries", HalfWritten(CompleteEntries()),
         [](int) { return CurrdatText(WithoutRain()); }, 1, false, false},
        {"StillBeingWritten", HalfWritten(CompleteEntries()),
         [](int pause) {
             Entries entries = CompleteEntries();
             entries[{"dewpoint", "deg_C"}] = std::to_string(pause);
             return HalfWritten(entries);
         },
         4, true, false},
        {"TwoTornTextsByTurns", HalfWritten(CompleteEntries()),
         [](int pause) {
             return pause % 2 == 1 ? HalfWritten(WithoutRain()) : HalfWritten(CompleteEntries());
         },
         4, true, false},
        {"NoLastLineEndAtRest", withoutLastLineEnd, nullptr, snapshot::kRereadsAtRest, false,
         true},
        {"NoLastLineEndAtRestAfterAChange", HalfWritten(CompleteEntries()),
         [&](int) { return withoutLastLineEnd; }, 1 + snapshot::kRereadsAtRest, false, true},
    };
    FakeClock clock = Utc();
    for (const Case& c : cases) {
        TempFolder dir;
        capture_test::WriteBytes(dir.File("currdat.lst"), c.first);
        int pauses = 0;
        const snapshot::Snapshot snap = snapshot::LireWhole(dir.path(), clock, 4, [&] {
            ++pauses;
            if (!c.duringPause) return;
            // A text the file holds already is not written again: the file is at rest.
            const std::string text = c.duringPause(pauses);
            if (text != capture_test::ReadBytes(dir.File("currdat.lst")))
                capture_test::WriteBytes(dir.File("currdat.lst"), text);
        });
        EXPECT_EQ(pauses, c.pauses) << c.name;
        EXPECT_EQ(snap.noStationData, c.incomplete ? std::string(snapshot::kIncomplete) : "")
            << c.name;
        if (c.incomplete) continue;
        EXPECT_EQ(snap.values.dateutc, "2010-05-10 10:40:00") << c.name;
        EXPECT_EQ(snap.values.service[4], c.rainPresent ? "0.01" : "") << c.name;
        EXPECT_EQ(snap.values.service[1], "7.0") << c.name;
    }
}

TEST(LireWhole, AFileThatCannotBeReadSaysSoAtOnce) {
    FakeClock clock = Utc();
    TempFolder empty;
    int pauses = 0;
    EXPECT_EQ(snapshot::LireWhole(empty.path(), clock, 4, [&] { ++pauses; }).noStationData,
              "currdat.lst not found in " + empty.path());
    EXPECT_EQ(pauses, 0);
}

}  // namespace
