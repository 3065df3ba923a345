// The history window's module: loaded by the window the first time "History..." is chosen.
#include "form_history.h"
#include "history_loader.h"

extern "C" __attribute__((visibility("default"))) QWidget* morvent_history_window(
    observation_store::Store& store, wall_clock::Clock& clock, QWidget* parent) {
    return new FormHistory(store, clock, parent);
}

// The signature the window looks for.
static_assert(std::is_same_v<decltype(&morvent_history_window), history_loader::Factory>);
