#include "upload_test_helpers.h"

#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>

#include "cycle/cycle_events.h"

namespace upload_test {

namespace {

bool SetImmutable(const QString& path, bool on) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_DIRECTORY);
    if (fd < 0) return false;
    int flags = 0;
    bool done = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    if (done) {
        flags = on ? (flags | FS_IMMUTABLE_FL) : (flags & ~FS_IMMUTABLE_FL);
        done = ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    }
    ::close(fd);
    return done;
}

// True when a new file cannot be made in the folder.
bool RefusesNewFiles(const QString& folder) {
    const QByteArray probe = QFile::encodeName(folder + QStringLiteral("/.probe"));
    const int fd = ::open(probe.constData(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return true;
    ::close(fd);
    ::unlink(probe.constData());
    return false;
}

}  // namespace

bool WaitForCount(QSignalSpy& spy, int count, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (spy.count() < count && !deadline.hasExpired())
        spy.wait(static_cast<int>(qMax<qint64>(1, deadline.remainingTime())));
    return spy.count() >= count;
}

bool WaitUntil(const std::function<bool()>& done, int timeoutMs) {
    QDeadlineTimer deadline(timeoutMs);
    while (!done() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 20);
    return done();
}

bool ReadWhole(const QString& path, QByteArray* content) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return false;
    *content = file.readAll();
    return true;
}

bool WriteWhole(const QString& path, const QByteArray& content) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(content) == content.size();
}

Recorder::Recorder(http_request::HttpRequest& request) {
    using http_request::HttpRequest;
    connect(&request, &HttpRequest::step, this, [this](upload_transport::Step step) {
        events << QStringLiteral("step: ") + cycle_events::StepWords(step);
    });
    connect(&request, &HttpRequest::progress, this, [this](upload_transport::ProgressStep step) {
        events << QStringLiteral("progress: %1").arg(static_cast<int>(step));
    });
    connect(&request, &HttpRequest::showWindowRequested, this,
            [this] { events << QStringLiteral("show window"); });
    connect(&request, &HttpRequest::ended, this,
            [this](const upload_outcome::Outcome& outcome, bool startEraser) {
                events << (startEraser ? QStringLiteral("ended: eraser")
                                       : QStringLiteral("ended: no eraser"));
                outcomes << outcome;
                erasers << startEraser;
            });
}

void CollectStatuses(service_cycle::ServiceCycle& cycle, QStringList& into) {
    QObject::connect(&cycle, &service_cycle::ServiceCycle::event, &cycle,
                     [&into](const cycle_events::Event& event) {
                         if (const QString words = cycle_events::StatusWords(event); !words.isEmpty())
                             into << words;
                     });
}

void CollectNoStationData(service_cycle::ServiceCycle& cycle, QStringList& into) {
    QObject::connect(&cycle, &service_cycle::ServiceCycle::event, &cycle,
                     [&into](const cycle_events::Event& event) {
                         if (event.kind == cycle_events::Kind::HeldBack &&
                             event.guard == send_guards::Reason::NoStationData)
                             into << event.text;
                     });
}

TemporaryCurrentDirectory::TemporaryCurrentDirectory() : previous_(QDir::currentPath()) {
    QDir::setCurrent(folder_.path());
}

TemporaryCurrentDirectory::~TemporaryCurrentDirectory() { QDir::setCurrent(previous_); }

LockedFolder::LockedFolder(const QString& path) : path_(path) {
    const QByteArray name = QFile::encodeName(path);
    ::chmod(name.constData(), 0555);
    if (!RefusesNewFiles(path)) immutable_ = SetImmutable(path, true);
    locked_ = RefusesNewFiles(path);
}

LockedFolder::~LockedFolder() {
    if (immutable_) SetImmutable(path_, false);
    ::chmod(QFile::encodeName(path_).constData(), 0755);
}

}  // namespace upload_test
