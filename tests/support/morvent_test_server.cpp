// A local HTTP server for end-to-end scripts: answers every request with one status and
// body, logs each request target as a line, and stops by itself.
//   morvent_test_server --port-file F --log F [--body TEXT] [--status N] [--max-seconds N]
//                       [--tls-certificate F]  (HTTPS; F receives the self-signed certificate)
//                       [--close-each]  (every connection closed after its answer)
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QSaveFile>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <csignal>
#include <cstdio>

#include "test_http_server.h"

namespace {

// The signal handler sets this flag and a timer in main polls it. Storing to an atomic is among
// the few things a handler may do; calling into Qt from there is not.
std::atomic<bool> stopRequested{false};

void OnStopSignal(int) { stopRequested = true; }

// The result of write() needs no check of its own: commit() returns false when an earlier write
// failed, and then leaves no new file at path.
bool WritePortFile(const QString& path, quint16 port) {
    // Written whole and renamed, so a script never sees half a number.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(QByteArray::number(port) + '\n');
    return file.commit();
}

}  // namespace

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addHelpOption();
    const QCommandLineOption portFile(QStringLiteral("port-file"),
                                      QStringLiteral("File that receives the port number."),
                                      QStringLiteral("file"));
    const QCommandLineOption log(QStringLiteral("log"),
                                 QStringLiteral("File that each request target is appended to."),
                                 QStringLiteral("file"));
    const QCommandLineOption body(QStringLiteral("body"), QStringLiteral("Answer body."),
                                  QStringLiteral("text"), QStringLiteral("success\n"));
    const QCommandLineOption status(QStringLiteral("status"), QStringLiteral("Answer status."),
                                    QStringLiteral("code"), QStringLiteral("200"));
    const QCommandLineOption maxSeconds(QStringLiteral("max-seconds"),
                                        QStringLiteral("Seconds before the server stops."),
                                        QStringLiteral("n"), QStringLiteral("120"));
    const QCommandLineOption tlsCertificate(
        QStringLiteral("tls-certificate"),
        QStringLiteral("Serve HTTPS; the file receives the certificate (PEM) to trust."),
        QStringLiteral("file"));
    const QCommandLineOption closeEach(QStringLiteral("close-each"),
                                       QStringLiteral("Close every connection after its answer."));
    parser.addOptions({portFile, log, body, status, maxSeconds, tlsCertificate, closeEach});
    // process() ends the program itself for --help or an unknown option, so the code below runs
    // only with a command line that parsed.
    parser.process(app);
    // Exit code 2 means wrong usage; the failures further down return 1, so a script can tell the
    // two apart.
    if (!parser.isSet(portFile) || !parser.isSet(log)) {
        std::fputs("morvent_test_server: --port-file and --log are required\n", stderr);
        return 2;
    }

    QFile logFile(parser.value(log));
    // Append keeps the lines of an earlier run, so a script that counts requests has to start with
    // a fresh file.
    if (!logFile.open(QIODevice::WriteOnly | QIODevice::Append)) {
        std::fprintf(stderr, "morvent_test_server: cannot open %s: %s\n",
                     qPrintable(logFile.fileName()), qPrintable(logFile.errorString()));
        return 1;
    }

    test_support::TestHttpServer server;
    test_support::Answer answer;
    answer.status = parser.value(status).toInt();
    answer.body = parser.value(body).toUtf8();
    answer.closeAfterAnswer = parser.isSet(closeEach);
    // Nothing is queued in this program, so this one answer serves all requests.
    server.setAnswer(answer);
    // The server emits requestReceived before it writes the answer. Together with the flush, this
    // puts the target in the file before the client can see its answer, so a script may read the
    // log as soon as its request returns.
    QObject::connect(&server, &test_support::TestHttpServer::requestReceived, &logFile,
                     [&logFile](const test_support::RecordedRequest& request) {
                         logFile.write(request.target + '\n');
                         logFile.flush();
                     });
    bool listening = false;
    if (parser.isSet(tlsCertificate)) {
        const test_support::TlsCredentials credentials = test_support::MakeSelfSignedCertificate();
        if (!credentials.ok()) {
            std::fprintf(stderr, "morvent_test_server: %s\n", qPrintable(credentials.error));
            return 1;
        }
        // The certificate is in place before the port file is written further down. A script that
        // waits for the port file can therefore load the certificate at once.
        QSaveFile pem(parser.value(tlsCertificate));
        if (!pem.open(QIODevice::WriteOnly) || pem.write(credentials.certificate.toPem()) < 0 ||
            !pem.commit()) {
            std::fputs("morvent_test_server: cannot write the certificate file\n", stderr);
            return 1;
        }
        listening = server.listenTls(credentials);
    } else {
        listening = server.listen();
    }
    if (!listening) {
        std::fputs("morvent_test_server: cannot listen on 127.0.0.1\n", stderr);
        return 1;
    }
    // The system picks the port, so the number is known only after listening succeeded.
    // Connections made before app.exec() runs wait in the listen queue.
    if (!WritePortFile(parser.value(portFile), server.port())) {
        std::fputs("morvent_test_server: cannot write the port file\n", stderr);
        return 1;
    }

    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGTERM, &action, nullptr);
    sigaction(SIGINT, &action, nullptr);
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, &app, [] {
        if (stopRequested) QCoreApplication::quit();
    });
    // A signal ends the program within about 100 ms. One that arrives before the event loop starts
    // is not lost, because the flag stays set until the first tick reads it.
    watch.start(100);
    // toInt() gives 0 for text that is no number, and max() raises 0 and negative values to 1, so
    // the server stops after one second then; the default "120" gives 120000 ms.
    QTimer::singleShot(std::max(1, parser.value(maxSeconds).toInt()) * 1000, &app,
                       &QCoreApplication::quit);
    return app.exec();
}
