// The end of a run that had the relay, bounded: once the window's position and the store
// are written and the relay is gone, nothing a transport left waiting may hold up the
// process. Qt's teardown waits for every name look-up its thread pool still runs (a name
// server that never answers), and a dropped MQTT client may still be closing on a thread
// of its own beside the static destructors: then the process ends at once with the run's
// status; otherwise it ends the ordinary way, exit handlers and all.
#pragma once

#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "transport/mqtt_publish.h"

namespace run_end {

// Qt's own teardown takes a few milliseconds when nothing hangs.
inline constexpr std::chrono::milliseconds kTeardownPatience{300};
// A client that reaches its broker closes in a few milliseconds; one that does not is not
// waited for.
inline constexpr std::chrono::milliseconds kClosingPatience{200};

[[noreturn]] inline void EndNow(int status) {
    std::fflush(nullptr);
    ::_exit(status);
}

// Made before the application object, so that it outlives it: once armed, the rest of the
// teardown (the application object's above all) ends the process with the status if it
// takes longer than kTeardownPatience.
class BoundedTeardown {
  public:
    BoundedTeardown() = default;
    BoundedTeardown(const BoundedTeardown&) = delete;
    BoundedTeardown& operator=(const BoundedTeardown&) = delete;
    ~BoundedTeardown() {
        if (!watch_.joinable()) return;
        {
            const std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        ended_.notify_all();
        watch_.join();
    }

    // Returns status, to be returned in turn.
    int Arm(int status) {
        try {
            watch_ = std::thread([this, status] {
                std::unique_lock<std::mutex> lock(mutex_);
                if (!ended_.wait_for(lock, kTeardownPatience, [this] { return done_; }))
                    EndNow(status);
            });
        } catch (const std::system_error&) {
            // No thread to watch with: the teardown goes unbounded, as it would anyway.
        }
        return status;
    }

  private:
    std::mutex mutex_;
    std::condition_variable ended_;
    bool done_ = false;
    std::thread watch_;
};

// Returns status for the ordinary exit, or ends the process here with it while a dropped
// MQTT client is still closing.
inline int Finish(int status) {
    if (mqtt_publish::ClientsStillClosing(kClosingPatience) > 0) EndNow(status);
    return status;
}

}  // namespace run_end
