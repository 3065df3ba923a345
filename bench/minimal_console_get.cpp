// The floor for the console runs: a QCoreApplication that makes one GET with its own
// QNetworkAccessManager and ends, or (with --stay) stays until it is killed, so that its
// memory can be read.   minimal_console_get URL [--stay]
#include <QCoreApplication>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <cstdio>
#include <cstring>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    if (argc < 2) {
        std::fputs("usage: minimal_console_get URL [--stay]\n", stderr);
        return 2;
    }
    const bool stay = argc > 2 && std::strcmp(argv[2], "--stay") == 0;
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(QString::fromLocal8Bit(argv[1]))));
    QObject::connect(reply, &QNetworkReply::finished, &app, [reply, stay] {
        const QByteArray body = reply->readAll();
        std::printf("%d %s", reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                    body.constData());
        std::fflush(stdout);
        const bool ok = reply->error() == QNetworkReply::NoError;
        reply->deleteLater();
        if (!stay) QCoreApplication::exit(ok ? 0 : 1);
    });
    return app.exec();
}
