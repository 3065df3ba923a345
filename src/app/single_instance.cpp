#include "single_instance.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QLocalSocket>
#include <cstdlib>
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

InstanceLock::InstanceLock(const InstancePlaces& places) : path_(places.lockFile) {}

InstanceLock::InstanceLock(QString lockFile) : path_(std::move(lockFile)) {}

InstanceLock::~InstanceLock() {
    if (descriptor_ < 0) return;
    // Removed while still held, so that no one takes a lock on a file that is going.
    ::unlink(QFile::encodeName(path_).constData());
    ::close(descriptor_);
}

bool InstanceLock::TryLock(const std::string& note) {
    if (descriptor_ >= 0) return true;
    const QByteArray path = QFile::encodeName(path_);
    int descriptor = -1;
    // The file may be removed by its last holder between our open and our lock: the lock
    // counts only on the file that is still there.
    for (int attempt = 0; attempt < 5 && descriptor < 0; ++attempt) {
        descriptor = ::open(path.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
        if (descriptor < 0) return false;
        if (::flock(descriptor, LOCK_EX | LOCK_NB) != 0) {
            // Held: the holder wrote its process id and note there.
            char text[4096] = {};
            const ssize_t read = ::pread(descriptor, text, sizeof text - 1, 0);
            holder_ = read > 0 ? std::atoll(text) : 0;
            const std::string held(text, read > 0 ? static_cast<std::size_t>(read) : 0);
            const std::size_t line = held.find('\n');
            holderNote_ = line == std::string::npos ? std::string() : held.substr(line + 1);
            if (!holderNote_.empty() && holderNote_.back() == '\n') holderNote_.pop_back();
            ::close(descriptor);
            return false;
        }
        struct stat held {}, named {};
        if (::fstat(descriptor, &held) != 0 || ::stat(path.constData(), &named) != 0 ||
            held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
            ::close(descriptor);
            descriptor = -1;
        }
    }
    if (descriptor < 0) return false;
    const QByteArray pid = QByteArray::number(static_cast<qint64>(::getpid())) + '\n' +
                           QByteArray::fromStdString(note) + (note.empty() ? "" : "\n");
    if (::ftruncate(descriptor, 0) == 0) {
        [[maybe_unused]] const ssize_t written = ::pwrite(descriptor, pid.constData(), pid.size(), 0);
    }
    descriptor_ = descriptor;
    return true;
}

StationLocks::StationLocks(QString runtimeFolder) : runtimeFolder_(std::move(runtimeFolder)) {}

StationLocks::StationLocks() : StationLocks(RuntimeFolder()) {}

bool StationLocks::TryLock(const std::vector<Station>& stations, const std::string& settingsFile,
                           QString* message) {
    const std::string file = AbsolutePath(settingsFile);
    for (const Station& station : stations) {
        if (station.id.empty()) continue;
        const QByteArray key =
            QCryptographicHash::hash(QByteArray::fromStdString(station.service + '\n' + station.id),
                                     QCryptographicHash::Sha256)
                .toHex()
                .left(16);
        auto lock = std::make_unique<InstanceLock>(runtimeFolder_ + QStringLiteral("/morvent-station-") +
                                                   QString::fromLatin1(key) + QStringLiteral(".lock"));
        if (!lock->TryLock(file)) {
            *message = QStringLiteral("station %1 is already being uploaded by process %2 with %3")
                           .arg(QString::fromStdString(station.id))
                           .arg(lock->holder())
                           .arg(QString::fromStdString(lock->holderNote()));
            return false;
        }
        locks_.push_back(std::move(lock));
    }
    return true;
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
