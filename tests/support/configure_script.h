// The lines typed at `morvent --configure`, in the order it asks: read from the services'
// rows (their questions, then the history's and the status page's), so that a service or a
// question added breaks no script. A test says only what differs from Enter, by key.
#pragma once

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "services/upload_services.h"
#include "settings_keys.h"
#include "web_questions.h"

namespace configure_script {

// One prompt to wait for (its first words) and the line typed at it.
struct Step {
    std::string prompt;
    std::string line;
};

class Script {
  public:
    // One typed line and the words awaited after it (a refusal), or "" for the last.
    using Tries = std::vector<std::pair<std::string, std::string>>;

    // The line typed at key's question; without one, Enter (what is stored stays).
    Script& Answer(const settings_keys::Key& key, std::string line) {
        return Answers(key, {{std::move(line), ""}});
    }
    // Lines typed at key's question in turn, each but the last refused with the words
    // awaited after it: {{"abc", "the interval must be"}, {"5", ""}}.
    Script& Answers(const settings_keys::Key& key, Tries tries) {
        answers_[&key] = std::move(tries);
        return *this;
    }
    // The line typed at "Also send to <title> (y/n)"; without one, Enter. Its questions are
    // asked (and their answers typed) when the line is a yes.
    Script& Service(upload_services::Service service, std::string line) {
        switches_[service] = std::move(line);
        return *this;
    }
    // Lines typed at "Also send to <title> (y/n)" for every service without its own.
    Script& EveryService(std::string line) {
        everyService_ = std::move(line);
        return *this;
    }
    // The lines typed at "Send automatically on the interval (y/n)", as Answers; without
    // them, Enter.
    Script& Sending(Tries tries) {
        sending_ = std::move(tries);
        return *this;
    }
    Script& Sending(std::string line) { return Sending(Tries{{std::move(line), ""}}); }
    // The input ends after key's question has been answered.
    Script& EndAfter(const settings_keys::Key& key) {
        endAfter_ = &key;
        return *this;
    }

    // The prompts and lines, in the order the rows ask them.
    std::vector<Step> Steps() const {
        std::vector<Step> steps;
        for (const upload_services::Description& service : upload_services::kServices) {
            if (!service.alwaysOn) {
                const auto chosen = switches_.find(service.service);
                const std::string line = chosen != switches_.end() ? chosen->second : everyService_;
                steps.push_back({std::string("Also send to ") + service.title + " (y/n)", line});
                if (!IsYes(line)) continue;
            }
            for (std::size_t i = 0; i < upload_services::QuestionCount(service); ++i) {
                const upload_services::Question& question = service.questions[i];
                if (Ask(steps, Prompt(service, question), *question.key)) return steps;
            }
            if (service.alwaysOn) Add(steps, "Send automatically on the interval (y/n)", sending_);
        }
        for (const upload_services::Question& question : upload_services::kStoreQuestions)
            if (Ask(steps, question.words, *question.key)) return steps;
        // The status page: its address, and the rest only when it is given one.
        for (const upload_services::Question& question : web_questions::kWebQuestions) {
            if (Ask(steps, question.words, *question.key)) return steps;
            if (question.key == web_questions::kWebQuestions.front().key &&
                Typed(*question.key).empty())
                break;
        }
        return steps;
    }

    // The lines alone, for a pipe.
    std::string Input() const {
        std::string input;
        for (const Step& step : Steps()) input += step.line + "\n";
        return input;
    }

    // The first words of a question's prompt: its words, and the service for its own
    // interval.
    static std::string Prompt(const upload_services::Description& service,
                              const upload_services::Question& question) {
        std::string prompt = question.words;
        if (question.key == service.ownInterval) prompt += std::string(" for ") + service.title;
        return prompt;
    }

  private:
    // The last line typed at key's question; "" (Enter) without one.
    std::string Typed(const settings_keys::Key& key) const {
        const auto given = answers_.find(&key);
        return given == answers_.end() || given->second.empty() ? std::string()
                                                                : given->second.back().first;
    }
    static bool IsYes(const std::string& line) {
        return line == "y" || line == "Y" || line == "yes" || line == "Yes";
    }

    // The steps of one question; true when the input ends after it.
    bool Ask(std::vector<Step>& steps, const std::string& prompt,
             const settings_keys::Key& key) const {
        const auto given = answers_.find(&key);
        Add(steps, prompt, given != answers_.end() ? given->second : Tries{{"", ""}});
        return endAfter_ == &key;
    }

    static void Add(std::vector<Step>& steps, const std::string& prompt, const Tries& tries) {
        std::string awaited = prompt;
        for (const auto& [line, refusal] : tries) {
            steps.push_back({awaited, line});
            awaited = refusal;
        }
    }

    std::map<const settings_keys::Key*, Tries> answers_;
    std::map<upload_services::Service, std::string> switches_;
    std::string everyService_;
    Tries sending_{{"", ""}};
    const settings_keys::Key* endAfter_ = nullptr;
};

}  // namespace configure_script
