/*
 * Decides whether a text can stand as the host of an upload address and gives the reason when it
 * cannot. HostProblem splits off a port, then hands the name or the bracketed address and the port
 * to separate checks. These test spelling only; nothing is looked up or contacted.
 */
#include "upload_host.h"

#include <algorithm>

namespace upload_host {
namespace {

bool IsAlnum(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}

bool IsHex(char c) { return (c >= '0' && c <= '9') || ((c | 0x20) >= 'a' && (c | 0x20) <= 'f'); }

// Labels of letters, digits and inner hyphens, 1 to 63 each, at most 253 in all; this
// covers dotted IPv4 addresses too.
bool IsHostName(std::string_view name) {
    if (name.empty() || name.size() > 253) return false;
    std::size_t start = 0;
    for (;;) {
        // Without a further dot the label runs to the end of the name. A trailing dot leaves an
        // empty last label, so "a.b." is refused.
        const std::size_t dot = std::min(name.find('.', start), name.size());
        const std::string_view label = name.substr(start, dot - start);
        if (label.empty() || label.size() > 63 || label.front() == '-' || label.back() == '-')
            return false;
        if (!std::all_of(label.begin(), label.end(), [](char c) { return IsAlnum(c) || c == '-'; }))
            return false;
        if (dot == name.size()) return true;
        start = dot + 1;
    }
}

bool IsIpv6(std::string_view inner) {
    return inner.size() >= 2 && inner.find(':') != std::string_view::npos &&
           std::all_of(inner.begin(), inner.end(),
                       [](char c) { return IsHex(c) || c == ':' || c == '.'; });
}

bool IsPort(std::string_view port) {
    // At most five digits keeps the number within 99999, so std::stoi cannot overflow below;
    // refusing a leading zero rules out "0" and "080".
    if (port.empty() || port.size() > 5 || port.front() == '0') return false;
    if (!std::all_of(port.begin(), port.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    return std::stoi(std::string(port)) <= 65535;
}

}  // namespace

std::string HostProblem(std::string_view host) {
    // Only the quotation is cut to 80 bytes; the checks see the whole text.
    const std::string quoted = "\"" + std::string(host.substr(0, 80)) + "\"";
    const std::string why = quoted + " is not a host name or address with an optional :port";
    std::string_view name = host;
    std::string_view port;
    // Tells "host:" (an empty port, refused) from "host" (no port, accepted).
    bool hasPort = false;
    if (!name.empty() && name.front() == '[') {
        const std::size_t close = name.find(']');
        if (close == std::string_view::npos || !IsIpv6(name.substr(1, close - 1))) return why;
        const std::string_view rest = name.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return why;
            hasPort = true;
            port = rest.substr(1);
        }
        name = {};
    } else if (const std::size_t colon = name.find(':'); colon != std::string_view::npos) {
        hasPort = true;
        port = name.substr(colon + 1);
        name = name.substr(0, colon);
        if (!IsHostName(name)) return why;
    } else if (!IsHostName(name)) {
        return why;
    }
    if (hasPort && !IsPort(port)) return why;
    return {};
}

}  // namespace upload_host
