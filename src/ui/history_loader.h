// The history window lives in a module of its own (morvent-history.so, with Qt Charts),
// loaded the first time it is opened: a window that is never asked for its history never
// maps the chart libraries.
#pragma once

#include <QString>
#include <QWidget>

#include "clock.h"
#include "observation_store.h"

namespace history_loader {

// Makes the history window, or nullptr.
using Factory = QWidget* (*)(observation_store::Store& store, wall_clock::Clock& clock,
                             QWidget* parent);
inline constexpr const char* kModuleFileName = "morvent-history.so";
inline constexpr const char* kFactorySymbol = "morvent_history_window";

// The window from the module beside the one this code runs in (the window module, in the
// build folder or the installed module folder); nullptr with *why set when it is missing.
QWidget* MakeWindow(observation_store::Store& store, wall_clock::Clock& clock, QWidget* parent,
                    QString* why);

// A program that links the history window in (the tests) makes it with this instead.
void UseFactory(Factory factory);

}  // namespace history_loader
