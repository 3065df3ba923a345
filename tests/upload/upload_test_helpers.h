// Small fixtures shared by the upload tests: a recorder of what a request reports, a
// bounded wait, a temporary current directory and a folder nothing can be written into.
#pragma once

#include <QDir>
#include <QObject>
#include <QSignalSpy>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <ostream>

#include "cycle/service_cycle.h"
#include "transport/http_request.h"

// Readable failure messages for texts and lists of texts.
inline void PrintTo(const QString& text, std::ostream* os) {
    *os << '"' << text.toStdString() << '"';
}

namespace upload_test {

// Waits on the event loop until spy holds count signals or timeoutMs passed.
bool WaitForCount(QSignalSpy& spy, int count, int timeoutMs = 15000);
// Runs the event loop until done() holds or timeoutMs passed; returns done().
bool WaitUntil(const std::function<bool()>& done, int timeoutMs = 15000);

// Whole content of a file, or nullopt-like empty + false when it cannot be read.
bool ReadWhole(const QString& path, QByteArray* content);
bool WriteWhole(const QString& path, const QByteArray& content);

// Everything a request reports, in order, as readable lines ("step: open URL OK",
// "progress: 2", "show window", "ended: eraser").
class Recorder : public QObject {
  public:
    explicit Recorder(http_request::HttpRequest& request);
    QStringList events;
    QList<upload_outcome::Outcome> outcomes;
    QList<bool> erasers;
};

// The status words a cycle's events give (as the window's status line shows them), and the
// reasons of its sends held back for want of station data, appended as they come.
void CollectStatuses(service_cycle::ServiceCycle& cycle, QStringList& into);
void CollectNoStationData(service_cycle::ServiceCycle& cycle, QStringList& into);

// The current directory moved to a fresh temporary folder for the life of the object.
class TemporaryCurrentDirectory {
  public:
    TemporaryCurrentDirectory();
    ~TemporaryCurrentDirectory();
    QString path() const { return folder_.path(); }
    QString filePath(const QString& name) const { return folder_.filePath(name); }

  private:
    QTemporaryDir folder_;
    QString previous_;
};

// A folder in which no file can be created, deleted or replaced, also for root: made
// read-only with chmod, and immutable when chmod does not stop the user. Undone on
// destruction.
class LockedFolder {
  public:
    explicit LockedFolder(const QString& path);
    ~LockedFolder();
    // False when this system offers no way to lock the folder for this user.
    bool locked() const { return locked_; }

  private:
    QString path_;
    bool immutable_ = false;
    bool locked_ = false;
};

}  // namespace upload_test
