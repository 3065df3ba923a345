// The status page's settings as the services dialog and `morvent --configure` ask them,
// after the history's: where it listens, who may read it beyond this machine, HTTPS.
#pragma once

#include <array>
#include <string>
#include <vector>

#include "services/upload_services.h"

namespace web_questions {

extern const std::array<upload_services::Question, 5> kWebQuestions;

// Why these answers (one per kWebQuestions, the password as typed) cannot start the page;
// "" when they can or when Listen is empty (the page is off).
std::string AnswersProblem(const std::vector<std::string>& answers);

}  // namespace web_questions
