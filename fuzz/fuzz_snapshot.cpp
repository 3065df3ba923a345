// A snapshot of an arbitrary current-data file at a fixed moment, and Weather Underground's
// request composed from it: the request always has its fixed frame and keys in order, each value in it is the percent-encoded value read,
// the masked form differs only by the password, and the date is empty or a whole date.
#include <cctype>
#include <optional>
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_support.h"
#include "ini_file.h"
#include "profile_files.h"
#include "snapshot.h"
#include "services/upload_services.h"

namespace {

constexpr std::string_view kPrefix =
    "https://weatherstation.wunderground.com/weatherstation/updateweatherstation.php?ID=IFUZZ1";
constexpr std::string_view kSuffix = "&softwaretype=Morvent_1.02&action=updateraw";
constexpr std::string_view kKeys[] = {
    "&PASSWORD=", "&dateutc=", "&winddir=",     "&windspeedmph=", "&humidity=",
    "&tempf=",    "&rainin=",  "&dailyrainin=", "&baromin=",      "&dewptf="};

// "yyyy-mm-dd hh:mm:ss" in digits.
bool WholeDate(std::string_view d) {
    if (d.size() != 19) return false;
    for (std::size_t i = 0; i < d.size(); ++i) {
        const char want = i == 4 || i == 7 ? '-' : i == 10 ? ' ' : i == 13 || i == 16 ? ':' : '0';
        if (want == '0' ? !std::isdigit(static_cast<unsigned char>(d[i])) : d[i] != want) {
            return false;
        }
    }
    return true;
}

// Walks the request piece by piece: false when the frame or a key is not where it belongs,
// or a value piece is not the encoded form of what it should carry. A field whose value is
// no number is left out of the request.
bool FrameHolds(std::string_view request, std::string_view passwordPiece,
                const std::vector<std::string>& values) {
    if (request.size() < kPrefix.size() + kSuffix.size()) return false;
    if (request.substr(0, kPrefix.size()) != kPrefix) return false;
    if (request.substr(request.size() - kSuffix.size()) != kSuffix) return false;
    std::string_view rest =
        request.substr(kPrefix.size(), request.size() - kPrefix.size() - kSuffix.size());
    for (std::size_t k = 0; k < std::size(kKeys); ++k) {
        std::string sent = k == 0 ? std::string() : values[k - 1];
        if (k >= 2) {
            const std::optional<std::string> number = upload_services::NumberForRequest(sent);
            if (!number) {
                if (rest.substr(0, kKeys[k].size()) == kKeys[k]) return false;
                continue;
            }
            sent = *number;
        }
        if (rest.substr(0, kKeys[k].size()) != kKeys[k]) return false;
        rest.remove_prefix(kKeys[k].size());
        const std::size_t amp = rest.find('&');
        const std::string_view piece = rest.substr(0, amp);
        if (k == 0) {
            if (piece != passwordPiece) return false;
        } else if (fuzz_support::PercentDecode(piece) != sent) {
            return false;
        }
        rest = amp == std::string_view::npos ? std::string_view() : rest.substr(amp);
    }
    return rest.empty();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string& folder = fuzz_support::ScratchFolder();
    fuzz_support::WriteWhole(profile_files::CurrdatFilePath(folder),
                             fuzz_support::AsText(data, size));

    fuzz_support::FixedClock clock;
    const upload_services::UploadTarget target{"https", "weatherstation.wunderground.com",
                                               "IFUZZ1", "p w&1"};
    const snapshot::Snapshot snap = snapshot::Lire(folder, clock);
    const auto& wu = upload_services::Describe(upload_services::Service::WUnderground);

    std::vector<std::string> sent{snap.values.dateutc};
    sent.insert(sent.end(), snap.values.service.begin(), snap.values.service.end());
    FUZZ_CHECK(FrameHolds(upload_services::ComposeServiceRequest(wu, target, snap.values, false),
                          "p%20w%261", sent));
    FUZZ_CHECK(FrameHolds(upload_services::ComposeServiceRequest(wu, target, snap.values, true),
                          "*****", sent));
    FUZZ_CHECK(snap.values.dateutc.empty() || WholeDate(snap.values.dateutc));
    FUZZ_CHECK(snap.values.stationTime.size() <= ini::kMaxValueLength);
    for (const std::string& v : snap.values.service) FUZZ_CHECK(v.size() <= ini::kMaxValueLength);
    for (const std::string& v : snap.values.metric) FUZZ_CHECK(v.size() <= ini::kMaxValueLength);
    return 0;
}
