// One binary for the main-window and tray-icon tests: each class runs in turn.
#include <QApplication>

#include "form1_harness.h"

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const int windowFailures = form1_test::RunForm1Tests(argc, argv);
    const int trayFailures = form1_test::RunTrayIconTests(argc, argv);
    return windowFailures + trayFailures == 0 ? 0 : 1;
}
