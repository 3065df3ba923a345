// The yardsticks' one GET: given a URL, once the event loop runs, the answer's status and
// body on stdout, so that a script can read their memory after an HTTPS send.
#pragma once

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QObject>
#include <QUrl>
#include <cstdio>

inline void GetOnceAndPrint(QNetworkAccessManager& manager, QObject* context, const char* url) {
    QNetworkReply* reply = manager.get(QNetworkRequest(QUrl(QString::fromLocal8Bit(url))));
    QObject::connect(reply, &QNetworkReply::finished, context, [reply] {
        std::printf("%d %s", reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(),
                    reply->readAll().constData());
        std::fflush(stdout);
        reply->deleteLater();
    });
}
