#include "snapshot.h"

#include <charconv>
#include <cmath>
#include <exception>
#include <limits>

#include "ini_file.h"
#include "profile_files.h"

namespace snapshot {
namespace {

// Seconds from 1900-01-01 00:00:00 (the station's count) to 1970-01-01 00:00:00.
constexpr double kSeconds1900To1970 = 2208988800.0;
// 9999-12-31 23:59:59 as seconds since 1970.
constexpr double kLastSecondOf9999 = 253402300799.0;
// No clock is this far from UTC; such an offset cannot be trusted to cancel.
constexpr double kMaxOffsetHours = 1e6;

constexpr std::size_t kFirstService = 1;
constexpr std::size_t kFirstMetric = 9;

constexpr std::size_t kLookupCount = kCurrdatEntries.size() + kFurtherEntries.size();

// The sixteen entries, then the further ones: one pass finds them all.
constexpr std::array<ini::Lookup, kLookupCount> LookupsOfEntries() {
    std::array<ini::Lookup, kLookupCount> lookups{};
    for (std::size_t i = 0; i < kCurrdatEntries.size(); ++i)
        lookups[i] = {kCurrdatEntries[i].section, kCurrdatEntries[i].key};
    for (std::size_t i = 0; i < kFurtherEntries.size(); ++i)
        lookups[kCurrdatEntries.size() + i] = {kFurtherEntries[i].section, kFurtherEntries[i].key};
    return lookups;
}
constexpr std::array<ini::Lookup, kLookupCount> kLookups = LookupsOfEntries();

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string_view TrimBlanks(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// The whole text as a number: sign, digits, and at most one "." or "," followed by digits.
// No exponent, no words ("nan", "inf"), nothing else, so only plain counts get through.
std::optional<double> StrictNumber(std::string_view text) {
    text = TrimBlanks(text);
    std::string plain;
    plain.reserve(text.size());
    std::size_t pos = 0;
    if (pos < text.size() && (text[pos] == '+' || text[pos] == '-')) {
        if (text[pos] == '-') plain.push_back('-');
        ++pos;
    }
    const auto digits = [&] {
        const std::size_t start = pos;
        while (pos < text.size() && IsDigit(text[pos])) plain.push_back(text[pos++]);
        return pos - start;
    };
    if (digits() == 0) return std::nullopt;
    if (pos < text.size() && (text[pos] == '.' || text[pos] == ',')) {
        plain.push_back('.');
        ++pos;
        if (digits() == 0) return std::nullopt;
    }
    if (pos != text.size()) return std::nullopt;
    double value = 0;
    const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    if (result.ec != std::errc{} || result.ptr != plain.data() + plain.size() ||
        !std::isfinite(value)) {
        return std::nullopt;
    }
    return value;
}

// One guarded step: a failure abandons the step alone and the snapshot goes on.
template <typename Step>
void Guarded(Step step) {
    try {
        step();
    } catch (const std::exception&) {
    }
}

}  // namespace

std::string PercentEncode(std::string_view bytes) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(bytes.size() * 3);
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        const bool unreserved = (b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') ||
                                (b >= '0' && b <= '9') || b == '-' || b == '.' || b == '_' ||
                                b == '~';
        if (unreserved) {
            out.push_back(c);
        } else {
            out.push_back('%');
            out.push_back(kHex[b >> 4]);
            out.push_back(kHex[b & 0x0F]);
        }
    }
    return out;
}

std::optional<std::int64_t> StationTimeToEpoch(std::string_view stationTime, double offsetHours) {
    const std::optional<double> t = StrictNumber(stationTime);
    if (!t) return std::nullopt;
    // The range is that of the time the station wrote, before any zone enters: otherwise
    // the limit would move with the zone and the hour.
    const double asWritten = std::nearbyint(*t - kSeconds1900To1970);
    if (!(asWritten >= 0 && asWritten <= kLastSecondOf9999)) return std::nullopt;
    if (!std::isfinite(offsetHours) || std::fabs(offsetHours) > kMaxOffsetHours)
        return std::nullopt;
    const double d = (*t - offsetHours * 3600.0) - kSeconds1900To1970;
    return static_cast<std::int64_t>(std::nearbyint(d));  // default rounding: halves to even
}

Snapshot Lire(std::string_view pathcurrdat, wall_clock::Clock& clock) {
    Snapshot snap;
    Values& v = snap.values;
    // One open, one read, one pass: all the values come from the same version of the
    // file, however fast the station software rewrites it. Not guarded: a failure here
    // (memory exhausted) leaves at once.
    const profile_files::CurrdatText file = profile_files::ReadCurrdatFile(pathcurrdat);
    const std::vector<std::string_view> found = ini::FindValues(file.text, kLookups);
    const auto read = [&](std::size_t entry) {
        return std::string(found[entry].substr(0, ini::kMaxValueLength));
    };

    v.stationTime = read(0);
    for (std::size_t i = 0; i < snap.present.size(); ++i)
        snap.present[i] = found[i].data() != nullptr;
    snap.changedWhileRead = file.changedWhileRead;
    snap.fileRead = file.problem.empty();

    // One offset reading serves both the subtraction and the formatting, so it cancels
    // even when a second, a midnight or a zone change passes during the snapshot.
    Guarded([&] {
        const double hours = wall_clock::OffsetHoursValue(wall_clock::UtcOffsetHours(clock));
        const std::optional<std::int64_t> seconds = StationTimeToEpoch(v.stationTime, hours);
        if (seconds) v.dateutc = wall_clock::FormatEpochDate(kDatePattern, *seconds, hours);
    });

    for (std::size_t i = 0; i < v.service.size(); ++i) {
        Guarded([&] { v.service[i] = read(kFirstService + i); });
    }

    for (std::size_t i = 0; i < v.metric.size(); ++i) {
        Guarded([&] { v.metric[i] = read(kFirstMetric + i); });
    }

    for (std::size_t i = 0; i < v.further.size(); ++i) {
        Guarded([&] { v.further[i] = read(kCurrdatEntries.size() + i); });
    }

    if (!file.problem.empty()) {
        snap.noStationData = file.problem;
    } else if (TrimBlanks(v.stationTime).empty()) {
        snap.noStationData = "no station time in currdat.lst";
    } else if (v.dateutc.empty()) {
        snap.noStationData = "no usable station time in currdat.lst";
    }
    return snap;
}

Snapshot LireWhole(std::string_view pathcurrdat, wall_clock::Clock& clock,
                   const std::array<bool, kCurrdatEntries.size()>& expected, int tries,
                   const std::function<void()>& pause) {
    const auto whole = [&expected](const Snapshot& snap) {
        if (snap.changedWhileRead) return false;
        for (std::size_t i = 0; i < expected.size(); ++i)
            if (expected[i] && !snap.present[i]) return false;
        return true;
    };
    const auto same = [](const Snapshot& a, const Snapshot& b) {
        return !a.changedWhileRead && !b.changedWhileRead && a.present == b.present &&
               a.values.stationTime == b.values.stationTime &&
               a.values.service == b.values.service && a.values.metric == b.values.metric;
    };
    Snapshot snap = Lire(pathcurrdat, clock);
    // A file that cannot be read at all says so at once.
    if (!snap.fileRead || whole(snap)) return snap;
    int unchangedRereads = 0;
    for (int attempt = 0; attempt < tries; ++attempt) {
        pause();
        Snapshot again = Lire(pathcurrdat, clock);
        if (!again.fileRead || whole(again)) return again;
        unchangedRereads = same(again, snap) ? unchangedRereads + 1 : 0;
        snap = std::move(again);
    }
    // The same text through every pause: the station's program wrote it so (an entry it no
    // longer writes), not half of it.
    if (unchangedRereads == tries) return snap;
    snap.noStationData = kIncomplete;
    return snap;
}

}  // namespace snapshot
