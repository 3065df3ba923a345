// The settings dialog of a machine without a display: the window's own service's questions
// (the station ID, the password not echoed, the interval, the folder of currdat.lst) and
// automatic sending, asked on the terminal; then, for each other service, whether to send to
// it and its questions, in its row's order. Each answer is held to its row's rule
// (upload_services::Check), as the dialogs and the send hold it, and all are written to the
// settings file at once.
#pragma once

#include <cstdio>

#include "profile_files.h"

namespace terminal_configure {

// Asks on input (a terminal or a pipe; Enter keeps the value shown in brackets) and
// writes prompts to output, problems to errors. Returns the exit status: 0 saved, 1 not
// saved (the input ended, or a write failed: the file and the reason are printed).
int RunConfigure(const profile_files::Places& places, int input, std::FILE* output,
                 std::FILE* errors);

}  // namespace terminal_configure
