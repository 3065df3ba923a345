#include "settings_check.h"

#include <charconv>

#include "settings_keys.h"

namespace settings_check {
namespace {

// Textinterval holds at most this many characters.
constexpr std::size_t kIntervalBoxLength = 4;
constexpr double kMaxMinutes = 9999;

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

bool IsAcceptedInterval(std::string_view text) {
    if (text.empty() || text.size() > kIntervalBoxLength) return false;
    std::size_t i = 0;
    while (i < text.size() && IsDigit(text[i])) ++i;
    if (i == 0) return false;
    if (i < text.size()) {
        if (text[i] != '.' || i + 1 == text.size()) return false;
        for (std::size_t j = i + 1; j < text.size(); ++j)
            if (!IsDigit(text[j])) return false;
    }
    double minutes = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), minutes);
    return error == std::errc() && end == text.data() + text.size() && minutes <= kMaxMinutes;
}

std::vector<std::string> MissingKeys(const lire_currdat::Settings& settings) {
    std::vector<std::string> missing;
    if (settings.Pathcurrdat.empty()) missing.emplace_back(settings_keys::Pathcurrdat.name);
    if (settings.ID.empty()) missing.emplace_back(settings_keys::ID.name);
    if (settings.PASSWORD.empty()) missing.emplace_back(settings_keys::PASSWORD.name);
    return missing;
}

std::string IncompleteSettingsLine(const std::string& settingsFile,
                                   const std::vector<std::string>& missing, bool passwordStored) {
    std::string line = "morvent: incomplete settings in " + settingsFile + ": missing ";
    for (std::size_t i = 0; i < missing.size(); ++i) {
        if (i > 0) line += ", ";
        line += missing[i];
        if (passwordStored && missing[i] == settings_keys::PASSWORD.name)
            line += " (stored, but this user's key cannot unprotect it)";
    }
    return line + "; set them with morvent --configure";
}

}  // namespace settings_check
