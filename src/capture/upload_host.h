// What an upload host setting may hold: a host name or address, with an optional port.
// Anything more (a path, a query, user@) would carry the password somewhere else.
#pragma once

#include <string>
#include <string_view>

namespace upload_host {

// "" when host is a host name ("weatherstation.wunderground.com"), an IPv4 address or a
// bracketed IPv6 address, optionally followed by ":port" (1 to 65535); otherwise why not.
std::string HostProblem(std::string_view host);

}  // namespace upload_host
