// What the [Web] settings ask for, and whether a run may start with them: the address to
// listen on, the credentials it needs beyond loopback, and the files that turn on HTTPS.
#pragma once

#include <QString>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace web_options {

// The status page's settings as read from the file (the password unprotected).
struct Options {
    QString host;  // an IP address ("127.0.0.1", "::1", "0.0.0.0")
    std::uint16_t port = 0;
    QString user;
    QString password;
    QString certificateFile;
    QString keyFile;
    bool tls() const { return !certificateFile.isEmpty() && !keyFile.isEmpty(); }
};

struct Address {
    QString host;
    std::uint16_t port = 0;
};

// "HOST:PORT", "[v6]:PORT" or ":PORT" (loopback) as an address; nullopt with *why set
// when it is none (a name instead of an address, a port out of 1..65535).
std::optional<Address> ParseListen(std::string_view text, std::string* why);

// True for 127.0.0.0/8 and ::1: only this machine can reach the page.
bool IsLoopback(const QString& host);

// Why the page cannot start with these settings ("" when it can): an address without a
// password beyond loopback, half of a certificate and key pair.
std::string StartProblem(const Options& options);

}  // namespace web_options
