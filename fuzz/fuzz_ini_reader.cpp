// The INI reader on any bytes: the bytes become currdat.lst, every entry of the current-data
// table is read through the file and in memory, and one entry is rewritten in memory.
//   - a read through the file is the in-memory value cut to 254 characters;
//   - the one-pass lookup of all names gives each name's own lookup, read line by line and
//     by its search alike;
//   - a value never spans lines;
//   - after WithValue, the entry reads back the new value and every other entry is unchanged.
#include <array>
#include <cstdint>
#include <string>

#include "fuzz_support.h"
#include "ini_file.h"
#include "profile_files.h"
#include "settings_keys.h"
#include "snapshot.h"

namespace {

struct Name {
    const char* section;
    const char* key;
};

// The current-data table, then the settings keys: every name the program reads.
constexpr std::size_t kNames = snapshot::kCurrdatEntries.size() + 9;

std::array<Name, kNames> AllNames() {
    std::array<Name, kNames> names{};
    std::size_t i = 0;
    for (const auto& e : snapshot::kCurrdatEntries) names[i++] = {e.section, e.key};
    for (const auto& k :
         {settings_keys::ID, settings_keys::PASSWORD, settings_keys::TInterval,
          settings_keys::Pathcurrdat, settings_keys::AutoSending, settings_keys::PosTop,
          settings_keys::PosLeft, settings_keys::UploadHost, settings_keys::UploadScheme}) {
        names[i++] = {k.section, k.name};
    }
    return names;
}

const std::array<Name, kNames> kAll = AllNames();

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view bytes = fuzz_support::AsText(data, size);
    const std::string& folder = fuzz_support::ScratchFolder();
    fuzz_support::WriteWhole(profile_files::CurrdatFilePath(folder), bytes);

    std::array<ini::Lookup, kNames> lookups;
    for (std::size_t i = 0; i < kNames; ++i) lookups[i] = {kAll[i].section, kAll[i].key};
    const std::vector<std::string_view> onePass = ini::FindValues(bytes, lookups);
    // Both ways of the pass, whatever the size: line by line and by its search.
    const std::vector<std::string_view> byLines =
        ini::FindValues(bytes, lookups, ini::LineEnds::Lf, bytes.size());
    const std::vector<std::string_view> bySearch =
        ini::FindValues(bytes, lookups, ini::LineEnds::Lf, 0);

    // What the reader of currdat.lst sees: the text made UTF-8 with line ends (UTF-16, CR).
    const std::string asRead = profile_files::CurrdatAsBytes(std::string(bytes));
    std::array<std::string, kNames> before;
    for (std::size_t i = 0; i < kNames; ++i) {
        before[i] = ini::FindValue(bytes, kAll[i].section, kAll[i].key);
        FUZZ_CHECK(onePass[i] == before[i]);
        FUZZ_CHECK(byLines[i] == before[i] && bySearch[i] == before[i]);
        FUZZ_CHECK(before[i].find('\n') == std::string::npos);
        if (i < snapshot::kCurrdatEntries.size()) {
            const std::string read =
                profile_files::ReadCurrdat(folder, kAll[i].section, kAll[i].key);
            FUZZ_CHECK(read.size() <= ini::kMaxValueLength);
            FUZZ_CHECK(read ==
                       ini::FindValue(asRead, kAll[i].section, kAll[i].key).substr(0, ini::kMaxValueLength));
        }
    }

    const std::size_t target = size == 0 ? 0 : data[0] % kNames;
    const std::string edited = ini::WithValue(bytes, kAll[target].section, kAll[target].key, "fz7");
    for (std::size_t i = 0; i < kNames; ++i) {
        const std::string after = ini::FindValue(edited, kAll[i].section, kAll[i].key);
        FUZZ_CHECK(after == (i == target ? std::string("fz7") : before[i]));
    }
    return 0;
}
