#include "history_table.h"

#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

#include "exit_status.h"
#include "store_file.h"
#include "services/upload_services.h"

namespace history_table {
namespace {

std::string UtcText(std::int64_t seconds) {
    const std::time_t time = static_cast<std::time_t>(seconds);
    std::tm parts{};
    char text[32] = "?";
    if (::gmtime_r(&time, &parts) != nullptr)
        std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &parts);
    return text;
}

// One column: no tab or line break of the server's may split the line.
std::string Column(std::string text) {
    for (char& c : text)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) c = ' ';
    return text;
}

}  // namespace

std::string FormatTable(const std::vector<observation_store::Attempt>& attempts) {
    std::string table = "station time (UTC)\tservice\tresult\tsent\tanswer\n";
    for (const observation_store::Attempt& attempt : attempts) {
        table += UtcText(attempt.stationSeconds) + '\t' + Column(attempt.service) + '\t' +
                 observation_store::ResultWord(attempt.result) + '\t' +
                 (attempt.catchUp ? "catch-up" : "live") + '\t' +
                 Column(attempt.answer.empty() ? attempt.outcome : attempt.answer) + '\n';
    }
    return table;
}

std::string ServiceName(const std::string& asTyped) {
    for (const upload_services::Description& service : upload_services::kServices)
        if (::strcasecmp(service.name, asTyped.c_str()) == 0) return service.name;
    return {};
}

int PrintHistory(const profile_files::Places& places, long long sinceSeconds,
                 const std::string& service, std::int64_t nowUtcSeconds, std::FILE* out,
                 std::FILE* err) {
    std::string name;
    if (!service.empty() && (name = ServiceName(service)).empty()) {
        std::string known;
        for (const upload_services::Description& row : upload_services::kServices)
            known += std::string(known.empty() ? "" : ", ") + row.name;
        std::fprintf(err, "morvent: no service '%s' (there are %s)\n", service.c_str(),
                     known.c_str());
        return exit_status::kUsage;
    }
    const std::string path = store_file::Path(places);
    // Nothing kept yet: an empty table.
    if (!path.empty() && ::access(path.c_str(), F_OK) != 0 && errno == ENOENT) {
        std::fputs(FormatTable({}).c_str(), out);
        return exit_status::kAccepted;
    }
    observation_store::Store store(path, true);
    if (!store.problem().empty()) {
        std::fprintf(err, "morvent: %s\n", store.problem().c_str());
        return exit_status::kRefused;
    }
    const std::string table = FormatTable(store.History(nowUtcSeconds - sinceSeconds, name));
    std::fputs(table.c_str(), out);
    return std::fflush(out) == 0 ? 0 : exit_status::kRefused;
}

}  // namespace history_table
