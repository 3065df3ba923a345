// The INI reader and writer: lookup rules, in-place edits, and writes that never leave a
// broken file behind.
#include "ini_file.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>

#include "line_search.h"
#include "test_files.h"

namespace {

using capture_test::ReadBytes;
using capture_test::TempFolder;
using capture_test::WriteBytes;

struct FindCase {
    const char* name;
    std::string content;
    const char* section;
    const char* key;
    std::string expected;
};

class FindValueTest : public testing::TestWithParam<FindCase> {};

// FindValues both ways, line by line and by the search for the lines that may matter (the
// way a text beyond a few kilobytes is read): each value the same, found or not.
void FindBothWays(std::string_view content, std::span<const ini::Lookup> lookups,
                  ini::LineEnds ends, std::vector<std::string_view>& values) {
    values = ini::FindValues(content, lookups, ends, 0);
    const std::vector<std::string_view> byLines =
        ini::FindValues(content, lookups, ends, content.size());
    ASSERT_EQ(byLines.size(), values.size());
    for (std::size_t i = 0; i < values.size(); ++i) {
        ASSERT_EQ(byLines[i], values[i]) << "lookup " << i << " in \"" << content << "\"";
        ASSERT_EQ(byLines[i].data() == nullptr, values[i].data() == nullptr)
            << "lookup " << i << " in \"" << content << "\"";
    }
}

TEST_P(FindValueTest, ReadsTheValue) {
    const FindCase& c = GetParam();
    EXPECT_EQ(ini::FindValue(c.content, c.section, c.key), c.expected);
}

// The one-pass lookup of many names gives each what its own lookup gives.
TEST_P(FindValueTest, OnePassGivesTheSameValues) {
    const FindCase& c = GetParam();
    const ini::Lookup lookups[] = {{"b", "k"}, {c.section, c.key}, {"a", "x"},
                                   {"a", "k"}, {c.section, c.key}, {"A", "K"}};
    std::vector<std::string_view> values;
    ASSERT_NO_FATAL_FAILURE(FindBothWays(c.content, lookups, ini::LineEnds::Lf, values));
    ASSERT_EQ(values.size(), std::size(lookups));
    for (std::size_t i = 0; i < values.size(); ++i) {
        EXPECT_EQ(values[i], ini::FindValue(c.content, lookups[i].section, lookups[i].key)) << i;
    }
    EXPECT_EQ(values[1], c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Lookup, FindValueTest,
    testing::Values(
        FindCase{"Plain", "[a]\nk=v\n", "a", "k", "v"},
        FindCase{"DoubleQuotes", "[a]\nk=\"21.4\"\n", "a", "k", "21.4"},
        FindCase{"SingleQuotes", "[a]\nk='21.4'\n", "a", "k", "21.4"},
        FindCase{"MismatchedQuotesKept", "[a]\nk=\"21.4'\n", "a", "k", "\"21.4'"},
        FindCase{"LoneQuoteKept", "[a]\nk=\"\n", "a", "k", "\""},
        FindCase{"BlanksInsideQuotesKept", "[a]\nk=\" x \"\n", "a", "k", " x "},
        FindCase{"EmptyQuotes", "[a]\nk=\"\"\n", "a", "k", ""},
        FindCase{"CaseOfNames", "[TIME]\nLAST_Actualisation=5\n", "time", "last_actualisation",
                 "5"},
        FindCase{"CaseOfQuery", "[time]\nlast_actualisation=5\n", "Time", "LAST_ACTUALISATION",
                 "5"},
        FindCase{"MissingSection", "[a]\nk=v\n", "b", "k", ""},
        FindCase{"MissingKey", "[a]\nk=v\n", "a", "x", ""},
        FindCase{"NothingAfterEquals", "[a]\nk=\n", "a", "k", ""},
        FindCase{"EmptyText", "", "a", "k", ""},
        FindCase{"FirstKeyWins", "[a]\nk=1\nk=2\n", "a", "k", "1"},
        FindCase{"FirstSectionWins", "[a]\nk=1\n[b]\nk=3\n[a]\nk=2\n", "a", "k", "1"},
        FindCase{"LaterDuplicateSectionUnread", "[a]\nx=1\n[A]\nk=2\n", "a", "k", ""},
        FindCase{"SemicolonAndHashComments", "[a]\n;k=1\n#k=2\n  ; k=4\nk=3\n", "a", "k", "3"},
        FindCase{"CommentedHeaderIsNoSection", "; [b]\n[a]\nk=1\n", "b", "k", ""},
        FindCase{"BlanksAroundNamesAndValue", "  [ a ]  \n  k  =  v w  \n", "a", "k", "v w"},
        FindCase{"TabsTrimmed", "[a]\n\tk\t=\tv\t\n", "a", "k", "v"},
        FindCase{"CrLf", "\r\n[a]\r\nk=\"v\"\r\n\r\n[b]\r\nk=w\r\n", "a", "k", "v"},
        FindCase{"CrLfUnquoted", "[a]\r\nk=v\r\n", "a", "k", "v"},
        FindCase{"ByteOrderMark", "\xEF\xBB\xBF[a]\nk=v\n", "a", "k", "v"},
        FindCase{"SplitAtFirstEquals", "[a]\ncomment=-1=not valid, 0=rain, 1=cloud\n", "a",
                 "comment", "-1=not valid, 0=rain, 1=cloud"},
        FindCase{"KeyBeforeAnySectionIgnored", "k=0\n[a]\nk=1\n", "a", "k", "1"},
        FindCase{"NoFinalLineEnding", "[a]\nk=v", "a", "k", "v"},
        FindCase{"KeyOfNextSectionNotTaken", "[a]\n[b]\nk=v\n", "a", "k", ""},
        FindCase{"LineWithoutEqualsIgnored", "[a]\nnoequals\nk=v\n", "a", "k", "v"},
        FindCase{"UnterminatedHeaderNamesRest", "[a\nk=v\n", "a", "k", "v"},
        FindCase{"BracketInValueIsNoHeader", "[x]\nv=[a]\nk=0\n[a]\nk=1\n", "a", "k", "1"},
        FindCase{"IndentedHeaderAfterOthers", "[x]\ny=1 [a]\n \t[a]\nk=1\n", "a", "k", "1"},
        FindCase{"MissingSensorText", "[a]\nk=\"---\"\n", "a", "k", "---"},
        FindCase{"KeyPrefixNotMatched", "[a]\nkk=1\nk=2\n", "a", "k", "2"},
        FindCase{"ValueNotCutHere", "[a]\nk=" + std::string(300, 'x') + "\n", "a", "k",
                 std::string(300, 'x')}),
    [](const auto& info) { return std::string(info.param.name); });

// Line ends as station programs write them, and texts where the one pass could misread
// them: CR alone, none at all, mixed ends (a lone CR then is a blank), a header last
// without a line end, a section named as a wanted one begins, '[' inside values.
struct EndsCase {
    const char* name;
    std::string content;
    ini::LineEnds ends;
    const char* section;
    const char* key;
    std::string expected;
};

class LineEndsTest : public testing::TestWithParam<EndsCase> {};

// The text as the one pass reads it: each CR a line end when it holds no '\n'.
std::string WithCrAsLf(std::string text) {
    if (text.find('\n') == std::string::npos) std::replace(text.begin(), text.end(), '\r', '\n');
    return text;
}

TEST_P(LineEndsTest, ReadAsIfEachEndWereANewline) {
    const EndsCase& c = GetParam();
    EXPECT_EQ(ini::LineEndsOf(c.content), c.ends);
    const ini::Lookup lookups[] = {{"b", "k"}, {c.section, c.key}, {"a", "x"}, {"ab", "k"}};
    std::vector<std::string_view> values;
    ASSERT_NO_FATAL_FAILURE(FindBothWays(c.content, lookups, c.ends, values));
    const std::string asLf = WithCrAsLf(c.content);
    for (std::size_t i = 0; i < values.size(); ++i)
        EXPECT_EQ(values[i], ini::FindValue(asLf, lookups[i].section, lookups[i].key)) << i;
    EXPECT_EQ(values[1], c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Ends, LineEndsTest,
    testing::Values(
        EndsCase{"CrOnly", "[a]\rk=v\r", ini::LineEnds::Cr, "a", "k", "v"},
        EndsCase{"CrOnlyQuotedAndBlanks", "\r\r [ a ] \r\r  k = \"v w\" \r", ini::LineEnds::Cr, "a",
                 "k", "v w"},
        EndsCase{"CrOnlyNoFinalEnd", "[b]\rk=1\r[a]\rk=v", ini::LineEnds::Cr, "a", "k", "v"},
        EndsCase{"CrOnlyHeaderLastWithoutEnd", "[b]\rk=1\r[a]", ini::LineEnds::Cr, "a", "k", ""},
        EndsCase{"LfHeaderLastWithoutEnd", "[b]\nk=1\n[a", ini::LineEnds::Lf, "a", "k", ""},
        EndsCase{"CrOnlyEmptyLinesBeforeKey", "[a]\r\r\r\rk=1\r", ini::LineEnds::Cr, "a", "k", "1"},
        EndsCase{"CrOnlyIndentedHeader", "[x]\ry=1 [a]\r \t[a]\rk=1\r", ini::LineEnds::Cr, "a", "k",
                 "1"},
        EndsCase{"CrOnlyBracketInValue", "[x]\rv=[a]\rk=0\r[a]\rk=1\r", ini::LineEnds::Cr, "a", "k",
                 "1"},
        EndsCase{"CrOnlyPrefixOfWantedSection", "[a]\rk=1\r[ab]\rk=2\r", ini::LineEnds::Cr, "ab",
                 "k", "2"},
        EndsCase{"WantedIsPrefixOfSection", "[ab]\rk=1\r[a]\rk=2\r", ini::LineEnds::Cr, "a", "k",
                 "2"},
        EndsCase{"CrOnlyLaterSameSectionIgnored", "[a]\rx=1\r[A]\rk=2\r", ini::LineEnds::Cr, "a",
                 "k", ""},
        EndsCase{"CrOnlyFirstKeyWins", "[a]\rK=1\rk=2\r", ini::LineEnds::Cr, "a", "k", "1"},
        EndsCase{"MixedLoneCrIsABlank", "[a]\rk=1\n[b]\nk=2\n", ini::LineEnds::Lf, "a", "k", ""},
        EndsCase{"MixedCrLfAndLf", "[b]\r\nk=1\n[a]\r\nk=2\r\n", ini::LineEnds::Lf, "a", "k", "2"},
        EndsCase{"MixedLoneCrInsideValue", "[a]\nk=1\r2\n", ini::LineEnds::Lf, "a", "k", "1\r2"},
        EndsCase{"CrLfFirstThenLoneCr", "[a]\r\nx=1\rk=2\r", ini::LineEnds::Lf, "a", "k", ""},
        EndsCase{"NoLineEnds", "[a] k=v", ini::LineEnds::None, "a", "k", ""},
        EndsCase{"NoLineEndsKeyOnly", "k=v", ini::LineEnds::None, "a", "k", ""},
        EndsCase{"Empty", "", ini::LineEnds::None, "a", "k", ""}),
    [](const auto& info) { return std::string(info.param.name); });

struct WriteCase {
    const char* name;
    std::string content;
    const char* section;
    const char* key;
    const char* value;
    std::string expected;
};

class WithValueTest : public testing::TestWithParam<WriteCase> {};

TEST_P(WithValueTest, EditsOnlyTheEntry) {
    const WriteCase& c = GetParam();
    const std::string edited = ini::WithValue(c.content, c.section, c.key, c.value);
    EXPECT_EQ(edited, c.expected);
    EXPECT_EQ(ini::FindValue(edited, c.section, c.key), c.value);
}

INSTANTIATE_TEST_SUITE_P(
    Edits, WithValueTest,
    testing::Values(
        WriteCase{"NewText", "", "s", "k", "v", "[s]\nk=v\n"},
        WriteCase{"SectionAppendedAtEnd", "[WUnderground]\r\nID=IX1\r\n", "Morvent", "AutoSending",
                  "1", "[WUnderground]\r\nID=IX1\r\n[Morvent]\r\nAutoSending=1\r\n"},
        WriteCase{"SectionAfterUnendedLastLine", "[a]\nx=1", "s", "k", "v", "[a]\nx=1\n[s]\nk=v\n"},
        WriteCase{"KeyAppendedBeforeBlankLines", "[a]\nx=1\n\n\n[b]\ny=2\n", "a", "k", "v",
                  "[a]\nx=1\nk=v\n\n\n[b]\ny=2\n"},
        WriteCase{"KeyAppendedToLastSection", "[a]\nx=1\n[b]\ny=2\n\n", "b", "k", "v",
                  "[a]\nx=1\n[b]\ny=2\nk=v\n\n"},
        WriteCase{"KeyAfterUnendedLastLine", "[a]\nx=1", "a", "k", "v", "[a]\nx=1\nk=v\n"},
        WriteCase{"KeyIntoEmptySection", "[a]\n\n[b]\n", "a", "k", "v", "[a]\nk=v\n\n[b]\n"},
        WriteCase{"KeyUnderUnendedHeader", "[a]", "a", "k", "v", "[a]\nk=v\n"},
        WriteCase{"ReplacedWhereItStands", "; note\n[a]\nx = \"1\"  \ny=2\n", "a", "x", "9",
                  "; note\n[a]\nx =9\ny=2\n"},
        WriteCase{"ReplacedKeepsWrittenCase", "[A]\nX=1\n[b]\n", "a", "x", "2", "[A]\nX=2\n[b]\n"},
        WriteCase{"ReplacedInCrLfText", "\r\n[time]\r\nk=\"1\"\r\n\r\n[b]\r\nz=3\r\n", "time", "k",
                  "2", "\r\n[time]\r\nk=2\r\n\r\n[b]\r\nz=3\r\n"},
        WriteCase{"CrLfKeyAppended", "\r\n[a]\r\nx=1\r\n\r\n[b]\r\n", "a", "k", "v",
                  "\r\n[a]\r\nx=1\r\nk=v\r\n\r\n[b]\r\n"},
        WriteCase{"EmptyValueLeavesKeyEquals", "[a]\nk=1\n", "a", "k", "", "[a]\nk=\n"},
        WriteCase{"EmptyValueNewKey", "[a]\n", "a", "k", "", "[a]\nk=\n"},
        WriteCase{"FirstDuplicateSectionTakesIt", "[a]\nx=1\n[a]\nk=2\n", "a", "k", "3",
                  "[a]\nx=1\nk=3\n[a]\nk=2\n"},
        WriteCase{"FirstDuplicateKeyReplaced", "[a]\nk=1\nk=2\n", "a", "k", "3", "[a]\nk=3\nk=2\n"},
        WriteCase{"ByteOrderMarkKept", "\xEF\xBB\xBF[a]\nk=1\n", "a", "k", "2",
                  "\xEF\xBB\xBF[a]\nk=2\n"},
        WriteCase{"ValueWrittenUnchanged", "[a]\n", "a", "k", "x=\"y\" z", "[a]\nk=x=\"y\" z\n"},
        WriteCase{"CommentsAndOtherLinesKept", "[a]\n# c1\nother line\nk=1\n; c2\n[b]\n", "a", "k",
                  "22", "[a]\n# c1\nother line\nk=22\n; c2\n[b]\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ReadProfileString, CutsLongValuesAt254Bytes) {
    TempFolder dir;
    const std::string path = dir.File("x.ini");
    const std::string longValue = std::string(254, 'a') + std::string(46, 'b');
    WriteBytes(path, "[a]\nlong=\"" + longValue + "\"\nexact=" + std::string(254, 'c') + "\n");
    EXPECT_EQ(ini::ReadProfileString(path, "a", "long"), std::string(254, 'a'));
    EXPECT_EQ(ini::ReadProfileString(path, "a", "exact"), std::string(254, 'c'));
    EXPECT_EQ(ini::ReadProfileStringWhole(path, "a", "long"), longValue);
}

TEST(ReadProfileString, UnreadableFilesReadEmpty) {
    TempFolder dir;
    EXPECT_EQ(ini::ReadProfileString(dir.File("missing.ini"), "a", "k"), "");
    EXPECT_EQ(ini::ReadProfileString(dir.path(), "a", "k"), "");  // a folder
    ASSERT_EQ(::mkfifo(dir.File("fifo").c_str(), 0600), 0);
    EXPECT_EQ(ini::ReadProfileString(dir.File("fifo"), "a", "k"), "");  // must not hang
    EXPECT_FALSE(ini::ReadFileBytes(dir.File("missing.ini")).has_value());
}

TEST(WriteProfileString, NewFileHasMode0600AndNoLeftovers) {
    TempFolder dir;
    const std::string path = dir.File("morvent.cfg");
    const mode_t old = ::umask(0);  // even a permissive umask gives a private file
    const ini::WriteStatus status = ini::WriteProfileString(path, "Morvent", "TInterval", "10");
    ::umask(old);
    ASSERT_TRUE(status) << status.error;
    EXPECT_EQ(capture_test::ModeOf(path), 0600);
    EXPECT_EQ(ReadBytes(path), "[Morvent]\nTInterval=10\n");
    EXPECT_EQ(capture_test::Listing(dir.path()), "morvent.cfg\n");
}

TEST(WriteProfileString, ExistingModeKept) {
    TempFolder dir;
    const std::string path = dir.File("morvent.cfg");
    WriteBytes(path, "[Morvent]\nTInterval=10\n");
    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_TRUE(ini::WriteProfileString(path, "Morvent", "TInterval", "20"));
    EXPECT_EQ(capture_test::ModeOf(path), 0640);
}

TEST(WriteProfileString, RealFileKeepsEveryOtherByte) {
    TempFolder dir;
    const std::string path = dir.File("currdat.lst");
    const std::string original = ReadBytes(capture_test::FixturePath("currdat.lst"));
    ASSERT_FALSE(original.empty());
    WriteBytes(path, original);
    ASSERT_TRUE(ini::WriteProfileString(path, "TIME", "Last_Actualisation", "1"));

    std::string expected = original;
    const std::string before = "last_actualisation=\"3570941557\"";
    const std::size_t at = expected.find(before);
    ASSERT_NE(at, std::string::npos);
    expected.replace(at, before.size(), "last_actualisation=1");
    EXPECT_EQ(ReadBytes(path), expected);
}

TEST(WriteProfileString, StaleTemporaryFilesRemoved) {
    TempFolder dir;
    const std::string path = dir.File("morvent.cfg");
    WriteBytes(path + ".tmp-Ab12Cd", "[half");
    WriteBytes(dir.File("other.cfg.tmp-Ab12Cd"), "not ours");
    ASSERT_TRUE(ini::WriteProfileString(path, "a", "k", "v"));
    EXPECT_EQ(capture_test::Listing(dir.path()), "morvent.cfg\nother.cfg.tmp-Ab12Cd\n");
}

struct FailureCase {
    const char* name;
    std::string (*prepare)(const TempFolder& dir);  // returns the path to write
    const char* reason;
};

class FailedWriteTest : public testing::TestWithParam<FailureCase> {};

TEST_P(FailedWriteTest, ReportsAndChangesNothing) {
    TempFolder dir;
    const std::string path = GetParam().prepare(dir);
    const std::string listing = capture_test::Listing(dir.path());
    const ini::WriteStatus status = ini::WriteProfileString(path, "Morvent", "Pos_Top", "1200");
    EXPECT_FALSE(status);
    EXPECT_EQ(status.error, "cannot write " + path + ": " + GetParam().reason);
    EXPECT_EQ(capture_test::Listing(dir.path()), listing);
}

INSTANTIATE_TEST_SUITE_P(
    Failures, FailedWriteTest,
    testing::Values(FailureCase{"ParentIsAFile",
                                [](const TempFolder& d) {
                                    WriteBytes(d.File("plain"), "x");
                                    return d.File("plain") + "/morvent.cfg";
                                },
                                "Not a directory"},
                    FailureCase{"TargetIsAFolder",
                                [](const TempFolder& d) {
                                    std::filesystem::create_directory(d.File("morvent.cfg"));
                                    return d.File("morvent.cfg");
                                },
                                "Is a directory"},
                    FailureCase{"MissingFolder",
                                [](const TempFolder& d) { return d.File("gone") + "/morvent.cfg"; },
                                "No such file or directory"}),
    [](const auto& info) { return std::string(info.param.name); });

// The disk filling up mid-write, made real with a file-size limit on this process.
TEST(WriteProfileString, WriteCutShortKeepsOldFile) {
    TempFolder dir;
    const std::string path = dir.File("morvent.cfg");
    const std::string old = "[WUnderground]\nID=IX1\n[Morvent]\nTInterval=10\n";
    WriteBytes(path, old);

    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    small.rlim_cur = 16;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const ini::WriteStatus status = ini::WriteProfileString(path, "Morvent", "Pos_Top", "1200");
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previousHandler);

    EXPECT_FALSE(status);
    EXPECT_EQ(status.error, "cannot write " + path + ": File too large");
    EXPECT_EQ(ReadBytes(path), old);
    EXPECT_EQ(capture_test::Listing(dir.path()), "morvent.cfg\n");
}

TEST(WriteProfileString, LineBreakInValueRefused) {
    TempFolder dir;
    const std::string path = dir.File("morvent.cfg");
    WriteBytes(path, "[a]\nk=1\n");
    for (const char* value : {"2\nk2=3", "2\r[b]"}) {
        const ini::WriteStatus status = ini::WriteProfileString(path, "a", "k", value);
        EXPECT_FALSE(status);
        EXPECT_EQ(status.error.rfind("cannot write " + path + ": ", 0), 0u) << status.error;
    }
    EXPECT_FALSE(ini::WriteProfileString(path, "", "k", "v"));
    EXPECT_FALSE(ini::WriteProfileString(path, "a", "", "v"));
    EXPECT_FALSE(ini::WriteProfileString(path, "a]", "k", "v"));
    EXPECT_FALSE(ini::WriteProfileString(path, "a", "k=", "v"));
    EXPECT_EQ(ReadBytes(path), "[a]\nk=1\n");
}

// A set of values is written in one replacement: all stand, or the file is as it was.
TEST(WriteProfileStrings, AllOrNothing) {
    TempFolder dir;
    const std::string path = dir.File("morvent.cfg");
    const std::string old = "[WUnderground]\nID=IOLD\nPASSWORD=old\n";
    WriteBytes(path, old);
    const ini::Entry good[] = {{"WUnderground", "ID", "INEW"},
                               {"WUnderground", "PASSWORD", "new"},
                               {"Morvent", "TInterval", "10"}};
    ASSERT_TRUE(ini::WriteProfileStrings(path, good));
    EXPECT_EQ(ReadBytes(path), "[WUnderground]\nID=INEW\nPASSWORD=new\n[Morvent]\nTInterval=10\n");

    WriteBytes(path, old);
    struct Bad {
        const char* value;
        const char* says;
    };
    for (const Bad& bad :
         {Bad{"/data/a\nb", "the value of Morvent/Pathcurrdat cannot stand in one line"},
          Bad{"\"/data\"", "the value of Morvent/Pathcurrdat would not read back"},
          Bad{" /data", "the value of Morvent/Pathcurrdat would not read back"}}) {
        const ini::Entry entries[] = {{"WUnderground", "ID", "INEW"},
                                      {"WUnderground", "PASSWORD", "new"},
                                      {"Morvent", "Pathcurrdat", bad.value}};
        const ini::WriteStatus status = ini::WriteProfileStrings(path, entries);
        EXPECT_FALSE(status);
        EXPECT_NE(status.error.find(bad.says), std::string::npos) << status.error;
        EXPECT_EQ(ReadBytes(path), old);
        EXPECT_EQ(capture_test::Listing(dir.path()), "morvent.cfg\n");
    }
}

// A settings folder that became read-only: nothing of the set is written.
TEST(WriteProfileStrings, ReadOnlyFolderLeavesTheFile) {
    if (::geteuid() == 0) GTEST_SKIP() << "root writes into read-only folders";
    TempFolder dir;
    const std::string path = dir.File("morvent.cfg");
    WriteBytes(path, "[WUnderground]\nID=IOLD\n");
    ASSERT_EQ(::chmod(dir.path().c_str(), 0500), 0);
    const ini::Entry entries[] = {{"WUnderground", "ID", "INEW"},
                                  {"WUnderground", "PASSWORD", "p"}};
    EXPECT_FALSE(ini::WriteProfileStrings(path, entries));
    ::chmod(dir.path().c_str(), 0700);
    EXPECT_EQ(ReadBytes(path), "[WUnderground]\nID=IOLD\n");
}

TEST(WriteProfileStrings, WritesThroughASymlinkToItsTarget) {
    TempFolder dir;
    std::filesystem::create_directory(dir.File("dotfiles"));
    const std::string target = dir.File("dotfiles/morvent.cfg");
    WriteBytes(target, "[Morvent]\nTInterval=10\n");
    ASSERT_EQ(::chmod(target.c_str(), 0640), 0);
    const std::string link = dir.File("morvent.cfg");
    std::filesystem::create_symlink("dotfiles/morvent.cfg", link);  // relative, as dotfiles do
    ASSERT_TRUE(ini::WriteProfileString(link, "Morvent", "TInterval", "20"));
    EXPECT_TRUE(std::filesystem::is_symlink(link));
    EXPECT_EQ(ReadBytes(target), "[Morvent]\nTInterval=20\n");
    EXPECT_EQ(capture_test::ModeOf(target), 0640);
    EXPECT_EQ(capture_test::Listing(dir.File("dotfiles")), "morvent.cfg\n");
}

TEST(WriteProfileStrings, ReadOnlyFileRefused) {
    TempFolder dir;
    const std::string path = dir.File("morvent.cfg");
    WriteBytes(path, "[Morvent]\nTInterval=10\n");
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    const ini::WriteStatus status = ini::WriteProfileString(path, "Morvent", "TInterval", "20");
    EXPECT_FALSE(status);
    EXPECT_EQ(status.error, "cannot write " + path + ": the file is read-only (chmod u+w " + path +
                                " to allow changes)");
    EXPECT_EQ(ReadBytes(path), "[Morvent]\nTInterval=10\n");
    EXPECT_EQ(capture_test::ModeOf(path), 0444);
}

// A file others can read is tightened once it holds a secret, and only then.
TEST(WriteProfileStrings, TooOpenFileTightenedWhenItHoldsASecret) {
    TempFolder dir;
    const std::string path = dir.File("morvent.cfg");
    WriteBytes(path, "[Morvent]\nTInterval=10\n");
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    const ini::Lookup secrets[] = {{"WUnderground", "PASSWORD"}};
    const ini::Entry interval[] = {{"Morvent", "TInterval", "20"}};
    ASSERT_TRUE(ini::WriteProfileStrings(path, interval, secrets));
    EXPECT_EQ(capture_test::ModeOf(path), 0644);
    const ini::Entry password[] = {{"WUnderground", "PASSWORD", "morvent-sb1:xyz"}};
    ASSERT_TRUE(ini::WriteProfileStrings(path, password, secrets));
    EXPECT_EQ(capture_test::ModeOf(path), 0600);
}

// Two writers at once: only the temporary files of writers that are gone are removed.
TEST(WriteProfileStrings, TemporaryFilesOfRunningWritersStay) {
    TempFolder dir;
    const std::string path = dir.File("morvent.cfg");
    const pid_t gone = ::fork();
    if (gone == 0) ::_exit(0);
    ASSERT_GT(gone, 0);
    ASSERT_EQ(::waitpid(gone, nullptr, 0), gone);
    const std::string running = "morvent.cfg.tmp-1-Ab12Cd";  // pid 1 runs as long as we do
    WriteBytes(dir.File(running), "[half");
    WriteBytes(dir.File("morvent.cfg.tmp-" + std::to_string(gone) + "-Ab12Cd"), "[half");
    ASSERT_TRUE(ini::WriteProfileString(path, "a", "k", "v"));
    EXPECT_EQ(capture_test::Listing(dir.path()), "morvent.cfg\n" + running + "\n");
}

}  // namespace

namespace {

// The one pass gives what single lookups give: on content, and on it with CR alone for
// line ends (all its '\n' taken out), read in place.
void ExpectSameAsSingleLookups(const std::string& content,
                               const std::vector<ini::Lookup>& lookups) {
    std::vector<std::string_view> values;
    ASSERT_NO_FATAL_FAILURE(FindBothWays(content, lookups, ini::LineEnds::Lf, values));
    for (std::size_t i = 0; i < lookups.size(); ++i)
        ASSERT_EQ(values[i], ini::FindValue(content, lookups[i].section, lookups[i].key))
            << "lookup " << i << " in \"" << content << "\"";
    std::string lone = content;
    std::erase(lone, '\n');
    std::vector<std::string_view> inPlace;
    ASSERT_NO_FATAL_FAILURE(FindBothWays(lone, lookups, ini::LineEndsOf(lone), inPlace));
    const std::string asLf = WithCrAsLf(lone);
    for (std::size_t i = 0; i < lookups.size(); ++i)
        ASSERT_EQ(inPlace[i], ini::FindValue(asLf, lookups[i].section, lookups[i].key))
            << "lookup " << i << " in \"" << lone << "\"";
}

// The one pass, which passes over headers no wanted section can start like, against the
// single lookup, which reads every line: the same values for many random texts made of
// the pieces that matter (headers wanted or not, with blanks and cases, entries, comments,
// text before a '[', line ends of every kind, stray characters).
TEST(FindValues, TheSameAsSingleLookupsOnRandomTexts) {
    const std::vector<std::string> pieces{
        "[w]",  "[ w ]", "[W]",    "[\tw]", "[tw]", "[Wind]", "[time]", "[ rain]", "[e_1]",
        "[x]",  "[]",    "[ ]",    "  [w]", "a[w]", "[w",     "[x",     "a=1",     "A = 2",
        "t=3",  "e=\"4\"", "w=5", ";[w]",  "#a=9", "R=6",    "",       "=",       "[",
        "\n",   "\r\n",  "\r",     " ",     "\t",   "w",      "t",      "]"};
    const std::vector<ini::Lookup> lookups{
        {"time", "t"}, {"Wind", "w"}, {"w", "a"}, {" rain ", "R"}, {"tw", "e"}, {"e_1", "t"}};
    std::uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int text = 0; text < 50000; ++text) {
        std::string content;
        const std::size_t length = next() % 14;
        for (std::size_t i = 0; i < length; ++i) {
            content += pieces[next() % pieces.size()];
            if (next() % 2 == 0) content += next() % 3 == 0 ? "\r\n" : "\n";
        }
        ASSERT_NO_FATAL_FAILURE(ExpectSameAsSingleLookups(content, lookups));
    }
}

}  // namespace

namespace {

// The same on longer texts, where the one pass looks at sixteen and sixty-four bytes at a
// time: long lines and values full of '[' and '=', runs of blanks before a header, many
// keys of a wanted section, repeated keys, keys in other cases, lone CRs.
TEST(FindValues, TheSameAsSingleLookupsOnLongTexts) {
    const std::vector<std::string> pieces{
        "[wind_speed]", "[ Wind_Speed ]", "[outdoor_sensor_1]", "[outdoor_temperature]",
        "[time]", "[history]", "[t]", "  \t [time]", "x[time]", "mph=\"6.9\"", "MPH = 7",
        "kmh=11", "Kmh=12", "deg_F=70.7", "DEG_c=21", "last_actualisation=\"3570941557\"",
        "probe_1=\"12.1\"", "d=1", "note=\"" + std::string(70, 'x') + "\"",
        "records=" + std::string(40, '[') + "r]=[r]=[r]", std::string(37, ' ') + "[time]",
        std::string(90, '='), ";[time]", "#mph=1", "k", "\r", "\n", "\r\n", " ", "["};
    const std::vector<ini::Lookup> lookups{
        {"time", "last_actualisation"}, {"wind_speed", "mph"}, {"wind_speed", "kmh"},
        {"outdoor_temperature", "deg_F"}, {"outdoor_temperature", "deg_C"}, {"t", "d"},
        {"history", "records"}};
    std::uint32_t seed = 271828;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int text = 0; text < 4000; ++text) {
        std::string content;
        const std::size_t length = next() % 120;
        for (std::size_t i = 0; i < length; ++i) {
            content += pieces[next() % pieces.size()];
            if (next() % 3 != 0) content += next() % 3 == 0 ? "\r\n" : "\n";
        }
        ASSERT_NO_FATAL_FAILURE(ExpectSameAsSingleLookups(content, lookups));
    }
}

}  // namespace

namespace {

// Sections whose lines begin as a wanted key begins, hundreds of them (the pass then looks
// for a second byte of each key too), and headers named as wanted sections begin, of about
// their lengths: the one pass gives what each name's own lookup gives.
TEST(FindValues, TheSameAsSingleLookupsWhenLinesBeginAsWantedOnes) {
    const std::vector<std::string> pieces{"mph=\"6.9\"",
                                          "MPH = 7",
                                          "mps=3",
                                          " mPs =4",
                                          "mpsx=5",
                                          "kmh=1",
                                          "km=2",
                                          "kmhh=3",
                                          "[wind_speed]",
                                          "[Wind_Speed ]",
                                          "[wind_speeds]",
                                          "[wind_spee]",
                                          "[ wind_speed]",
                                          "[wind_gust]",
                                          "[windchill]",
                                          "[outdoor_sensor_12]",
                                          "[outdoor_temperature]",
                                          "[outdoor_temperatur]",
                                          "v=[wind_speed]",
                                          "[time",
                                          "last_actualisation=9",
                                          "x",
                                          ""};
    const std::vector<ini::Lookup> lookups{
        {"wind_speed", "mps"},          {"wind_speed", "kmh"},
        {"wind_gust", "kmh"},           {"outdoor_temperature", "deg_C"},
        {"time", "last_actualisation"}, {"windchill", "m"}};
    std::uint32_t seed = 31415;
    const auto next = [&seed] {
        seed = seed * 1664525u + 1013904223u;
        return seed >> 8;
    };
    for (int text = 0; text < 300; ++text) {
        std::string content = next() % 2 == 0 ? "[wind_speed]\n" : "[windchill]\r\n";
        const std::size_t repeats = 200 + next() % 400;
        const std::string& repeated = pieces[next() % 4];
        for (std::size_t i = 0; i < repeats; ++i) {
            content += next() % 50 == 0 ? pieces[next() % pieces.size()] : repeated;
            content += next() % 4 == 0 ? "\r\n" : "\n";
        }
        const std::size_t tail = next() % 40;
        for (std::size_t i = 0; i < tail; ++i)
            content += pieces[next() % pieces.size()] + (next() % 3 == 0 ? "\r\n" : "\n");
        for (const bool lone : {false, true}) {
            std::string bytes = content;
            if (lone) std::erase(bytes, '\n');
            std::vector<std::string_view> values;
            ASSERT_NO_FATAL_FAILURE(FindBothWays(bytes, lookups, ini::LineEndsOf(bytes), values));
            const std::string asLf = WithCrAsLf(bytes);
            for (std::size_t i = 0; i < lookups.size(); ++i)
                ASSERT_EQ(values[i], ini::FindValue(asLf, lookups[i].section, lookups[i].key))
                    << "lookup " << i << " in text " << text << (lone ? " with CRs" : "");
        }
    }
}

}  // namespace

namespace {

// Texts long enough for the searches that look at 64 or 128 bytes at a time, each made to
// lead one of them astray: headers named as wanted ones begin (passed by the byte where the
// shortest wanted name of their letter ends), lines that begin as a wanted key does before
// it (the search for a key's first byte and one further on), bytes that fold (bit 0x20) to
// a wanted one. The one pass gives what the single lookup gives, and the value expected.

std::string Times(std::size_t n, const std::string& line) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += line;
    return text;
}

std::string Numbered(std::size_t n, const std::string& before, const std::string& after) {
    std::string text;
    for (std::size_t i = 0; i < n; ++i) text += before + std::to_string(i) + after;
    return text;
}

// Each width of search the machine has, narrowest first; the machine's own again after.
class EveryWidth {
  public:
    ~EveryWidth() { line_search::LimitWidth(line_search::MachineWidth()); }
    template <class Check>
    void Run(Check check) {
        for (const auto width :
             {line_search::Width::Sse2, line_search::Width::Avx2, line_search::Width::Avx512}) {
            if (width > line_search::MachineWidth()) break;
            line_search::LimitWidth(width);
            SCOPED_TRACE(testing::Message() << "width " << static_cast<int>(width));
            check();
        }
    }
};

class LongTextTest : public testing::TestWithParam<FindCase> {
  public:
    static void Check(const FindCase& c);
};

TEST_P(LongTextTest, OnePassGivesTheSameValues) {
    EveryWidth().Run([] { LongTextTest::Check(GetParam()); });
}

void LongTextTest::Check(const FindCase& c) {
    const ini::Lookup lookups[] = {{c.section, c.key},
                                   {"outdoor_humidity", "percent"},
                                   {"outdoor_temperature", "k"},
                                   {"o", "k"},
                                   {"rain_1h", "mm"},
                                   {"rain_total", "mm"},
                                   {"wind_speed", "kmh"},
                                   {"wind_speed", "mps"}};
    for (const bool lone : {false, true}) {
        // With CRs: each line end one CR alone.
        std::string bytes;
        for (std::size_t i = 0; i < c.content.size(); ++i) {
            const char ch = c.content[i];
            if (!lone || ch != '\n')
                bytes += ch;
            else if (i == 0 || c.content[i - 1] != '\r')
                bytes += '\r';
        }
        std::vector<std::string_view> values;
        ASSERT_NO_FATAL_FAILURE(FindBothWays(bytes, lookups, ini::LineEndsOf(bytes), values));
        const std::string asLf = WithCrAsLf(bytes);
        for (std::size_t i = 0; i < std::size(lookups); ++i)
            EXPECT_EQ(values[i], ini::FindValue(asLf, lookups[i].section, lookups[i].key))
                << i << (lone ? " with CRs" : "");
        EXPECT_EQ(values[0], c.expected) << (lone ? "with CRs" : "");
    }
}

INSTANTIATE_TEST_SUITE_P(
    Long, LongTextTest,
    testing::Values(
        FindCase{
            "HeaderAfterLookalikesOfItsLetter",
            Numbered(300, "[outdoor_sensor_", "]\r\nk=1\r\n") + "[Outdoor_Temperature]\r\nk=5\r\n",
            "outdoor_temperature", "k", "5"},
        FindCase{"LookalikeWithTheSameByteWhereTheShortestEnds",
                 Times(300, "[outdoor_humidityx]\npercent=1\n") +
                     "[outdoor_humidity]\npercent=54\n" + Times(20, "x=1\n"),
                 "outdoor_humidity", "percent", "54"},
        FindCase{"HeaderInCapitalsAfterLookalikes",
                 Times(300, "[OUTDOOR_SENSOR]\n") + "[OUTDOOR_HUMIDITY]\nPERCENT=54\n" +
                     Times(40, "x=1\n"),
                 "outdoor_humidity", "percent", "54"},
        FindCase{"HeaderWithBlanksInsideItsBrackets",
                 Times(300, "[outdoor_x]\n") + "[ \toutdoor_humidity ]\npercent=54\n",
                 "outdoor_humidity", "percent", "54"},
        FindCase{
            "IndentedHeaderAfterLookalikes",
            Times(300, "[outdoor_x]\n") + "  [outdoor_humidity]\npercent=54\n" + Times(40, "x=1\n"),
            "outdoor_humidity", "percent", "54"},
        FindCase{"NameOfOneLetter", Times(300, "[ox]\nk=1\n") + "[O]\nk=2\n" + Times(40, "x\n"),
                 "o", "k", "2"},
        FindCase{
            "LetterOfNamesOfTwoLengths",
            Numbered(300, "[rain_", "h]\nmm=1\n") + "[rain_total]\nmm=612.9\n" + Times(40, "x=1\n"),
            "rain_total", "mm", "612.9"},
        FindCase{"HeaderInsideAValueIsNone",
                 Times(300, "v=[outdoor_humidity]\n") + "[outdoor_humidity]\npercent=54\n",
                 "outdoor_humidity", "percent", "54"},
        FindCase{"KeyAfterLinesBeginningAsIt",
                 "[wind_speed]\r\n" + Times(400, "mph=\"6.9\"\r\n") + "mps=\"3.1\"\r\n" +
                     Times(40, "x=1\r\n"),
                 "wind_speed", "mps", "3.1"},
        FindCase{"KeyInCapitalsAndIndentedAfterLookalikes",
                 "[wind_speed]\n" + Times(400, "mpx=1\n") + " \tMPS = 3\n" + Times(40, "x\n"),
                 "wind_speed", "mps", "3"},
        FindCase{"KeyLongerOrShorterIsNone",
                 "[wind_speed]\n" + Times(400, "mpsx=1\nmp=2\n") + "mps=3\n", "wind_speed", "mps",
                 "3"},
        FindCase{"KeyInsideAValueIsNone",
                 "[wind_speed]\n" + Times(400, "v=mps=9 kmh=8\n") + "kmh=11.2\n" + Times(40, "x\n"),
                 "wind_speed", "kmh", "11.2"},
        FindCase{"HeaderEndsTheSectionOfRepeatedLines",
                 "[wind_speed]\n" + Times(400, "mph=1\n") + "[x]\nmps=3\n[wind_speed]\nmps=4\n",
                 "wind_speed", "mps", ""},
        FindCase{"BytesThatFoldToAWantedOne",
                 "[outdoor_temperature]\n" + Times(300, "{k=1\nK_x=2\nprobe=3\n") + "K=21.5\n" +
                     Times(40, "x=1\n"),
                 "outdoor_temperature", "k", "21.5"},
        FindCase{"ByteThatFoldsToADigitKey",
                 "[rain_1h]\n" + Times(300, "\x11mm=1\nprobe=2\n") + "1h=0.3\n" + Times(40, "x\n"),
                 "rain_1h", "1h", "0.3"}),
    [](const auto& info) { return std::string(info.param.name); });

// A key, and a header, at every distance from where the search starts: found whichever
// byte of a block of 64 or 128 it stands at, and across the end of one.
TEST(FindValues, FoundAtEveryPlaceInABlock) {
    EveryWidth().Run([] {
        const ini::Lookup lookups[] = {{"wind_speed", "mps"}, {"outdoor_humidity", "percent"}};
        for (std::size_t pad = 0; pad < 200; ++pad) {
            const std::string filler = ";" + std::string(pad, 'x') + "\n";
            const std::string keys =
                "[wind_speed]\n" + Times(300, "mph=1\n") + filler + "mps=3\n" + Times(3, "y=1\n");
            const std::string headers =
                Times(300, "[outdoor_x]\n") + filler + "[outdoor_humidity]\npercent=54\n";
            for (const std::string& text : {keys + headers, headers + keys}) {
                const std::vector<std::string_view> values = ini::FindValues(text, lookups);
                EXPECT_EQ(values[0], "3") << pad;
                EXPECT_EQ(values[1], "54") << pad;
            }
        }
    });
}

// What ends the lines of a long text, with the first end (or none) beyond 128 bytes.
TEST(LineEndsOf, SaidOfLongTexts) {
    const std::string line(300, 'x');
    EXPECT_EQ(ini::LineEndsOf(line), ini::LineEnds::None);
    EXPECT_EQ(ini::LineEndsOf(line + "\r" + line), ini::LineEnds::Cr);
    EXPECT_EQ(ini::LineEndsOf(line + "\n" + line), ini::LineEnds::Lf);
    EXPECT_EQ(ini::LineEndsOf(line + "\r" + line + "\n"), ini::LineEnds::Lf);
    EXPECT_EQ(ini::LineEndsOf("\r" + line + "\n"), ini::LineEnds::Lf);
    EXPECT_EQ(ini::LineEndsOf(line + "\r"), ini::LineEnds::Cr);
}

}  // namespace
