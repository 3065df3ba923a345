// The status page's module: loaded by web_loader only when [Web] Listen is set.
#include <QFile>
#include <QHostAddress>
#include <QSslCertificate>
#include <QSslKey>

#include "connection_guard.h"
#include "status_server.h"
#include "web_feed.h"

namespace {

// The certificate and key files as a server configuration; nullopt with *why set.
std::optional<QSslConfiguration> ReadTls(const web_options::Options& options, QString* why) {
    QFile certificateFile(options.certificateFile);
    QFile keyFile(options.keyFile);
    // Small files: a certificate chain and a key are a few kilobytes.
    constexpr qint64 kMaxBytes = 256 * 1024;
    if (!certificateFile.open(QIODevice::ReadOnly) || !keyFile.open(QIODevice::ReadOnly)) {
        *why = QStringLiteral("cannot read %1 or %2").arg(options.certificateFile, options.keyFile);
        return std::nullopt;
    }
    const QList<QSslCertificate> chain =
        QSslCertificate::fromData(certificateFile.read(kMaxBytes), QSsl::Pem);
    const QByteArray keyText = keyFile.read(kMaxBytes);
    QSslKey usable(keyText, QSsl::Rsa, QSsl::Pem);
    if (usable.isNull()) usable = QSslKey(keyText, QSsl::Ec, QSsl::Pem);
    if (chain.isEmpty() || usable.isNull()) {
        *why = QStringLiteral("no PEM certificate in %1 or no PEM key in %2")
                   .arg(options.certificateFile, options.keyFile);
        return std::nullopt;
    }
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificateChain(chain);
    configuration.setPrivateKey(usable);
    configuration.setPeerVerifyMode(QSslSocket::VerifyNone);
    return configuration;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) QObject* morvent_web_start(
    web_feed::Source& source, const web_options::Options& options, QObject* parent, QString* why) {
    std::optional<QSslConfiguration> tls;
    if (options.tls()) {
        tls = ReadTls(options, why);
        if (!tls) return nullptr;
    }
    auto* listener = new connection_guard::GuardedListener({}, tls);
    if (!listener->listen(QHostAddress(options.host), options.port)) {
        *why = listener->errorString();
        delete listener;
        return nullptr;
    }
    auto* server =
        new status_server::StatusServer(source, options.user, options.password, listener, parent);
    server->setLoopbackOnly(QHostAddress(options.host).isLoopback());
    listener->setParent(server);
    server->bind(listener);
    return server;
}
