// Protection of the stored password: only the key that protected it gives it back.
#include "password_protection.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include "test_files.h"

namespace {

using capture_test::TempFolder;
namespace pp = password_protection;

// The helper returns a value, so it can use only EXPECT_TRUE: the fatal ASSERT macros need a void
// function. When protection fails, the test is marked failed with the error text and goes on with
// an empty string.
std::string MustProtect(const std::string& folder, std::string_view plain) {
    std::string error;
    const auto stored = pp::Protect(folder, plain, &error);
    EXPECT_TRUE(stored.has_value()) << error;
    return stored.value_or("");
}

class RoundTripTest : public testing::TestWithParam<std::string> {};

TEST_P(RoundTripTest, GivesThePasswordBack) {
    TempFolder dir;
    const std::string folder = dir.File("morvent");
    const std::string stored = MustProtect(folder, GetParam());
    EXPECT_TRUE(pp::IsProtected(stored));
    EXPECT_EQ(stored.rfind(pp::kMarker, 0), 0u);
    // A very short password could turn up in the stored text by chance, and the empty one is found
    // at position 0 of any text, so the search runs from four bytes up.
    if (GetParam().size() >= 4) {
        EXPECT_EQ(stored.find(GetParam()), std::string::npos);
    }
    EXPECT_EQ(pp::Unprotect(folder, stored), GetParam());
}

// The last value gets its length of 9 spelled out because a string built from the literal alone
// would end at the zero byte, leaving just the first three letters.
INSTANTIATE_TEST_SUITE_P(Passwords, RoundTripTest,
                         testing::Values(std::string("hunter22"), std::string(""),
                                         std::string("p&ss=w0rd %"), std::string(1000, 'z'),
                                         std::string("nul\0byte\xff", 9)));

TEST(Protect, CreatesPrivateKeyAndFolders) {
    TempFolder dir;
    // Neither data nor data/morvent exists yet, so Protect has to make both levels as well as the
    // key. The listing at the end also shows that no temporary file stays beside the key.
    const std::string folder = dir.File("data/morvent");
    MustProtect(folder, "x");
    EXPECT_EQ(capture_test::ModeOf(folder), 0700);
    EXPECT_EQ(capture_test::ModeOf(dir.File("data")), 0700);
    EXPECT_EQ(capture_test::ModeOf(pp::KeyFilePath(folder)), 0600);
    EXPECT_EQ(capture_test::ReadBytes(pp::KeyFilePath(folder)).size(), 32u);
    EXPECT_EQ(pp::KeyFilePath(folder), folder + "/key");
    EXPECT_EQ(capture_test::Listing(folder), "key\n");
}

// The umask cannot open the folders made for the key: 0700 whatever it is.
TEST(Protect, FoldersPrivateWhateverTheUmask) {
    // Mask 0 strips nothing, 022 takes write from group and others, and 0277 takes write from the
    // owner too: a folder asked for with 0700 would come out as 0500, where an ordinary user
    // cannot create the key.
    for (const mode_t mask : {mode_t{0}, mode_t{022}, mode_t{0277}}) {
        TempFolder dir;
        const std::string folder = dir.File("data/morvent");
        // The umask belongs to the whole process, so it is put back right after the call, before
        // the checks and later tests.
        const mode_t previous = ::umask(mask);
        MustProtect(folder, "x");
        ::umask(previous);
        EXPECT_EQ(capture_test::ModeOf(dir.File("data")), 0700) << mask;
        EXPECT_EQ(capture_test::ModeOf(folder), 0700) << mask;
        EXPECT_EQ(capture_test::ModeOf(pp::KeyFilePath(folder)), 0600) << mask;
    }
}

// A key others can read is not used, neither to protect nor to unprotect, and the
// user is told how to mend it.
TEST(Protect, KeyReadableByOthersIsRefused) {
    TempFolder dir;
    const std::string stored = MustProtect(dir.path(), "secret");
    const std::string key = pp::KeyFilePath(dir.path());
    const std::string keyBytes = capture_test::ReadBytes(key);
    ASSERT_EQ(::chmod(key.c_str(), 0644), 0);
    std::string error;
    EXPECT_FALSE(pp::Protect(dir.path(), "other", &error).has_value());
    EXPECT_EQ(error, "the key file " + key +
                         " can be read by others and is not used; run chmod 600 " + key);
    EXPECT_EQ(pp::KeyProblem(dir.path()), error);
    EXPECT_EQ(pp::Unprotect(dir.path(), stored), "");
    EXPECT_EQ(capture_test::ReadBytes(key), keyBytes);  // not replaced either
    // Only the mode changes here. The old stored text opens again, so the refusal left both key
    // and text intact.
    ASSERT_EQ(::chmod(key.c_str(), 0600), 0);
    EXPECT_EQ(pp::KeyProblem(dir.path()), "");
    EXPECT_EQ(pp::Unprotect(dir.path(), stored), "secret");
}

// A key creation killed before its link leaves a temporary file; the next one removes it.
TEST(Protect, LeftoverKeyTemporariesRemoved) {
    TempFolder dir;
    capture_test::WriteBytes(pp::KeyFilePath(dir.path()) + ".tmp-Ab12Cd", "half a key");
    MustProtect(dir.path(), "x");
    EXPECT_EQ(capture_test::Listing(dir.path()), "key\n");
}

TEST(Protect, SameKeyFreshNonceEachTime) {
    TempFolder dir;
    const std::string first = MustProtect(dir.path(), "same");
    const std::string key = capture_test::ReadBytes(pp::KeyFilePath(dir.path()));
    const std::string second = MustProtect(dir.path(), "same");
    // Password and key are the same for both calls, so the difference comes from the nonce. Both
    // texts must still open.
    EXPECT_NE(first, second);
    EXPECT_EQ(capture_test::ReadBytes(pp::KeyFilePath(dir.path())), key);
    EXPECT_EQ(pp::Unprotect(dir.path(), first), "same");
    EXPECT_EQ(pp::Unprotect(dir.path(), second), "same");
}

TEST(Protect, FailsWithContextWhenKeyCannotBeMade) {
    TempFolder dir;
    // A regular file stands where a parent folder is needed. This fails for root as well, which a
    // test based on folder permissions would not.
    capture_test::WriteBytes(dir.File("plain"), "x");
    std::string error;
    EXPECT_FALSE(pp::Protect(dir.File("plain") + "/morvent", "secret", &error).has_value());
    EXPECT_NE(error.find(dir.File("plain")), std::string::npos) << error;
}

TEST(Protect, RefusesAKeyFileOfTheWrongSize) {
    TempFolder dir;
    capture_test::WriteBytes(pp::KeyFilePath(dir.path()), "short");
    // With mode 0600 the check for other readers passes, so the refusal comes from the length: 5
    // bytes instead of 32.
    ASSERT_EQ(::chmod(pp::KeyFilePath(dir.path()).c_str(), 0600), 0);
    std::string error;
    EXPECT_FALSE(pp::Protect(dir.path(), "secret", &error).has_value());
    EXPECT_EQ(error.rfind("cannot read key " + pp::KeyFilePath(dir.path()), 0), 0u) << error;
}

TEST(Unprotect, PlainStoredTextIsThePassword) {
    TempFolder dir;  // no key at all
    EXPECT_EQ(pp::Unprotect(dir.path(), "oldplain"), "oldplain");
    EXPECT_EQ(pp::Unprotect(dir.path(), ""), "");
    EXPECT_FALSE(pp::IsProtected("oldplain"));
}

TEST(Unprotect, MissingKeyGivesEmpty) {
    TempFolder dir;
    const std::string stored = MustProtect(dir.path(), "secret");
    ASSERT_EQ(::unlink(pp::KeyFilePath(dir.path()).c_str()), 0);
    EXPECT_EQ(pp::Unprotect(dir.path(), stored), "");
}

TEST(Unprotect, AnotherUsersKeyGivesEmpty) {
    TempFolder mine;
    TempFolder theirs;
    const std::string stored = MustProtect(theirs.path(), "secret");
    MustProtect(mine.path(), "mine");
    EXPECT_EQ(pp::Unprotect(mine.path(), stored), "");
}

// Ways a stored text can be spoiled; each must read as the empty text.
std::string FlipOneCharacter(std::string s) {
    // The position lies well behind the marker, in the encoded part. The new character always
    // differs from the old one, and A and B are both ordinary letters, so the text stays decodable
    // and has to be refused for its content.
    const std::size_t at = pp::kMarker.size() + 30;
    s[at] = s[at] == 'A' ? 'B' : 'A';
    return s;
}

TEST(Unprotect, TamperedTextGivesEmpty) {
    TempFolder dir;
    const std::string stored = MustProtect(dir.path(), "secret");
    const std::string marker(pp::kMarker);
    const std::string spoiled[] = {
        FlipOneCharacter(stored),
        stored.substr(0, stored.size() - 4),
        stored + "AAAA",
        marker,
        marker + "!!!!",
        marker + "QUJD",  // decodes, but too short for a box
        marker + stored.substr(marker.size()) + " ",
    };
    for (const std::string& text : spoiled) {
        EXPECT_EQ(pp::Unprotect(dir.path(), text), "") << text;
    }
}

TEST(DefaultKeyFolder, FollowsXdgDataHome) {
    const char* savedXdg = std::getenv("XDG_DATA_HOME");
    // Copied at once, because a later setenv may invalidate the pointer that getenv returned.
    const std::string xdg = savedXdg ? savedXdg : "";
    const char* home = std::getenv("HOME");
    ASSERT_NE(home, nullptr);

    ::setenv("XDG_DATA_HOME", "/srv/data", 1);
    EXPECT_EQ(pp::DefaultKeyFolder(), "/srv/data/morvent");
    ::setenv("XDG_DATA_HOME", "relative/data", 1);  // relative values do not count
    EXPECT_EQ(pp::DefaultKeyFolder(), std::string(home) + "/.local/share/morvent");
    ::unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(pp::DefaultKeyFolder(), std::string(home) + "/.local/share/morvent");

    // If the variable was not set at the start, the unsetenv above has already restored that
    // state.
    if (savedXdg) ::setenv("XDG_DATA_HOME", xdg.c_str(), 1);
}

}  // namespace
