// Keeps the station password out of core dumps and out of other processes' reach.
#pragma once

namespace process_guard {

// Marks the process non-dumpable (no core file, no ptrace by other processes of the same
// user), before anything reads the password. Call first thing in main.
void MakeProcessUndumpable();

}  // namespace process_guard
