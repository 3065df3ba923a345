#include "web_options.h"

#include <QHostAddress>
#include <charconv>

namespace web_options {

std::optional<Address> ParseListen(std::string_view text, std::string* why) {
    const std::size_t colon = text.rfind(':');
    if (colon == std::string_view::npos) {
        *why = "[Web] Listen must be HOST:PORT (\"127.0.0.1:8080\")";
        return std::nullopt;
    }
    std::string_view host = text.substr(0, colon);
    const std::string_view portText = text.substr(colon + 1);
    unsigned port = 0;
    const auto [end, error] =
        std::from_chars(portText.data(), portText.data() + portText.size(), port);
    if (portText.empty() || error != std::errc() || end != portText.data() + portText.size() ||
        port == 0 || port > 65535) {
        *why = "[Web] Listen: the port must be a number from 1 to 65535";
        return std::nullopt;
    }
    if (host.size() >= 2 && host.front() == '[' && host.back() == ']')
        host = host.substr(1, host.size() - 2);
    if (host.empty()) host = "127.0.0.1";
    const QString hostText = QString::fromUtf8(host.data(), static_cast<qsizetype>(host.size()));
    QHostAddress address;
    if (!address.setAddress(hostText)) {
        *why = "[Web] Listen: \"" + std::string(host) +
               "\" is no IP address (a name is not looked up)";
        return std::nullopt;
    }
    return Address{address.toString(), static_cast<std::uint16_t>(port)};
}

bool IsLoopback(const QString& host) { return QHostAddress(host).isLoopback(); }

std::string StartProblem(const Options& options) {
    if (options.certificateFile.isEmpty() != options.keyFile.isEmpty())
        return "[Web] Certificate and Key go together: set both for HTTPS, or neither";
    if (!IsLoopback(options.host) && (options.user.isEmpty() || options.password.isEmpty()))
        return "[Web] Listen=" + options.host.toStdString() +
               " is reachable from other machines: set [Web] User and Password (or listen "
               "on 127.0.0.1)";
    return {};
}

}  // namespace web_options
