/*
 * Keeps two optional times per service as text in an INI file whose name is derived from the
 * settings file's path. An absent time is written as empty text and reads back as absent, as does
 * text that is no whole number. An empty path means nothing is kept: reading then yields no times
 * and writing reports success.
 */
#include "service_memory.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <charconv>
#include <string_view>

#include "ini_file.h"
#include "private_folders.h"

namespace service_memory {
namespace {

constexpr const char* kLastSend = "LastSendUtc";
constexpr const char* kLastAccepted = "LastAcceptedStationTime";

// The whole text must be one decimal integer: "12x", " 12", an empty text or a number beyond 64
// bits all give nullopt.
std::optional<std::int64_t> Number(const std::string& text) {
    std::int64_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end != text.data() + text.size() || text.empty())
        return std::nullopt;
    return value;
}

std::string Text(const std::optional<std::int64_t>& value) {
    return value ? std::to_string(*value) : std::string();
}

}  // namespace

std::string FilePath(const profile_files::Places& places) {
    if (places.stateFolder.empty()) return {};
    // Named after the settings file, as the one-instance lock is.
    const QString settings =
        QDir::cleanPath(QDir::current().absoluteFilePath(
            QFile::decodeName(profile_files::SettingsFilePath(places).c_str())));
    // The path is absolute and cleaned first, so "./a.ini" and "a.ini" share one key in the same
    // directory. Changing how the key is made would orphan the times already stored.
    const QByteArray key =
        QCryptographicHash::hash(QFile::encodeName(settings), QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    return places.stateFolder + "/morvent-" + key.toStdString() + ".sent";
}

Remembered Read(const std::string& file, const char* service) {
    Remembered remembered;
    if (file.empty()) return remembered;
    remembered.lastSendUtcSeconds = Number(ini::ReadProfileString(file, service, kLastSend));
    remembered.lastAcceptedStationSeconds =
        Number(ini::ReadProfileString(file, service, kLastAccepted));
    return remembered;
}

std::string Write(const std::string& file, const char* service, const Remembered& remembered) {
    if (file.empty()) return {};
    const std::string folder = file.substr(0, file.rfind('/'));
    if (std::string why; !private_folders::MakePrivateFolders(folder, &why)) return why;
    const std::string send = Text(remembered.lastSendUtcSeconds);
    const std::string accepted = Text(remembered.lastAcceptedStationSeconds);
    // Both keys go in one call, and an absent time replaces the stored one with empty text, so a
    // caller that changes one time must pass the other along.
    const ini::Entry entries[] = {{service, kLastSend, send}, {service, kLastAccepted, accepted}};
    const ini::WriteStatus status = ini::WriteProfileStrings(file, entries);
    return status ? std::string() : status.error;
}

}  // namespace service_memory
