// morvent_test_server as the benchmarks' local server on 127.0.0.1: a process of its own,
// so neither its work nor its memory counts in the figures; and a wait on the event loop.
#pragma once

#include <QDeadlineTimer>
#include <QEventLoop>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <string>

namespace local_server {

inline constexpr int kWaitLimitMs = 10000;

class ServerProcess {
  public:
    // options are the server's own (--close-each, --tls-certificate F); it stops by itself
    // after a quarter of an hour whatever happens here.
    explicit ServerProcess(QStringList options = {}) {
        const QString portFile = folder_.filePath(QStringLiteral("port"));
        options << QStringLiteral("--port-file") << portFile << QStringLiteral("--log")
                << QStringLiteral("/dev/null") << QStringLiteral("--max-seconds")
                << QStringLiteral("900");
        process_.start(QStringLiteral(MORVENT_TEST_SERVER), options);
        QDeadlineTimer deadline(kWaitLimitMs);
        QFile file(portFile);
        while (!deadline.hasExpired() && process_.state() != QProcess::NotRunning) {
            if (file.open(QIODevice::ReadOnly)) {
                port_ = file.readAll().trimmed().toUShort();
                break;
            }
            QThread::msleep(20);
        }
    }
    ~ServerProcess() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) process_.kill();
        process_.waitForFinished(5000);
    }
    ServerProcess(const ServerProcess&) = delete;
    ServerProcess& operator=(const ServerProcess&) = delete;
    bool listening() const { return port_ != 0; }
    std::string host() const { return "127.0.0.1:" + std::to_string(port_); }

  private:
    QTemporaryDir folder_;
    QProcess process_;
    quint16 port_ = 0;
};

// Runs the event loop until signal fires once (or the limit passes); true when it fired.
template <typename Sender, typename Signal>
bool RunUntil(Sender* sender, Signal signal, int limitMs = kWaitLimitMs) {
    QEventLoop loop;
    bool fired = false;
    QObject::connect(sender, signal, &loop, [&] {
        fired = true;
        loop.quit();
    });
    // A timer of its own, gone with this call: QTimer::singleShot's would stay registered
    // until it fires, and thousands of them make every timer of the measured code slower.
    QTimer limit;
    limit.setSingleShot(true);
    QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
    limit.start(limitMs);
    loop.exec();
    return fired;
}

}  // namespace local_server
