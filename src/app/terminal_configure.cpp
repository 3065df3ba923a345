#include "terminal_configure.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "private_folders.h"
#include "profile_files.h"
#include "scheduler.h"
#include "settings_check.h"
#include "settings_keys.h"
#include "terminal_input.h"
#include "services/upload_services.h"
#include "web_questions.h"

namespace terminal_configure {
namespace {

// One question: its prompt, the value Enter keeps, and whether the answer may be seen.
struct Question {
    std::string prompt;
    std::string current;
    bool hidden = false;
    bool showCurrent = true;
};

// A check of one answer: "" when accepted, else what to tell the user before asking again.
using Check = std::function<std::string(std::string& answer)>;

std::string Trimmed(std::string text) {
    const auto blank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && blank(text.back())) text.pop_back();
    std::size_t start = 0;
    while (start < text.size() && blank(text[start])) ++start;
    return text.substr(start);
}

class Conversation {
  public:
    Conversation(int input, std::FILE* output) : input_(input), output_(output) {}

    // The accepted answer, or nullopt when the input ended.
    std::optional<std::string> Ask(const Question& question, const Check& check) {
        for (;;) {
            std::string prompt = question.prompt;
            if (question.showCurrent && !question.current.empty())
                prompt += " [" + question.current + "]";
            std::optional<terminal_input::EchoOff> quiet;
            if (question.hidden) quiet.emplace(input_);
            std::fprintf(output_, "%s: ", prompt.c_str());
            std::fflush(output_);
            const std::optional<std::string> line = terminal_input::ReadLine(input_);
            quiet.reset();
            if (!line) {
                std::fputs("\n", output_);
                return std::nullopt;
            }
            std::string answer = question.hidden ? *line : Trimmed(*line);
            if (answer.empty()) answer = question.current;
            const std::string problem = check(answer);
            if (problem.empty()) return answer;
            std::fprintf(output_, "%s\n", problem.c_str());
        }
    }

  private:
    int input_;
    std::FILE* output_;
};

std::string NotEmpty(const std::string& answer, const char* what) {
    return answer.empty() ? std::string(what) + " cannot be empty." : std::string();
}

// Not empty, and short enough to be read back whole.
std::string Storable(const std::string& answer, const char* what, const settings_keys::Key& key) {
    if (std::string problem = NotEmpty(answer, what); !problem.empty()) return problem;
    const std::string why = profile_files::ValueTooLong(key.section, key.name, answer);
    return why.empty() ? std::string() : "Not stored: " + why + ".";
}

std::string CheckInterval(std::string& answer) {
    if (scheduler::IsAcceptedInterval(answer)) return {};
    return "The interval must be a number of minutes from 0 to 9999, at most 4 characters; "
           "a decimal point is allowed, as in 0.5.";
}

// The folder chooser only gives existing folders, as absolute paths; so does this.
std::string CheckFolder(std::string& answer, std::FILE* output) {
    if (answer.empty()) return "The folder cannot be empty.";
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(answer, error);
    if (error || !std::filesystem::is_directory(folder, error)) return "Not a folder: " + answer;
    answer = folder.lexically_normal().string();
    if (answer.size() > 1 && answer.back() == '/') answer.pop_back();
    if (std::string why = profile_files::ValueTooLong(settings_keys::Pathcurrdat.section,
                                                      settings_keys::Pathcurrdat.name, answer);
        !why.empty())
        return "Not stored: " + why + ".";
    if (!std::filesystem::exists(profile_files::CurrdatFilePath(answer), error))
        std::fprintf(output, "Note: %s holds no currdat.lst yet.\n", answer.c_str());
    return {};
}

std::string CheckYesNo(std::string& answer) {
    std::string lower;
    for (char c : answer) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    if (lower == "y" || lower == "yes")
        answer = "1";
    else if (lower == "n" || lower == "no")
        answer = "0";
    else
        return "Please answer y or n.";
    return {};
}

// The status page's settings: its address first, the rest only when it is on. Enter keeps
// what is stored, "-" empties a value; an input that ends here keeps them all. Empty when
// nothing is to be written.
std::vector<std::string> AskStatusPage(Conversation& talk, const profile_files::Places& places,
                                       std::FILE* output) {
    const profile_files::CfgText file = profile_files::ReadCfgText(places);
    std::vector<std::string> answers;
    for (const upload_services::Question& question : web_questions::kWebQuestions) {
        const std::string stored = file.Read(*question.key, places.keyFolder);
        if (!answers.empty() && answers.front().empty()) {
            answers.push_back(stored);
            continue;
        }
        std::string prompt = question.words;
        if (question.hidden)
            prompt += stored.empty() ? " (not shown)" : " (not shown; Enter keeps the stored one)";
        else if (!answers.empty())
            prompt += " (\"-\": none)";
        const std::optional<std::string> answer =
            talk.Ask({prompt, stored, question.hidden, !question.hidden},
                     [&question](std::string& a) {
                         if (a == "-") a.clear();
                         if (a.empty() || !question.check) return std::string();
                         const std::string why = question.check(a);
                         return why.empty() ? why : "Not stored: " + why + ".";
                     });
        if (!answer) return {};
        answers.push_back(*answer);
    }
    if (const std::string why = web_questions::AnswersProblem(answers); !why.empty()) {
        std::fprintf(output, "The status page stays off: %s.\n", why.c_str());
        answers.front().clear();
    }
    return answers;
}

// The answers for one more service, when the user chose to set it up.
struct ServiceAnswers {
    const upload_services::Description* service;
    bool on;  // off: only the switch is written, the other settings stay
    std::vector<std::string> answers;  // one per question of the row
};

struct Answers {
    std::string id, password, interval, folder, autoSending;
    std::vector<ServiceAnswers> services;
    std::vector<std::string> store;  // one per kStoreQuestions
    std::vector<std::string> web;    // one per kWebQuestions; empty: not asked
};

// All answers in one replacement of the file: a kill or a failure in the middle leaves
// the old file whole, never a new ID beside the old password. The folder of the settings
// file is made when missing (the user's config folder on a first start of an installed
// program), private to the user.
ini::WriteStatus Save(const profile_files::Places& places, const Answers& answers) {
    std::string error;
    const std::string folder =
        std::filesystem::path(profile_files::SettingsFilePath(places)).parent_path().string();
    if (!folder.empty() && !private_folders::MakePrivateFolders(folder, &error))
        return {false, error};
    const profile_files::CfgEntry writes[] = {
        {settings_keys::ID, answers.id},
        {settings_keys::PASSWORD, answers.password},
        {settings_keys::TInterval, answers.interval},
        {settings_keys::Pathcurrdat, answers.folder},
        {settings_keys::AutoSending, answers.autoSending},
    };
    std::vector<profile_files::CfgEntry> all(std::begin(writes), std::end(writes));
    for (std::size_t i = 0; i < answers.store.size(); ++i)
        all.emplace_back(*upload_services::kStoreQuestions[i].key, answers.store[i]);
    for (std::size_t i = 0; i < answers.web.size(); ++i)
        all.emplace_back(*web_questions::kWebQuestions[i].key, answers.web[i]);
    for (const ServiceAnswers& answer : answers.services) {
        all.emplace_back(*answer.service->enabledSwitch, answer.on ? "1" : "0");
        if (!answer.on) continue;
        for (std::size_t i = 0; i < answer.answers.size(); ++i)
            all.emplace_back(*answer.service->questions[i].key, answer.answers[i]);
    }
    return profile_files::WriteCfgAll(places, all);
}

// Whether to send to one more service, and its settings. The default is the service's
// state: yes when it is set up and on. An input that ends at the first question means the
// default as well, so what was answered before is still saved. No to a service that has
// settings switches it off and keeps them. False when the input ended in the middle of its
// settings.
bool AskService(Conversation& talk, const profile_files::Places& places,
                const upload_services::Description& service, std::vector<ServiceAnswers>& chosen) {
    const std::size_t count = upload_services::QuestionCount(service);
    const profile_files::CfgText file = profile_files::ReadCfgText(places);
    std::vector<std::string> stored;
    bool setUp = false;
    for (std::size_t i = 0; i < count; ++i) {
        const settings_keys::Key& key = *service.questions[i].key;
        // As the file holds it: Enter keeps an empty one empty, and so the default.
        stored.push_back(service.questions[i].hidden ? file.Read(key, places.keyFolder)
                                                     : file.Stored(key));
        setUp |= !stored.back().empty() && &key != service.ownInterval;
    }
    std::vector<std::string> withDefaults = stored;
    for (std::size_t i = 0; i < count; ++i)
        if (withDefaults[i].empty()) withDefaults[i] = service.questions[i].key->defaultValue;
    const bool on = upload_services::Enabled(service, withDefaults,
                                             file.Value(*service.enabledSwitch));
    const std::optional<std::string> wanted = talk.Ask(
        {std::string("Also send to ") + service.title + " (y/n)", on ? "y" : "n"}, CheckYesNo);
    if (!wanted || *wanted != "1") {
        if (wanted && setUp) chosen.push_back({&service, false, {}});
        return true;
    }
    std::vector<std::string> answers;
    for (std::size_t i = 0; i < count; ++i) {
        const upload_services::Question& question = service.questions[i];
        const settings_keys::Key& key = *question.key;
        const bool interval = &key == service.ownInterval;
        std::string prompt = question.words;
        if (interval) prompt += std::string(" for ") + service.title;
        if (question.hidden)
            prompt += stored[i].empty() ? " (not shown)" : " (not shown; Enter keeps the stored one)";
        else if (*key.defaultValue)
            prompt += std::string(" (empty: ") + key.defaultValue + ")";
        else if (interval)
            prompt += " (empty: every due tick)";
        else if (!question.required)
            prompt += " (empty: none)";
        // A required answer without a default must be given; "-" empties an optional one.
        const bool mustHave = question.required && !*key.defaultValue;
        const std::optional<std::string> answer = talk.Ask(
            {prompt, stored[i], question.hidden, !question.hidden},
            [&question, &key, mustHave, interval](std::string& a) {
                if (!mustHave && a == "-") a.clear();
                if (interval) return a.empty() ? std::string() : CheckInterval(a);
                if (mustHave) {
                    if (std::string problem = NotEmpty(a, question.words); !problem.empty())
                        return problem;
                }
                if (!a.empty() && question.check) {
                    if (const std::string why = question.check(a); !why.empty())
                        return "Not stored: " + why + ".";
                }
                const std::string why = profile_files::ValueTooLong(key.section, key.name, a);
                return why.empty() ? std::string() : "Not stored: " + why + ".";
            });
        if (!answer) return false;
        answers.push_back(*answer);
    }
    chosen.push_back({&service, true, std::move(answers)});
    return true;
}

}  // namespace

int RunConfigure(const profile_files::Places& places, int input, std::FILE* output,
                 std::FILE* errors) {
    using profile_files::ReadCfg;
    const std::string file = profile_files::SettingsFilePath(places);
    std::fprintf(output, "Morvent settings in %s\n", file.c_str());

    Conversation talk(input, output);
    const std::string storedPassword = ReadCfg(places, settings_keys::PASSWORD);
    const std::string storedSending = ReadCfg(places, settings_keys::AutoSending);
    const std::optional<std::string> id =
        talk.Ask({"Station ID", ReadCfg(places, settings_keys::ID)},
                 [](std::string& a) { return Storable(a, "The station ID", settings_keys::ID); });
    std::optional<std::string> password, interval, folder, sending;
    if (id)
        password = talk.Ask(
            {storedPassword.empty() ? "Password (not shown)"
                                    : "Password (not shown; Enter keeps the stored one)",
             storedPassword, true, false},
            [](std::string& a) { return Storable(a, "The password", settings_keys::PASSWORD); });
    if (password)
        interval =
            talk.Ask({"Interval in minutes, 0 to 9999", ReadCfg(places, settings_keys::TInterval)},
                     CheckInterval);
    if (interval)
        folder = talk.Ask({"Folder of currdat.lst", ReadCfg(places, settings_keys::Pathcurrdat)},
                          [output](std::string& a) { return CheckFolder(a, output); });
    if (folder)
        sending =
            talk.Ask({"Send automatically on the interval (y/n)", storedSending == "0" ? "n" : "y"},
                     CheckYesNo);
    std::vector<ServiceAnswers> services;
    bool complete = sending.has_value();
    for (const upload_services::Description& service : upload_services::kServices) {
        if (complete && !service.alwaysOn) complete = AskService(talk, places, service, services);
    }
    // What the history keeps and sends again: Enter keeps what is stored, or the default;
    // so does an input that ends here, as at a service's first question.
    std::vector<std::string> store;
    bool ended = false;
    for (const upload_services::Question& question : upload_services::kStoreQuestions) {
        if (!complete) break;
        const settings_keys::Key& key = *question.key;
        const std::string stored = ReadCfg(places, key.section, key.name);
        const std::optional<std::string> answer =
            ended ? std::nullopt
                  : talk.Ask({std::string(question.words) + " (empty: " + key.defaultValue + ")",
                              stored},
                             [&question](std::string& a) {
                                 if (a.empty()) return std::string();
                                 const std::string why = question.check(a);
                                 return why.empty() ? why : "Not stored: " + why + ".";
                             });
        ended = !answer;
        store.push_back(answer.value_or(stored));
    }
    std::vector<std::string> web;
    if (complete && !ended) web = AskStatusPage(talk, places, output);
    if (!complete) {
        std::fprintf(errors, "morvent: the input ended; nothing written to %s\n", file.c_str());
        return 1;
    }
    const ini::WriteStatus status = Save(places, {*id, *password, *interval, *folder, *sending,
                                                  std::move(services), std::move(store), std::move(web)});
    if (!status) {
        std::fprintf(errors, "morvent: settings not saved to %s: %s\n", file.c_str(),
                     status.error.c_str());
        return 1;
    }
    std::fprintf(output, "Saved to %s (password protected).\n", file.c_str());
    return 0;
}

}  // namespace terminal_configure
