#include "terminal_configure.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "private_folders.h"
#include "profile_files.h"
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

// The folder chooser only gives existing folders, as absolute paths; so does this.
std::string CheckFolder(std::string& answer) {
    std::error_code error;
    const std::filesystem::path folder = std::filesystem::absolute(answer, error);
    if (error || !std::filesystem::is_directory(folder, error)) return "Not a folder: " + answer;
    answer = folder.lexically_normal().string();
    if (answer.size() > 1 && answer.back() == '/') answer.pop_back();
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
    std::vector<ServiceAnswers> services;  // the window's own first, always on
    std::string autoSending;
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
    std::vector<profile_files::CfgEntry> all;
    const auto add = [&all](const ServiceAnswers& answer) {
        if (answer.service->enabledSwitch)
            all.emplace_back(*answer.service->enabledSwitch, answer.on ? "1" : "0");
        if (!answer.on) return;
        for (std::size_t i = 0; i < answer.answers.size(); ++i)
            all.emplace_back(*answer.service->questions[i].key, answer.answers[i]);
    };
    // The window's own service, the switch and the history's, then the others: a new file's
    // sections in the order they have always had ([WUnderground], [Morvent], the others).
    add(answers.services.front());
    all.emplace_back(settings_keys::AutoSending, answers.autoSending);
    for (std::size_t i = 0; i < answers.store.size(); ++i)
        all.emplace_back(*upload_services::kStoreQuestions[i].key, answers.store[i]);
    for (std::size_t i = 1; i < answers.services.size(); ++i) add(answers.services[i]);
    for (std::size_t i = 0; i < answers.web.size(); ++i)
        all.emplace_back(*web_questions::kWebQuestions[i].key, answers.web[i]);
    return profile_files::WriteCfgAll(places, all);
}

// The values of the row's questions as the file holds them: Enter keeps an empty one
// empty, and so the default.
std::vector<std::string> StoredAnswers(const profile_files::Places& places,
                                       const profile_files::CfgText& file,
                                       const upload_services::Description& service) {
    std::vector<std::string> stored;
    for (std::size_t i = 0; i < upload_services::QuestionCount(service); ++i) {
        const upload_services::Question& question = service.questions[i];
        stored.push_back(question.hidden ? file.Read(*question.key, places.keyFolder)
                                         : file.Stored(*question.key));
    }
    return stored;
}

// Each question of the row in its order, each answer held to the row's rule (Check);
// nullopt when the input ended in the middle.
std::optional<std::vector<std::string>> AskQuestions(Conversation& talk,
                                                     const upload_services::Description& service,
                                                     const std::vector<std::string>& stored,
                                                     std::FILE* output) {
    std::vector<std::string> answers;
    for (std::size_t i = 0; i < upload_services::QuestionCount(service); ++i) {
        const upload_services::Question& question = service.questions[i];
        const settings_keys::Key& key = *question.key;
        const bool interval = &key == service.ownInterval;
        const bool folder = &key == &settings_keys::Pathcurrdat;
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
            [&question, mustHave, folder](std::string& a) {
                if (!mustHave && a == "-") a.clear();
                if (mustHave && a.empty()) return std::string(question.words) + " cannot be empty.";
                if (folder && !a.empty()) {
                    if (std::string problem = CheckFolder(a); !problem.empty()) return problem;
                }
                const std::string why = upload_services::Check(question, a);
                return why.empty() ? why : "Not stored: " + why + ".";
            });
        if (!answer) return std::nullopt;
        std::error_code error;
        if (folder && !std::filesystem::exists(profile_files::CurrdatFilePath(*answer), error))
            std::fprintf(output, "Note: %s holds no currdat.lst yet.\n", answer->c_str());
        answers.push_back(*answer);
    }
    return answers;
}

// Whether to send to one more service, and its settings. The default is the service's
// state: yes when it is set up and on. An input that ends at the first question means the
// default as well, so what was answered before is still saved. No to a service that has
// settings switches it off and keeps them. False when the input ended in the middle of its
// settings.
bool AskService(Conversation& talk, const profile_files::Places& places,
                const upload_services::Description& service, std::vector<ServiceAnswers>& chosen,
                std::FILE* output) {
    const profile_files::CfgText file = profile_files::ReadCfgText(places);
    const std::vector<std::string> stored = StoredAnswers(places, file, service);
    bool setUp = false;
    std::vector<std::string> withDefaults = stored;
    for (std::size_t i = 0; i < stored.size(); ++i) {
        const settings_keys::Key& key = *service.questions[i].key;
        setUp |= !stored[i].empty() && &key != service.ownInterval;
        if (withDefaults[i].empty()) withDefaults[i] = key.defaultValue;
    }
    const bool on = upload_services::Enabled(service, withDefaults,
                                             file.Value(*service.enabledSwitch));
    const std::optional<std::string> wanted = talk.Ask(
        {std::string("Also send to ") + service.title + " (y/n)", on ? "y" : "n"}, CheckYesNo);
    if (!wanted || *wanted != "1") {
        if (wanted && setUp) chosen.push_back({&service, false, {}});
        return true;
    }
    std::optional<std::vector<std::string>> answers = AskQuestions(talk, service, stored, output);
    if (!answers) return false;
    chosen.push_back({&service, true, std::move(*answers)});
    return true;
}

}  // namespace

int RunConfigure(const profile_files::Places& places, int input, std::FILE* output,
                 std::FILE* errors) {
    using profile_files::ReadCfg;
    const std::string file = profile_files::SettingsFilePath(places);
    std::fprintf(output, "Morvent settings in %s\n", file.c_str());

    Conversation talk(input, output);
    // The window's own service first, without a switch: it is always on.
    const upload_services::Description& main = upload_services::kServices.front();
    std::vector<ServiceAnswers> services;
    std::optional<std::string> sending;
    if (std::optional<std::vector<std::string>> answers = AskQuestions(
            talk, main, StoredAnswers(places, profile_files::ReadCfgText(places), main), output)) {
        services.push_back({&main, true, std::move(*answers)});
        sending = talk.Ask({"Send automatically on the interval (y/n)",
                            ReadCfg(places, settings_keys::AutoSending) == "0" ? "n" : "y"},
                           CheckYesNo);
    }
    bool complete = sending.has_value();
    for (const upload_services::Description& service : upload_services::kServices) {
        if (complete && !service.alwaysOn)
            complete = AskService(talk, places, service, services, output);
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
                                 const std::string why = upload_services::Check(question, a);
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
    const ini::WriteStatus status =
        Save(places, {std::move(services), *sending, std::move(store), std::move(web)});
    if (!status) {
        std::fprintf(errors, "morvent: settings not saved to %s: %s\n", file.c_str(),
                     status.error.c_str());
        return 1;
    }
    std::fprintf(output, "Saved to %s (password protected).\n", file.c_str());
    return 0;
}

}  // namespace terminal_configure
