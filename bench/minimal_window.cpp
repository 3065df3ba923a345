// The yardstick for the window: the smallest Qt Widgets program with a window, which (given
// a URL) also makes one GET with its own QNetworkAccessManager once shown and prints the
// answer, so its memory after an HTTPS send can be read.   minimal_window [URL]
#include <QApplication>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <cstdio>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Minimal"));
    label.setWindowTitle(QStringLiteral("Minimal window"));
    label.show();
    QNetworkAccessManager manager;
    if (argc > 1) {
        QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(QString::fromLocal8Bit(argv[1]))));
        QObject::connect(reply, &QNetworkReply::finished, &app, [reply] {
            std::printf("%d %s", reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                        reply->readAll().constData());
            std::fflush(stdout);
            reply->deleteLater();
        });
    }
    return app.exec();
}
