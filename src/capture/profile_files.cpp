#include "profile_files.h"

#include "line_search.h"

#include <cstdio>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <charconv>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "password_protection.h"

namespace profile_files {
namespace {

bool SameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        const auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? char(c - 'A' + 'a') : c; };
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

bool IsPasswordEntry(std::string_view section, std::string_view key) {
    for (const settings_keys::Key& secret : settings_keys::kProtectedKeys) {
        if (SameName(section, secret.section) && SameName(key, secret.name)) return true;
    }
    return false;
}

std::string RunningExecutable() {
    std::array<char, 4096> buffer{};
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size() - 1);
    if (n <= 0) return {};
    std::string path(buffer.data(), static_cast<std::size_t>(n));
    // The kernel marks an executable replaced while running.
    constexpr std::string_view kDeleted = " (deleted)";
    if (path.size() > kDeleted.size() && path.ends_with(kDeleted)) {
        path.resize(path.size() - kDeleted.size());
    }
    return path;
}

std::string HomeFolder() {
    if (const char* home = std::getenv("HOME"); home != nullptr && home[0] != '\0') return home;
    const passwd* pw = ::getpwuid(::getuid());
    return pw != nullptr && pw->pw_dir != nullptr ? pw->pw_dir : "";
}

// A base folder of the XDG rules: the variable when it is an absolute path (relative
// values are to be ignored), else home + "/" + fallback.
std::string XdgFolder(std::string_view variable, std::string_view home, std::string_view fallback) {
    if (!variable.empty() && variable[0] == '/') return std::string(variable);
    return std::string(home) + "/" + std::string(fallback);
}

std::string BesideExecutable(const std::string& programFolder, const std::string& baseName) {
    return SettingsFilePath(Places{programFolder, baseName, "", ""});
}

}  // namespace

bool UnderSystemPrefix(std::string_view folder) {
    for (std::string_view prefix : {"/usr", "/opt", "/bin", "/sbin"}) {
        if (folder.starts_with(prefix) &&
            (folder.size() == prefix.size() || folder[prefix.size()] == '/'))
            return true;
    }
    return false;
}

bool IsInstalled(std::string_view folder, bool moduleBeside) {
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    const bool inBin = folder == "bin" || folder.ends_with("/bin");
    return UnderSystemPrefix(folder) || (inBin && !moduleBeside);
}

std::string ChooseSettingsFile(const SettingsFileFacts& facts) {
    const std::string beside = BesideExecutable(facts.programFolder, facts.baseName);
    if (!facts.installed && (facts.fileBeside || facts.folderWritable)) return beside;
    return XdgFolder(facts.xdgConfigHome, facts.home, ".config") + "/morvent/morvent.cfg";
}

std::string ChooseReplyFolder(bool installed, std::string_view xdgStateHome,
                              std::string_view home) {
    if (!installed) return {};
    return XdgFolder(xdgStateHome, home, ".local/state") + "/morvent";
}

Places PlacesOfRunningProgram() {
    Places places;
    const std::string exe = RunningExecutable();
    const std::size_t slash = exe.rfind('/');
    const std::string fileName = slash == std::string::npos ? exe : exe.substr(slash + 1);
    if (slash != std::string::npos) places.programFolder = slash == 0 ? "/" : exe.substr(0, slash);
    const std::size_t dot = fileName.rfind('.');
    places.baseName = (dot == std::string::npos || dot == 0) ? fileName : fileName.substr(0, dot);
    places.keyFolder = password_protection::DefaultKeyFolder();

    SettingsFileFacts facts;
    facts.programFolder = places.programFolder;
    facts.baseName = places.baseName;
    const std::string beside = BesideExecutable(places.programFolder, places.baseName);
    facts.fileBeside = ::access(beside.c_str(), F_OK) == 0;
    facts.folderWritable = ::access(places.programFolder.c_str(), W_OK) == 0;
    const std::string module = places.programFolder + "/" + std::string(kWindowModuleFile);
    facts.installed = IsInstalled(places.programFolder, ::access(module.c_str(), F_OK) == 0);
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg != nullptr) facts.xdgConfigHome = xdg;
    facts.home = HomeFolder();
    const std::string chosen = ChooseSettingsFile(facts);
    if (chosen != beside) places.settingsFileOverride = chosen;
    const char* stateHome = std::getenv("XDG_STATE_HOME");
    places.replyFolder =
        ChooseReplyFolder(facts.installed, stateHome != nullptr ? stateHome : "", facts.home);
    // Whether portable or installed: what the services remember is the user's state.
    places.stateFolder = ChooseReplyFolder(true, stateHome != nullptr ? stateHome : "", facts.home);
    return places;
}

std::string CurrdatFilePath(std::string_view pathcurrdat) {
    return std::string(pathcurrdat) + "/currdat.lst";
}

std::string SettingsFilePath(const Places& places) {
    if (!places.settingsFileOverride.empty()) return places.settingsFileOverride;
    return places.programFolder + "/" + places.baseName + ".cfg";
}

namespace {

// UTF-16 (with its byte-order mark) made UTF-8; anything else as it is.
std::string Utf8Of(std::string text) {
    const auto unit = [&text](std::size_t at, bool little) {
        const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
        return little ? byte(at) | (byte(at + 1) << 8) : (byte(at) << 8) | byte(at + 1);
    };
    const bool little = text.starts_with("\xFF\xFE");
    if (little || text.starts_with("\xFE\xFF")) {
        // UTF-16 with its byte-order mark, as some station programs write: made UTF-8.
        std::string bytes;
        bytes.reserve(text.size() / 2);
        for (std::size_t at = 2; at + 1 < text.size(); at += 2) {
            unsigned code = unit(at, little);
            if (code >= 0xD800 && code < 0xDC00 && at + 3 < text.size()) {
                const unsigned low = unit(at + 2, little);
                if (low >= 0xDC00 && low < 0xE000) {
                    code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                    at += 2;
                }
            }
            if (code < 0x80) {
                bytes.push_back(static_cast<char>(code));
            } else if (code < 0x800) {
                bytes.push_back(static_cast<char>(0xC0 | (code >> 6)));
                bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
            } else if (code < 0x10000) {
                bytes.push_back(static_cast<char>(0xE0 | (code >> 12)));
                bytes.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
                bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
            } else {
                bytes.push_back(static_cast<char>(0xF0 | (code >> 18)));
                bytes.push_back(static_cast<char>(0x80 | ((code >> 12) & 0x3F)));
                bytes.push_back(static_cast<char>(0x80 | ((code >> 6) & 0x3F)));
                bytes.push_back(static_cast<char>(0x80 | (code & 0x3F)));
            }
        }
        text = std::move(bytes);
    }
    return text;
}

}  // namespace

std::string CurrdatAsBytes(std::string text) {
    text = Utf8Of(std::move(text));
    // Old Mac line ends (CR alone) end lines too.
    if (ini::LineEndsOf(text) == ini::LineEnds::Cr) line_search::ReplaceEvery(text, '\r', '\n');
    return text;
}

CurrdatText ReadCurrdatFile(std::string_view pathcurrdat) {
    CurrdatText result;
    ini::FileRead read = ini::ReadFileWithin(CurrdatFilePath(pathcurrdat), kMaxCurrdatBytes);
    if (read.error == 0) {
        // The bytes as read, CRs and all: the INI pass takes a lone CR as a line end itself,
        // so a 10 MB old Mac file is not copied or rewritten first.
        result.text = Utf8Of(std::move(read.bytes));
        result.lineEnds = ini::LineEndsOf(result.text);
        result.changedWhileRead = read.changedWhileRead;
        result.modifiedNanoseconds = read.modifiedNanoseconds;
        return result;
    }
    const std::string folder = pathcurrdat.empty() ? "(no folder set)" : std::string(pathcurrdat);
    struct stat st {};
    switch (read.error) {
        case ENOENT:
            result.problem =
                ::stat(std::string(pathcurrdat).c_str(), &st) == 0 || pathcurrdat.empty()
                    ? "currdat.lst not found in " + folder
                    : "folder not found: " + folder;
            break;
        case EISDIR:
        case EINVAL:
            result.problem = "currdat.lst in " + folder + " is not a regular file";
            break;
        case EFBIG:
            result.problem = "currdat.lst in " + folder + " is too large (over " +
                             std::to_string(kMaxCurrdatBytes / (1024 * 1024)) + " MiB)";
            break;
        default:
            result.problem =
                "currdat.lst in " + folder + " cannot be read: " + std::strerror(read.error);
            break;
    }
    return result;
}

std::string ReadCurrdat(std::string_view pathcurrdat, std::string_view section,
                        std::string_view key) {
    const CurrdatText file = ReadCurrdatFile(pathcurrdat);
    const ini::Lookup lookup{section, key};
    return std::string(
        ini::FindValues(file.text, std::span<const ini::Lookup>(&lookup, 1), file.lineEnds)[0]
            .substr(0, ini::kMaxValueLength));
}

std::string ReadCfg(const Places& places, std::string_view section, std::string_view key) {
    const std::string path = SettingsFilePath(places);
    if (!IsPasswordEntry(section, key)) return ini::ReadProfileString(path, section, key);
    // The protected text is longer than the password it holds: cut only what it yields.
    std::string password = password_protection::Unprotect(
        places.keyFolder, ini::ReadProfileStringWhole(path, section, key));
    if (password.size() > ini::kMaxValueLength) password.resize(ini::kMaxValueLength);
    return password;
}

std::string CfgText::Stored(const settings_keys::Key& key) const {
    std::string value = ini::FindValue(text_, key.section, key.name);
    if (value.size() > ini::kMaxValueLength) value.resize(ini::kMaxValueLength);
    return value;
}

std::string CfgText::Value(const settings_keys::Key& key) const {
    std::string value = Stored(key);
    return value.empty() ? std::string(key.defaultValue) : value;
}

std::string CfgText::Read(const settings_keys::Key& key, const std::string& keyFolder) const {
    std::string value = ini::FindValue(text_, key.section, key.name);
    // The protected text is longer than the password it holds: cut only what it yields.
    if (IsPasswordEntry(key.section, key.name))
        value = password_protection::Unprotect(keyFolder, value);
    if (value.size() > ini::kMaxValueLength) value.resize(ini::kMaxValueLength);
    return value.empty() ? std::string(key.defaultValue) : value;
}

int CfgText::WholeNumber(const settings_keys::Key& key, int minimum, int maximum) const {
    const std::string text = Value(key);
    long long number = 0;
    const char* end = text.data() + text.size();
    const auto [at, error] = std::from_chars(text.data(), end, number);
    const bool digits = !text.empty() && text[0] != '-' && at == end;
    if (digits && error == std::errc::result_out_of_range) return maximum;
    if (!digits || error != std::errc{} || number < minimum) return std::atoi(key.defaultValue);
    return number > maximum ? maximum : static_cast<int>(number);
}

std::string CfgText::TooLong(const settings_keys::Key& key) const {
    const std::string value = ini::FindValue(text_, key.section, key.name);
    // A protected value is longer than what it holds, and only ever written whole by us.
    if (password_protection::IsProtected(value)) return {};
    return ValueTooLong(key.section, key.name, value);
}

std::string PlainSecretReadableByOthers(const Places& places, const CfgText& file) {
    const std::string path = SettingsFilePath(places);
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 || (st.st_mode & (S_IRGRP | S_IROTH)) == 0) return {};
    const std::string& text = file.text();
    for (const settings_keys::Key& key : settings_keys::kProtectedKeys) {
        const std::string value = ini::FindValue(text, key.section, key.name);
        if (value.empty() || password_protection::IsProtected(value)) continue;
        char mode[8];
        std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(st.st_mode & 07777));
        return path + " holds " + key.section + "/" + key.name +
               " in the clear and others can read it (mode " + mode + "): save the settings " +
               "again to protect it, or chmod 600 " + path;
    }
    return {};
}

CfgText ReadCfgText(const Places& places) {
    const std::string path = SettingsFilePath(places);
    ini::FileRead read = ini::ReadFileWithin(path, kMaxSettingsBytes);
    CfgText file(read.error == 0 ? std::move(read.bytes) : std::string());
    // A file that is there and cannot be read says so, not that every key is missing.
    if (read.error == EFBIG)
        file.problem_ = "settings file " + path + " is too large (over " +
                        std::to_string(kMaxSettingsBytes / (1024 * 1024)) + " MiB): not read";
    else if (read.error != 0 && read.error != ENOENT)
        file.problem_ = "settings file " + path + " cannot be read: " + std::strerror(read.error);
    return file;
}

std::optional<SettingsStamp> StampSettingsFile(const Places& places) {
    struct stat info {};
    if (::stat(SettingsFilePath(places).c_str(), &info) != 0) return std::nullopt;
    SettingsStamp stamp;
    stamp.device = static_cast<std::uint64_t>(info.st_dev);
    stamp.inode = static_cast<std::uint64_t>(info.st_ino);
    stamp.size = static_cast<std::int64_t>(info.st_size);
    stamp.modifiedSeconds = static_cast<std::int64_t>(info.st_mtim.tv_sec);
    stamp.modifiedNanoseconds = static_cast<std::int64_t>(info.st_mtim.tv_nsec);
    stamp.changedSeconds = static_cast<std::int64_t>(info.st_ctim.tv_sec);
    stamp.changedNanoseconds = static_cast<std::int64_t>(info.st_ctim.tv_nsec);
    return stamp;
}

std::string ReadCfg(const Places& places, const settings_keys::Key& key) {
    std::string value = ReadCfg(places, key.section, key.name);
    return value.empty() ? std::string(key.defaultValue) : value;
}

std::string ValueTooLong(std::string_view section, std::string_view key, std::string_view value) {
    if (value.size() <= ini::kMaxValueLength) return {};
    return std::string(section) + "/" + std::string(key) + " is " + std::to_string(value.size()) +
           " bytes long; at most " + std::to_string(ini::kMaxValueLength) +
           " bytes can be stored and read back whole";
}

ini::WriteStatus WriteCfgAll(const Places& places, std::span<const CfgEntry> entries) {
    const std::string path = SettingsFilePath(places);
    std::vector<std::string> stored;
    stored.reserve(entries.size());
    for (const CfgEntry& e : entries) {
        // Reading cuts every value at 254 bytes: a longer one would come back another value.
        if (std::string why = ValueTooLong(e.section, e.key, e.value); !why.empty())
            return {false, "cannot write " + path + ": " + why};
        // An empty password has nothing to hide; it is written as it is and needs no key.
        if (!IsPasswordEntry(e.section, e.key) || e.value.empty()) {
            stored.emplace_back(e.value);
            continue;
        }
        std::string error;
        auto protectedText = password_protection::Protect(places.keyFolder, e.value, &error);
        if (!protectedText) return {false, "cannot write " + path + ": " + error};
        stored.push_back(std::move(*protectedText));
    }
    std::vector<ini::Entry> writes;
    for (std::size_t i = 0; i < entries.size(); ++i)
        writes.push_back({entries[i].section, entries[i].key, stored[i]});
    std::vector<ini::Lookup> secrets;
    for (const settings_keys::Key& secret : settings_keys::kProtectedKeys)
        secrets.push_back({secret.section, secret.name});
    return ini::WriteProfileStrings(path, writes, secrets);
}

ini::WriteStatus WriteCfg(const Places& places, std::string_view section, std::string_view key,
                          std::string_view value) {
    const CfgEntry entry{section, key, value};
    return WriteCfgAll(places, std::span<const CfgEntry>(&entry, 1));
}

ini::WriteStatus WriteCfg(const Places& places, const settings_keys::Key& key,
                          std::string_view value) {
    return WriteCfg(places, key.section, key.name, value);
}

}  // namespace profile_files
