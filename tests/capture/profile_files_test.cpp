// The two profile files: where they are, what the reads give, and the protected password.
#include "profile_files.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "password_protection.h"
#include "test_files.h"

namespace {

using capture_test::ReadBytes;
using capture_test::TempFolder;
using capture_test::WriteBytes;
using profile_files::Places;

struct PathCase {
    const char* folder;
    const char* expected;
};

class CurrdatPathTest : public testing::TestWithParam<PathCase> {};

// The join is plain text: a slash goes in even after an empty folder or one that ends in a slash,
// so x/ gives x//currdat.lst. POSIX reads a doubled slash inside a path as one.
TEST_P(CurrdatPathTest, AlwaysInsertsOneSeparator) {
    EXPECT_EQ(profile_files::CurrdatFilePath(GetParam().folder), GetParam().expected);
}

INSTANTIATE_TEST_SUITE_P(Paths, CurrdatPathTest,
                         testing::Values(PathCase{"", "/currdat.lst"},
                                         PathCase{"/", "//currdat.lst"},
                                         PathCase{"x/", "x//currdat.lst"},
                                         PathCase{"/home/ws/data", "/home/ws/data/currdat.lst"},
                                         PathCase{"rel", "rel/currdat.lst"}));

TEST(CfgTextWholeNumber, ReadsAWholeNumberInItsRangeOrTheDefault) {
    // The range is 1 to 3660, and 7 is the default of HistoryDays. Text that is no whole number
    // gives the default, and so do numbers under the range (0, -2). Numbers above it are capped
    // instead: 99999 and the twenty-digit one both give 3660, so overflow must not pass for bad
    // text. Blanks around the number are ignored.
    const std::pair<const char*, int> cases[] = {
        {"", 7},      {"3", 3},     {"1", 1},     {"0", 7},   {"-2", 7},  {"2.5", 7},
        {"12d", 7},   {" 4 ", 4},    {"99999", 3660}, {"99999999999999999999", 3660}};
    for (const auto& [text, days] : cases) {
        const profile_files::CfgText file(std::string("[Morvent]\r\nHistoryDays=") + text + "\r\n");
        EXPECT_EQ(file.WholeNumber(settings_keys::HistoryDays, 1, 3660), days) << text;
    }
}

TEST(SettingsFilePath, FolderSlashBaseNameCfg) {
    // Places is filled in order with program folder, base name, key folder and settings file
    // override. A non-empty override wins over the first two, as the last case shows.
    EXPECT_EQ(profile_files::SettingsFilePath(Places{"/opt/morvent", "morvent", "", ""}),
              "/opt/morvent/morvent.cfg");
    EXPECT_EQ(profile_files::SettingsFilePath(Places{"/", "morvent", "", ""}), "//morvent.cfg");
    EXPECT_EQ(profile_files::SettingsFilePath(Places{"/opt", "morvent", "", "/etc/m.cfg"}),
              "/etc/m.cfg");
}

TEST(PlacesOfRunningProgram, NamesThisTestBinary) {
    const Places places = profile_files::PlacesOfRunningProgram();
    // This ties the test to the name of its built binary; renaming the build target means changing
    // this text as well.
    EXPECT_EQ(places.baseName, "capture_profile_files_test");
    EXPECT_TRUE(capture_test::Exists(places.programFolder + "/" + places.baseName));
    EXPECT_EQ(places.keyFolder, password_protection::DefaultKeyFolder());
    EXPECT_EQ(places.settingsFileOverride, "");
}

TEST(ReadCurrdat, ReadsTheRealFile) {
    const std::string folder = CAPTURE_FIXTURES_DIR;
    EXPECT_EQ(profile_files::ReadCurrdat(folder, "time", "last_actualisation"), "3570941557");
    EXPECT_EQ(profile_files::ReadCurrdat(folder, "outdoor_temperature", "deg_F"), "70.7");
    EXPECT_EQ(profile_files::ReadCurrdat(folder, "windchill", "deg_C"), "---");
    // The value itself contains equal signs, so only the first one on the line may split key from
    // value.
    EXPECT_EQ(profile_files::ReadCurrdat(folder, "header", "comment"),
              "-1=not valid, 0=rain, 1=cloud, 2=sun");
    EXPECT_EQ(profile_files::ReadCurrdat(folder, "Wind_Direction", "NAME"), "WSW");
    EXPECT_EQ(profile_files::ReadCurrdat(folder, "rain_1h", "cm"), "");
}

TEST(ReadCurrdat, MissingFileReadsEmpty) {
    TempFolder dir;
    EXPECT_EQ(profile_files::ReadCurrdat(dir.path(), "time", "last_actualisation"), "");
    EXPECT_EQ(profile_files::ReadCurrdat(dir.File("nowhere"), "time", "last_actualisation"), "");
}

// Each test gets its own folder, so no settings or keys carry over. cfg() has to name the same
// file that SettingsFilePath makes from places(), as the tests use it to look at the raw bytes.
// places() returns a fresh object, which a test may alter freely.
class SettingsFileTest : public testing::Test {
  protected:
    Places places() const { return Places{dir_.path(), "morvent", dir_.File("keys"), ""}; }
    std::string cfg() const { return dir_.File("morvent.cfg"); }
    TempFolder dir_;
};

TEST_F(SettingsFileTest, WritesAndReadsBack) {
    ASSERT_TRUE(profile_files::WriteCfg(places(), settings_keys::ID, "IGARDEN12"));
    ASSERT_TRUE(profile_files::WriteCfg(places(), "Morvent", "TInterval", "10"));
    EXPECT_EQ(profile_files::ReadCfg(places(), settings_keys::ID), "IGARDEN12");
    EXPECT_EQ(profile_files::ReadCfg(places(), "morvent", "tinterval"), "10");
    EXPECT_EQ(capture_test::ModeOf(cfg()), 0600);
    EXPECT_EQ(ReadBytes(cfg()), "[WUnderground]\nID=IGARDEN12\n[Morvent]\nTInterval=10\n");
}

TEST_F(SettingsFileTest, KeyDefaultsWhenMissingOrEmpty) {
    EXPECT_EQ(profile_files::ReadCfg(places(), settings_keys::UploadHost),
              "weatherstation.wunderground.com");
    EXPECT_EQ(profile_files::ReadCfg(places(), settings_keys::UploadScheme), "https");
    EXPECT_EQ(profile_files::ReadCfg(places(), settings_keys::AutoSending), "");
    // An empty value counts as missing, so the default comes back; a host cannot be switched off
    // by blanking it.
    ASSERT_TRUE(profile_files::WriteCfg(places(), settings_keys::UploadHost, ""));
    EXPECT_EQ(profile_files::ReadCfg(places(), settings_keys::UploadHost),
              "weatherstation.wunderground.com");
    ASSERT_TRUE(profile_files::WriteCfg(places(), settings_keys::UploadHost, "127.0.0.1:8080"));
    EXPECT_EQ(profile_files::ReadCfg(places(), settings_keys::UploadHost), "127.0.0.1:8080");
}

TEST_F(SettingsFileTest, MorventSectionAppendedAfterWUnderground) {
    WriteBytes(cfg(), "[WUnderground]\r\nID=IX1\r\n");
    // The line end is taken over from the file: it uses CRLF, so the new section and entry do too.
    ASSERT_TRUE(profile_files::WriteCfg(places(), settings_keys::AutoSending, "1"));
    EXPECT_EQ(ReadBytes(cfg()), "[WUnderground]\r\nID=IX1\r\n[Morvent]\r\nAutoSending=1\r\n");
}

TEST_F(SettingsFileTest, PasswordStoredProtected) {
    ASSERT_TRUE(profile_files::WriteCfg(places(), settings_keys::PASSWORD, "s3cret&more"));
    // ReadCfg would unprotect the value, so the test goes below it to the ini layer to see what is
    // really stored.
    const std::string stored = ini::ReadProfileStringWhole(cfg(), "WUnderground", "PASSWORD");
    EXPECT_TRUE(password_protection::IsProtected(stored)) << stored;
    EXPECT_EQ(ReadBytes(cfg()).find("s3cret"), std::string::npos);
    EXPECT_EQ(profile_files::ReadCfg(places(), settings_keys::PASSWORD), "s3cret&more");
    EXPECT_EQ(profile_files::ReadCfg(places(), "wunderground", "password"), "s3cret&more");
}

TEST_F(SettingsFileTest, EverySecretStoredProtectedAndTheIdsPlain) {
    const settings_keys::Key secrets[] = {settings_keys::PASSWORD,
                                          settings_keys::PwsweatherPASSWORD,
                                          settings_keys::WowAuthenticationKey};
    for (const settings_keys::Key& key : secrets) {
        ASSERT_TRUE(profile_files::WriteCfg(places(), key, "k3y&pin"));
        EXPECT_TRUE(password_protection::IsProtected(
            ini::ReadProfileStringWhole(cfg(), key.section, key.name)))
            << key.section << "/" << key.name;
        EXPECT_EQ(profile_files::ReadCfg(places(), key), "k3y&pin");
    }
    EXPECT_EQ(ReadBytes(cfg()).find("k3y"), std::string::npos);
    ASSERT_TRUE(profile_files::WriteCfg(places(), settings_keys::PwsweatherID, "PWS1"));
    ASSERT_TRUE(profile_files::WriteCfg(places(), settings_keys::WowSiteId, "site-9"));
    EXPECT_EQ(ini::ReadProfileStringWhole(cfg(), "PWSweather", "ID"), "PWS1");
    EXPECT_EQ(ini::ReadProfileStringWhole(cfg(), "WOW", "siteid"), "site-9");
}

TEST_F(SettingsFileTest, PasswordNamesMatchWithoutCase) {
    // Were the secret recognised by its exact spelling alone, this write would put the password
    // into the file in the clear.
    ASSERT_TRUE(profile_files::WriteCfg(places(), "wunderground", "Password", "s3cret"));
    EXPECT_EQ(ReadBytes(cfg()).find("s3cret"), std::string::npos);
    EXPECT_EQ(profile_files::ReadCfg(places(), settings_keys::PASSWORD), "s3cret");
}

TEST_F(SettingsFileTest, PlainPasswordOfOlderFilesReadAsIs) {
    WriteBytes(cfg(), "[WUnderground]\nID=IX1\nPASSWORD=\"oldplain\"\n");
    EXPECT_EQ(profile_files::ReadCfg(places(), settings_keys::PASSWORD), "oldplain");
    // Saving the same password again is enough to replace the plain text with the protected form,
    // and it reads back unchanged.
    ASSERT_TRUE(profile_files::WriteCfg(places(), settings_keys::PASSWORD, "oldplain"));
    EXPECT_EQ(ReadBytes(cfg()).find("oldplain"), std::string::npos);
    EXPECT_EQ(profile_files::ReadCfg(places(), settings_keys::PASSWORD), "oldplain");
}

TEST_F(SettingsFileTest, ProtectedTextReadWholePasswordCut) {
    // The protected form of 200 bytes is well over 254 characters long.
    const std::string medium(200, 'm');
    ASSERT_TRUE(profile_files::WriteCfg(places(), settings_keys::PASSWORD, medium));
    // The 254 byte limit applies to the password, not to its stored form. Cutting the stored text
    // there would leave a damaged one, which Unprotect turns into an empty password.
    EXPECT_GT(ini::ReadProfileStringWhole(cfg(), "WUnderground", "PASSWORD").size(), 254u);
    EXPECT_EQ(profile_files::ReadCfg(places(), settings_keys::PASSWORD), medium);

    // A longer password would not read back whole: it is refused, the stored one stays.
    const std::string longer = std::string(254, 'a') + "tail";
    // At 254 + 4 = 258 bytes the password is four over the limit. The write fails as a whole, and
    // the earlier password stays readable.
    const ini::WriteStatus refused =
        profile_files::WriteCfg(places(), settings_keys::PASSWORD, longer);
    EXPECT_FALSE(refused);
    EXPECT_NE(refused.error.find("WUnderground/PASSWORD is 258 bytes long; at most 254"),
              std::string::npos)
        << refused.error;
    EXPECT_EQ(profile_files::ReadCfg(places(), settings_keys::PASSWORD), medium);

    // One stored by other means is still cut where reading cuts.
    const auto stored = password_protection::Protect(places().keyFolder, longer);
    ASSERT_TRUE(stored.has_value());
    // Writing through the ini layer passes by the length check of WriteCfg. Reading then
    // unprotects the whole text first and cuts afterwards, so the 254 letters come back without
    // the tail.
    ASSERT_TRUE(ini::WriteProfileString(cfg(), "WUnderground", "PASSWORD", *stored));
    EXPECT_EQ(profile_files::ReadCfg(places(), settings_keys::PASSWORD), std::string(254, 'a'));
}

TEST_F(SettingsFileTest, UnreadableProtectedPasswordReadsEmpty) {
    ASSERT_TRUE(profile_files::WriteCfg(places(), settings_keys::PASSWORD, "s3cret"));
    // Without its key the stored text cannot be opened. The caller gets an empty password, not the
    // protected text itself, so it cannot mistake that text for a password.
    std::filesystem::remove_all(dir_.File("keys"));
    EXPECT_EQ(profile_files::ReadCfg(places(), settings_keys::PASSWORD), "");
}

TEST_F(SettingsFileTest, EmptyPasswordWrittenEmpty) {
    // Protect would accept an empty text and return a marked one; the settings layer writes the
    // value empty instead, so the file shows that no password is set.
    ASSERT_TRUE(profile_files::WriteCfg(places(), settings_keys::PASSWORD, ""));
    EXPECT_EQ(ReadBytes(cfg()), "[WUnderground]\nPASSWORD=\n");
    EXPECT_EQ(profile_files::ReadCfg(places(), settings_keys::PASSWORD), "");
}

TEST_F(SettingsFileTest, ProtectionFailureWritesNothingInTheClear) {
    WriteBytes(cfg(), "[WUnderground]\nID=IX1\n");
    WriteBytes(dir_.File("plain"), "x");
    Places broken = places();
    // The key folder would lie below a regular file, so no key can be made. The settings file
    // itself is writable, and still nothing may change: falling back to plain text would expose
    // the password.
    broken.keyFolder = dir_.File("plain") + "/keys";
    const ini::WriteStatus status =
        profile_files::WriteCfg(broken, settings_keys::PASSWORD, "s3cret");
    EXPECT_FALSE(status);
    EXPECT_EQ(status.error.rfind("cannot write " + cfg() + ": ", 0), 0u) << status.error;
    EXPECT_EQ(ReadBytes(cfg()), "[WUnderground]\nID=IX1\n");
}

TEST_F(SettingsFileTest, UnwritableProgramFolderReported) {
    WriteBytes(dir_.File("plain"), "x");
    Places broken = places();
    // A regular file in the place of the folder gives ENOTDIR for root as well, so the exact
    // message can be compared.
    broken.programFolder = dir_.File("plain");
    const ini::WriteStatus status = profile_files::WriteCfg(broken, settings_keys::PosTop, "1200");
    EXPECT_FALSE(status);
    EXPECT_EQ(status.error, "cannot write " + dir_.File("plain") + "/morvent.cfg: Not a directory");
    EXPECT_EQ(profile_files::ReadCfg(broken, settings_keys::PosTop), "");
}

// What reading would cut is refused when written, naming the key and the limit; nothing
// of the set is written then.
TEST_F(SettingsFileTest, SetWithAValueThatWouldNotReadBackWholeWritesNothing) {
    ASSERT_TRUE(profile_files::WriteCfg(places(), settings_keys::ID, "IOLD"));
    const std::string before = ReadBytes(cfg());
    const std::string folder = "/data/" + std::string(300, 'f');
    // With the bad entry last, writing the entries one by one would already have stored the new ID
    // and password. Its length is 6 for /data/ plus 300, hence the 306 in the message.
    const profile_files::CfgEntry entries[] = {{settings_keys::ID, "INEW"},
                                               {settings_keys::PASSWORD, "new"},
                                               {settings_keys::Pathcurrdat, folder}};
    const ini::WriteStatus status = profile_files::WriteCfgAll(places(), entries);
    EXPECT_FALSE(status);
    EXPECT_EQ(status.error, "cannot write " + cfg() +
                                ": Morvent/Pathcurrdat is 306 bytes long; at most 254 bytes can "
                                "be stored and read back whole");
    EXPECT_EQ(ReadBytes(cfg()), before);
}

// The disk filling up in the middle of saving a set: the old file stands whole.
TEST_F(SettingsFileTest, SetCutShortByAFullDiskLeavesTheOldFile) {
    ASSERT_TRUE(profile_files::WriteCfg(places(), settings_keys::ID, "IOLD"));
    ASSERT_TRUE(profile_files::WriteCfg(places(), settings_keys::PASSWORD, "old"));
    const std::string before = ReadBytes(cfg());
    rlimit saved{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
    // A write past RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the signal
    // ignored, the write fails with EFBIG instead, an error the code can report.
    const auto previousHandler = ::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Eight spare bytes let the writing begin but not end: ID and password keep their lengths,
    // while the new Morvent section with its two entries needs 49 bytes more. Only the soft limit
    // is lowered, so it can be raised again without privileges.
    small.rlim_cur = before.size() + 8;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const profile_files::CfgEntry entries[] = {{settings_keys::ID, "INEW"},
                                               {settings_keys::PASSWORD, "new"},
                                               {settings_keys::TInterval, "10"},
                                               {settings_keys::Pathcurrdat, "/data/station"}};
    const ini::WriteStatus status = profile_files::WriteCfgAll(places(), entries);
    ::setrlimit(RLIMIT_FSIZE, &saved);
    ::signal(SIGXFSZ, previousHandler);
    EXPECT_FALSE(status);
    EXPECT_EQ(ReadBytes(cfg()), before);
    // The old password still opens, so the failed save has not replaced the key either.
    EXPECT_EQ(profile_files::ReadCfg(places(), settings_keys::PASSWORD), "old");
}

TEST_F(SettingsFileTest, FileOthersCanReadIsTightenedWithThePassword) {
    WriteBytes(cfg(), "[Morvent]\nTInterval=10\n");
    ASSERT_EQ(::chmod(cfg().c_str(), 0644), 0);
    // The settings file already exists with mode 0644, and writing a secret has to bring it down
    // to 0600, not keep the old mode.
    ASSERT_TRUE(profile_files::WriteCfg(places(), settings_keys::PASSWORD, "s3cret"));
    EXPECT_EQ(capture_test::ModeOf(cfg()), 0600);
}

}  // namespace
