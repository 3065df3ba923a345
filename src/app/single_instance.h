// One Morvent per settings file: a lock held while a window or a console run works with the
// file, and a local socket through which a second window start brings the first to the front.
// Qt Core and Network only, so the console program and the window module both use it.
#pragma once

#include <QLocalServer>
#include <QObject>
#include <QString>
#include <memory>
#include <string>
#include <vector>

namespace single_instance {

// Where the lock and the socket of one settings file live: $XDG_RUNTIME_DIR (or a private
// folder under the temporary folder), named after the settings file's absolute path.
struct InstancePlaces {
    QString lockFile;
    QString socket;
};
InstancePlaces PlacesFor(const std::string& settingsFile, const QString& runtimeFolder);
// The same in this process's runtime folder.
InstancePlaces PlacesFor(const std::string& settingsFile);

// The lock, held from a successful TryLock until the object is destroyed: an flock on the
// lock file, which the kernel lets go of when its holder dies however it dies, so no lock
// is ever left behind by a killed run.
class InstanceLock {
  public:
    explicit InstanceLock(const InstancePlaces& places);
    // A lock on any file, for the stations' locks.
    explicit InstanceLock(QString lockFile);
    ~InstanceLock();
    InstanceLock(const InstanceLock&) = delete;
    InstanceLock& operator=(const InstanceLock&) = delete;
    // False when another live process holds it. Holding it, the process writes its id and
    // note (a line) into the file.
    bool TryLock(const std::string& note = {});
    // The holder's process id and note after a failed TryLock (0 and "" when unknown).
    qint64 holder() const { return holder_; }
    const std::string& holderNote() const { return holderNote_; }

  private:
    QString path_;
    int descriptor_ = -1;
    qint64 holder_ = 0;
    std::string holderNote_;
};

// The stations a run uploads, one lock per service and station ID, in the runtime folder:
// a second settings file (a copy, a hard link) that would upload the same station to the
// same service is refused as well.
class StationLocks {
  public:
    struct Station {
        std::string service;
        std::string id;
    };
    explicit StationLocks(QString runtimeFolder);
    StationLocks();  // in this process's runtime folder
    // Takes each station's lock for settingsFile; false with *message set ("station KXYZ1
    // is already being uploaded by process N with FILE") when another process holds one.
    bool TryLock(const std::vector<Station>& stations, const std::string& settingsFile,
                 QString* message);

  private:
    QString runtimeFolder_;
    std::vector<std::unique_ptr<InstanceLock>> locks_;
};

// "Morvent is already running with FILE (process N)".
QString AlreadyRunningMessage(const std::string& settingsFile, qint64 holder);

// Asks the window that listens on places.socket to come to the front; false when no window
// answers within timeoutMs (none listens: the holder is a console run).
bool AskToComeToFront(const InstancePlaces& places, int timeoutMs = 5000);

// The window's side: listens on places.socket and emits frontRequested for each request.
class FrontRequests : public QObject {
    Q_OBJECT
  public:
    explicit FrontRequests(const InstancePlaces& places, QObject* parent = nullptr);
    bool listening() const { return server_.isListening(); }

  signals:
    void frontRequested();

  private:
    QLocalServer server_;
};

}  // namespace single_instance
