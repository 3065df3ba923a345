// An upload host setting is a host, with an optional port, and nothing more of a URL.
#include "upload_host.h"

#include <gtest/gtest.h>

namespace {

struct HostCase {
    const char* host;
    bool accepted;
};

class UploadHostTest : public testing::TestWithParam<HostCase> {};

TEST_P(UploadHostTest, OnlyAHostWithAnOptionalPort) {
    // An empty string means the host is accepted; otherwise the result is the complete message.
    const std::string why = upload_host::HostProblem(GetParam().host);
    if (GetParam().accepted) {
        EXPECT_EQ(why, "") << GetParam().host;
    } else {
        // The refused setting is quoted unchanged, so host:0 must appear in the message with its
        // port.
        EXPECT_EQ(why, "\"" + std::string(GetParam().host) +
                           "\" is not a host name or address with an optional :port");
    }
}

// The port cases pin both ends of the range: 65535 passes while 0 and 65536 are refused, as are a
// colon with no digits and a port with a letter in it. A bracketed address needs its closing
// bracket, and stray text after that is refused. A final dot fails too, although DNS notation
// allows one. The last case spells a non-ASCII letter as its two UTF-8 bytes.
INSTANTIATE_TEST_SUITE_P(
    Hosts, UploadHostTest,
    testing::Values(HostCase{"weatherstation.wunderground.com", true},
                    HostCase{"rtupdate.wunderground.com", true}, HostCase{"localhost", true},
                    HostCase{"127.0.0.1:8080", true}, HostCase{"relay-1.home.lan:65535", true},
                    HostCase{"[::1]", true}, HostCase{"[::1]:8443", true},
                    HostCase{"[2001:db8::7]:80", true}, HostCase{"host.", false},
                    // What would send the password somewhere else.
                    HostCase{"host/x?a=", false}, HostCase{"user@host", false},
                    HostCase{"evil.example/weatherstation#", false}, HostCase{"host?", false},
                    HostCase{"host:80/x", false}, HostCase{"host:0", false},
                    HostCase{"host:65536", false}, HostCase{"host:", false},
                    HostCase{"host:8a", false}, HostCase{"ho st", false}, HostCase{"", false},
                    HostCase{"-host", false}, HostCase{"a..b", false}, HostCase{"[::1", false},
                    HostCase{"[x]", false}, HostCase{"[::1]x", false},
                    HostCase{"https://host", false}, HostCase{"h\xc3\xa9te", false}));

}  // namespace
