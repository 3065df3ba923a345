/*
 * Makes a short-lived key and certificate by running the openssl tool and loads both into memory,
 * reporting failure through the error text of the result.
 */
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include "test_http_server.h"

namespace test_support {

TlsCredentials MakeSelfSignedCertificate() {
    TlsCredentials made;
    QTemporaryDir folder;
    if (!folder.isValid()) {
        made.error = QStringLiteral("no temporary folder: ") + folder.errorString();
        return made;
    }
    const QString certPath = folder.filePath(QStringLiteral("cert.pem"));
    const QString keyPath = folder.filePath(QStringLiteral("key.pem"));
    QProcess openssl;
    // openssl explains its failures on stderr; merging the channels lets readAll() below pick that
    // text up for the error message.
    openssl.setProcessChannelMode(QProcess::MergedChannels);
    // -nodes leaves the key unencrypted, so QSslKey can load it below without a passphrase.
    openssl.start(QStringLiteral("openssl"),
                  {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                   QStringLiteral("rsa:2048"), QStringLiteral("-nodes"), QStringLiteral("-days"),
                   QStringLiteral("2"), QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"),
                   QStringLiteral("-addext"), QStringLiteral("subjectAltName=IP:127.0.0.1"),
                   QStringLiteral("-keyout"), keyPath, QStringLiteral("-out"), certPath});
    // waitForFinished() also returns false when openssl could not be started, so a missing tool
    // ends here too.
    if (!openssl.waitForFinished(30000) || openssl.exitStatus() != QProcess::NormalExit ||
        openssl.exitCode() != 0) {
        made.error = QStringLiteral("openssl req failed: ") + openssl.errorString() + u' ' +
                     QString::fromLocal8Bit(openssl.readAll());
        // After a timeout the process still runs. It is killed and waited for before the temporary
        // folder is removed on return.
        if (openssl.state() != QProcess::NotRunning) {
            openssl.kill();
            openssl.waitForFinished(5000);
        }
        return made;
    }
    QFile certFile(certPath);
    QFile keyFile(keyPath);
    if (!certFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        made.error = QStringLiteral("cannot read what openssl wrote in ") + folder.path();
        return made;
    }
    // Both files are read in full here, since the folder's destructor deletes them when this
    // function returns.
    made.certificate = QSslCertificate(certFile.readAll(), QSsl::Pem);
    made.key = QSslKey(keyFile.readAll(), QSsl::Rsa, QSsl::Pem);
    if (made.certificate.isNull() || made.key.isNull())
        made.error = QStringLiteral("openssl wrote a certificate or key Qt cannot load");
    return made;
}

}  // namespace test_support
