// One binary for the main-window and tray-icon tests: each class runs in turn.
#include <QApplication>

#include "form1_harness.h"
#include "form_history.h"
#include "history_loader.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // The history window linked in, where the program loads it from its module.
    history_loader::UseFactory(
        [](observation_store::Store& store, wall_clock::Clock& clock, QWidget* parent) -> QWidget* {
            return new FormHistory(store, clock, parent);
        });
    const int windowFailures = form1_test::RunForm1Tests(argc, argv);
    const int trayFailures = form1_test::RunTrayIconTests(argc, argv);
    return windowFailures + trayFailures == 0 ? 0 : 1;
}
