#include "web_questions.h"

#include "settings_keys.h"
#include "web_options.h"

namespace web_questions {
namespace {

std::string CheckListen(std::string_view value) {
    std::string why;
    web_options::ParseListen(value, &why);
    return why;
}

}  // namespace

namespace keys = settings_keys;

const std::array<upload_services::Question, 5> kWebQuestions{{
    {&keys::WebListen, "Status page address, HOST:PORT (empty: off)", "WebListen", false, false,
     CheckListen},
    {&keys::WebUser, "Status page user (needed beyond this machine)", "WebUser", false, false,
     nullptr},
    {&keys::WebPassword, "Status page password", "WebPassword", true, false, nullptr},
    {&keys::WebCertificate, "Status page certificate file (PEM, for HTTPS)", "WebCertificate",
     false, false, nullptr},
    {&keys::WebKey, "Status page key file (PEM, for HTTPS)", "WebKey", false, false, nullptr},
}};

std::string AnswersProblem(const std::vector<std::string>& answers) {
    if (answers.size() != kWebQuestions.size() || answers[0].empty()) return {};
    std::string why;
    const auto address = web_options::ParseListen(answers[0], &why);
    if (!address) return why;
    web_options::Options options;
    options.host = address->host;
    options.port = address->port;
    options.user = QString::fromStdString(answers[1]);
    options.password = QString::fromStdString(answers[2]);
    options.certificateFile = QString::fromStdString(answers[3]);
    options.keyFile = QString::fromStdString(answers[4]);
    return web_options::StartProblem(options);
}

}  // namespace web_questions
