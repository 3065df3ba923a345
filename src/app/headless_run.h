// The relay without a window: the same settings, ticks, snapshot, send cycle and reply
// file as the window, with each event as one log line (console_log).
#pragma once

#include "console_log.h"
#include "relay.h"

namespace headless_run {

enum class Mode {
    Service,  // armed like the window until SIGTERM or SIGINT; exit status 0
    Once,     // one snapshot and one send, with the retries of a passing failure; the exit
              // status tells the last try's outcome (exit_status.h)
    DryRun,   // one snapshot; each service's request printed (masked), nothing sent or
              // stored; exit 0, or 4 without station data
};


// Loads the settings and runs on the current thread's event loop (a QCoreApplication must
// exist) until the mode's end; returns the exit status. Incomplete settings end it at once
// with exit_status::kUsage and one error message.
int Run(relay::Relay& relay, Mode mode, console_log::ConsoleLog& log);

}  // namespace headless_run
