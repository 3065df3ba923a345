/*
 * Builds the request address that carries one set of station values to a weather service, as the
 * service's description lays it out. One routine composes both the address to send and its masked
 * form for display, so the two differ only in the password.
 */
#include "upload_services.h"

namespace upload_services {
namespace {

bool IsPlainHttp(std::string_view scheme) {
    // Setting bit 0x20 folds capitals, so "HTTP" counts too; the length test comes first to keep
    // the indexing in range.
    return scheme.size() == 4 && (scheme[0] | 0x20) == 'h' && (scheme[1] | 0x20) == 't' &&
           (scheme[2] | 0x20) == 't' && (scheme[3] | 0x20) == 'p';
}

void AppendParameter(std::string& out, char separator, std::string_view name,
                     std::string_view value) {
    out.push_back(separator);
    // Only the value is encoded; the name goes in as it is.
    out.append(name).push_back('=');
    out.append(snapshot::PercentEncode(value));
}

}  // namespace

const Description& Describe(Service service) {
    for (const Description& description : kServices) {
        if (description.service == service) return description;
    }
    // A service without an entry gets the first description, so the reference is valid as long as
    // the table has one.
    return kServices.front();
}

bool Enabled(std::string_view id, std::string_view secret) {
    return !id.empty() && !secret.empty();
}

std::string ComposeServiceRequest(const Description& service, const snapshot::UploadTarget& target,
                                  const snapshot::Values& values, bool masked,
                                  std::optional<int> rapidSeconds) {
    std::string out;
    out.reserve(512);
    // As for Weather Underground: only an explicit "http" sends the credentials in the clear.
    out.append(IsPlainHttp(target.scheme) ? "http" : "https").append("://").append(target.host);
    out.append(service.path);
    AppendParameter(out, '?', service.idParameter, target.id);
    out.push_back('&');
    out.append(service.secretParameter).push_back('=');
    // Appended by hand because AppendParameter would turn each '*' into "%2A". The stars count
    // unencoded bytes: "a&b" shows as "***" but is sent as "a%26b".
    if (masked) {
        out.append(target.password.size(), '*');
    } else {
        out.append(snapshot::PercentEncode(target.password));
    }
    AppendParameter(out, '&', "dateutc", values.dateutc);
    for (std::size_t i = 0; i < kFieldNames.size(); ++i) {
        // The description alone selects the fields, so a selected one with an empty reading still
        // goes out, as "winddir=".
        if (service.fields[i]) AppendParameter(out, '&', kFieldNames[i], values.service[i]);
    }
    AppendParameter(out, '&', "softwaretype", snapshot::kSoftwareType);
    if (service.actionUpdateraw) out.append("&action=updateraw");
    if (rapidSeconds) out.append("&realtime=1&rtfreq=").append(std::to_string(*rapidSeconds));
    return out;
}

}  // namespace upload_services
