#include "snapshot.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <exception>
#include <limits>

#include "ini_file.h"
#include "profile_files.h"
#include "value_limits.h"

namespace snapshot {
namespace {

constexpr double kSeconds1900To1970 = static_cast<double>(wall_clock::kSeconds1900To1970);
// 9999-12-31 23:59:59 as seconds since 1970.
constexpr double kLastSecondOf9999 = static_cast<double>(
    (std::chrono::sys_days{std::chrono::year{9999} / 12 / 31} + std::chrono::seconds{86399})
        .time_since_epoch()
        .count());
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

// The snapshot of one read of the file: the sixteen values from that one text.
Snapshot SnapshotOf(const profile_files::CurrdatText& file, wall_clock::Clock& clock) {
    Snapshot snap;
    Values& v = snap.values;
    const std::vector<std::string_view> found = ini::FindValues(file.text, kLookups, file.lineEnds);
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

    // The whole text, not the cut one: a long number is never judged by its first digits.
    for (std::size_t entry = kFirstService; entry < kCurrdatEntries.size(); ++entry) {
        const std::string why = value_limits::WhyImpossible(entry, found[entry]);
        if (why.empty()) continue;
        snap.leftOut[entry] = std::string("currdat.lst ") + kCurrdatEntries[entry].section + "/" +
                              kCurrdatEntries[entry].key + " " + why +
                              ": left out of every upload";
        (entry < kFirstMetric ? v.service[entry - kFirstService] : v.metric[entry - kFirstMetric])
            .clear();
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

// Reads at once again, without a pause, while a read looks torn: most rewrites in place
// (truncate, then write) are over within microseconds.
constexpr int kImmediateRereads = 3;

profile_files::CurrdatText ReadPastAQuickRewrite(std::string_view pathcurrdat) {
    profile_files::CurrdatText file = profile_files::ReadCurrdatFile(pathcurrdat);
    for (int i = 0; i < kImmediateRereads && !TornReadSign(file).empty(); ++i)
        file = profile_files::ReadCurrdatFile(pathcurrdat);
    return file;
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
    // One open, one read, one pass: all sixteen values come from the same version of the
    // file, however fast the station software rewrites it. Not guarded: a failure here
    // (memory exhausted) leaves at once.
    return SnapshotOf(profile_files::ReadCurrdatFile(pathcurrdat), clock);
}

std::vector<std::string> NewlyLeftOut(const Snapshot& before, const Snapshot& now) {
    std::vector<std::string> warnings;
    for (std::size_t entry = 0; entry < now.leftOut.size(); ++entry)
        if (!now.leftOut[entry].empty() && before.leftOut[entry].empty())
            warnings.push_back(now.leftOut[entry]);
    return warnings;
}

std::string_view TornReadSign(const profile_files::CurrdatText& file) {
    if (!file.problem.empty()) return {};
    if (file.changedWhileRead) return "the file changed while it was read";
    if (file.text.empty()) return "the file is empty";
    if (file.text.find('\0') != std::string::npos) return "the file holds NUL bytes";
    if (file.text.back() != '\n' && file.text.back() != '\r') return "the last line is not ended";
    return {};
}

WholeRead::WholeRead(std::string_view pathcurrdat, int tries)
    : path_(pathcurrdat), triesLeft_(tries), file_(ReadPastAQuickRewrite(pathcurrdat)) {}

bool WholeRead::settled() const {
    return triesLeft_ <= 0 || sameInARow_ == kRereadsAtRest || TornReadSign(file_).empty();
}

void WholeRead::ReadAgain() {
    if (settled()) return;
    --triesLeft_;
    profile_files::CurrdatText again = ReadPastAQuickRewrite(path_);
    // Not rewritten meanwhile, not only the same bytes: a writer that truncates at the
    // moment of each read leaves the same empty text every time.
    const bool same = !file_.changedWhileRead && !again.changedWhileRead && again.problem.empty() &&
                      again.modifiedNanoseconds == file_.modifiedNanoseconds &&
                      again.text == file_.text;
    sameInARow_ = same ? sameInARow_ + 1 : 0;
    file_ = std::move(again);
}

Snapshot WholeRead::Take(wall_clock::Clock& clock) const {
    Snapshot snap = SnapshotOf(file_, clock);
    if (sameInARow_ != kRereadsAtRest && !TornReadSign(file_).empty())
        snap.noStationData = kIncomplete;
    return snap;
}

Snapshot LireWhole(std::string_view pathcurrdat, wall_clock::Clock& clock, int tries,
                   const std::function<void()>& pause) {
    WholeRead read(pathcurrdat, tries);
    while (!read.settled()) {
        pause();
        read.ReadAgain();
    }
    return read.Take(clock);
}

}  // namespace snapshot
