#include "single_instance.h"

#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <filesystem>

namespace single_instance {

namespace {

constexpr char kFrontRequest[] = "front\n";

QString RuntimeFolder() {
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!runtime.isEmpty() && QDir(runtime).exists()) return runtime;
    // No per-user runtime folder (a cron job, su): a private one under the temporary folder.
    const QString own = QDir::tempPath() + QStringLiteral("/morvent-%1").arg(::getuid());
    QDir().mkpath(own);
    QFile::setPermissions(own, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    return own;
}

std::string AbsolutePath(const std::string& file) {
    std::error_code error;
    const std::filesystem::path canonical = std::filesystem::weakly_canonical(file, error);
    return error ? std::filesystem::absolute(file, error).string() : canonical.string();
}

}  // namespace

InstancePlaces PlacesFor(const std::string& settingsFile, const QString& runtimeFolder) {
    const QByteArray key =
        QCryptographicHash::hash(QByteArray::fromStdString(AbsolutePath(settingsFile)),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(16);
    const QString base = runtimeFolder + QStringLiteral("/morvent-") + QString::fromLatin1(key);
    return {base + QStringLiteral(".lock"), base + QStringLiteral(".socket")};
}

InstancePlaces PlacesFor(const std::string& settingsFile) {
    return PlacesFor(settingsFile, RuntimeFolder());
}

InstanceLock::InstanceLock(const InstancePlaces& places)
    : lock_(std::make_unique<QLockFile>(places.lockFile)) {
    // Only a dead holder makes the lock stale, never its age: a service runs for months.
    lock_->setStaleLockTime(0);
}

bool InstanceLock::TryLock() {
    if (lock_->tryLock(0)) return true;
    QString host, application;
    if (!lock_->getLockInfo(&holder_, &host, &application)) holder_ = 0;
    return false;
}

QString AlreadyRunningMessage(const std::string& settingsFile, qint64 holder) {
    return QStringLiteral("Morvent is already running with %1 (process %2)")
        .arg(QFile::decodeName(AbsolutePath(settingsFile).c_str()))
        .arg(holder);
}

bool AskToComeToFront(const InstancePlaces& places, int timeoutMs) {
    QLocalSocket socket;
    socket.connectToServer(places.socket);
    if (!socket.waitForConnected(timeoutMs)) return false;
    socket.write(kFrontRequest);
    if (!socket.waitForBytesWritten(timeoutMs)) return false;
    // The window closes the connection once it has acted.
    socket.waitForDisconnected(timeoutMs);
    return true;
}

FrontRequests::FrontRequests(const InstancePlaces& places, QObject* parent) : QObject(parent) {
    // A socket file left by a dead window: the lock says it is ours now.
    QLocalServer::removeServer(places.socket);
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    server_.listen(places.socket);
    connect(&server_, &QLocalServer::newConnection, this, [this] {
        while (QLocalSocket* client = server_.nextPendingConnection()) {
            connect(client, &QLocalSocket::disconnected, client, &QObject::deleteLater);
            connect(client, &QLocalSocket::readyRead, client, [this, client] {
                if (!client->canReadLine()) return;
                // One request per connection, a bounded line.
                const QByteArray line = client->readLine(64);
                client->disconnectFromServer();
                if (line == kFrontRequest) emit frontRequested();
            });
        }
    });
}

}  // namespace single_instance
