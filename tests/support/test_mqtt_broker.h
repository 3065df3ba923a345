// A real Mosquitto broker (Debian's /usr/sbin/mosquitto) on 127.0.0.1 and a free port, with
// its own configuration in a temporary folder: anonymous, or with one user and password,
// optionally over TLS with a self-signed certificate. Stopped when the object goes. And a
// subscriber (libmosquitto) that gathers what the broker holds and gets.
#pragma once

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QString>
#include <QTemporaryDir>
#include <chrono>

struct mosquitto;
struct mosquitto_message;

namespace test_support {

class TestMqttBroker {
  public:
    struct Options {
        QString user;      // with a password: only this user may connect
        QString password;
        bool tls = false;
    };
    TestMqttBroker() = default;
    ~TestMqttBroker();
    // Starts the broker and waits (bounded) until it takes connections; "" on success.
    QString Start(const Options& options);
    // Starts it again on the same port (after Stop), as it was.
    QString Restart();
    void Stop();
    quint16 port() const { return port_; }
    // The authority file that signed the broker's certificate (with tls).
    QString caFile() const { return folder_.filePath(QStringLiteral("cert.pem")); }

  private:
    QString Launch();
    QTemporaryDir folder_;
    QProcess process_;
    quint16 port_ = 0;
};

// Every message on every topic, the retained ones included, as the last payload per topic.
// Listen() subscribes; Gather(…) reads until wanted topics have a payload or the time is up.
class TestMqttSubscriber {
  public:
    TestMqttSubscriber();
    ~TestMqttSubscriber();
    // "" when subscribed to "#" on the broker at port (user and password if given).
    QString Listen(quint16 port, const QString& user = {}, const QString& password = {});
    // Reads until count topics hold a payload, or the time runs out; the messages so far.
    QMap<QString, QByteArray> Gather(int count, std::chrono::milliseconds limit);
    // Retained flags of the last message per topic.
    const QMap<QString, bool>& retained() const { return retained_; }

  private:
    mosquitto* client_ = nullptr;
    QMap<QString, QByteArray> messages_;
    QMap<QString, bool> retained_;
    static void OnMessage(mosquitto*, void* self, const mosquitto_message* message);
};

}  // namespace test_support
