#include "process_guard.h"

#include <sys/prctl.h>

namespace process_guard {

void MakeProcessUndumpable() {
    // Nothing to do on failure: the program works as before, only less guarded.
    ::prctl(PR_SET_DUMPABLE, 0, 0, 0, 0);
}

}  // namespace process_guard
