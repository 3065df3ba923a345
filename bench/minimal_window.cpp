// The yardstick for start-up and memory: the smallest Qt Widgets program with a window.
#include <QApplication>
#include <QLabel>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Minimal"));
    label.setWindowTitle(QStringLiteral("Minimal window"));
    label.show();
    return app.exec();
}
