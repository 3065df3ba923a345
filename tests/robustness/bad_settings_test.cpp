// A settings file no one should find: binary garbage, several megabytes, empty, larger than
// any settings file can be, or not a file at all. Reads give the empty text (the keys'
// defaults through the key table); a write succeeds where the file can be replaced and
// otherwise reports the failure with the path, leaving what is there untouched.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <random>
#include <string>

#include "profile_files.h"
#include "test_files.h"

namespace {

using capture_test::TempFolder;

constexpr settings_keys::Key kAllKeys[] = {
    settings_keys::ID,          settings_keys::PASSWORD,    settings_keys::TInterval,
    settings_keys::Pathcurrdat, settings_keys::AutoSending, settings_keys::PosTop,
    settings_keys::PosLeft,     settings_keys::UploadHost,  settings_keys::UploadScheme,
};

std::string RandomBytes(std::size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& c : bytes) c = static_cast<char>(random() & 0xFF);
    return bytes;
}

struct BadSettingsCase {
    const char* name;
    std::function<bool(const std::string& path)> make;
    bool replaceable;  // a regular file of a size we read: a write goes on top of it
};

void PrintTo(const BadSettingsCase& c, std::ostream* os) { *os << c.name; }

bool Write(const std::string& path, const std::string& bytes) {
    capture_test::WriteBytes(path, bytes);
    return capture_test::ReadBytes(path).size() == bytes.size();
}

const BadSettingsCase kCases[] = {
    {"BinaryGarbage", [](const std::string& p) { return Write(p, RandomBytes(64 * 1024, 7)); },
     true},
    {"SixMegabytesOfGarbage",
     [](const std::string& p) { return Write(p, RandomBytes(6 * 1024 * 1024, 8)); }, true},
    {"Empty", [](const std::string& p) { return Write(p, ""); }, true},
    // Sparse, so it costs no disk: larger than any settings file can be.
    {"SeventyMegabytes",
     [](const std::string& p) {
         const int fd = ::open(p.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
         const bool ok = fd >= 0 && ::ftruncate(fd, 70 * 1024 * 1024) == 0;
         if (fd >= 0) ::close(fd);
         return ok;
     },
     false},
    {"FolderInItsPlace", [](const std::string& p) { return ::mkdir(p.c_str(), 0700) == 0; }, false},
    {"PipeInItsPlace", [](const std::string& p) { return ::mkfifo(p.c_str(), 0600) == 0; }, false},
};

class BadSettingsFile : public testing::TestWithParam<BadSettingsCase> {
  protected:
    void SetUp() override {
        ASSERT_FALSE(dir.path().empty());
        ASSERT_TRUE(GetParam().make(path));
    }
    TempFolder dir;
    const profile_files::Places places{dir.path(), "morvent", dir.File("keys"), ""};
    const std::string path = profile_files::SettingsFilePath(places);
};

TEST_P(BadSettingsFile, ReadsGiveTheEmptyText) {
    for (const auto& key : kAllKeys) {
        EXPECT_EQ(profile_files::ReadCfg(places, key.section, key.name), "") << key.name;
        EXPECT_EQ(profile_files::ReadCfg(places, key), key.defaultValue) << key.name;
    }
}

TEST_P(BadSettingsFile, AWriteSucceedsOnTopOrReportsTheFailure) {
    struct stat before {};
    ASSERT_EQ(::lstat(path.c_str(), &before), 0);
    for (const auto& key : {settings_keys::ID, settings_keys::PASSWORD}) {
        const ini::WriteStatus status = profile_files::WriteCfg(places, key, "IX1-value");
        if (GetParam().replaceable) {
            EXPECT_TRUE(status) << status.error;
            EXPECT_EQ(profile_files::ReadCfg(places, key), "IX1-value");
        } else {
            EXPECT_FALSE(status) << key.name;
            EXPECT_TRUE(status.error.starts_with("cannot write " + path + ": ")) << status.error;
            EXPECT_EQ(profile_files::ReadCfg(places, key), "");
        }
    }
    if (!GetParam().replaceable) {
        struct stat after {};
        ASSERT_EQ(::lstat(path.c_str(), &after), 0);
        EXPECT_EQ(after.st_ino, before.st_ino) << "what stood there was replaced";
        EXPECT_EQ(after.st_mode, before.st_mode);
        EXPECT_EQ(after.st_size, before.st_size);
    }
    // No temporary file is left beside it, whichever way the write went.
    const std::string listing = capture_test::Listing(dir.path());
    EXPECT_EQ(listing.find(".tmp-"), std::string::npos) << listing;
}

INSTANTIATE_TEST_SUITE_P(Settings, BadSettingsFile, testing::ValuesIn(kCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
