/*
 * Runs a real broker process for tests and watches its topics with a libmosquitto client. Start()
 * collects the settings into one configuration text, writes it together with any password and
 * certificate files to the temporary folder, and leaves the rest to Launch(), which Restart() uses
 * again with the same files and port. On the subscriber's side Listen() connects and subscribes,
 * but messages arrive only while Gather() runs the client's network loop. That loop calls
 * OnMessage(), which fills the maps that Gather() and retained() hand out.
 */
#include "test_mqtt_broker.h"

#include <mosquitto.h>
#include <pwd.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include "test_http_server.h"

namespace test_support {

namespace {

bool WriteText(const QString& path, const QByteArray& text) {
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(text) == text.size();
}

// Asking for port 0 lets the system choose. The probe closes on return, which frees the port for
// the broker; 0 means that no port was found.
quint16 FreePort() {
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0)) return 0;
    return probe.serverPort();
}

}  // namespace

TestMqttBroker::~TestMqttBroker() { Stop(); }

QString TestMqttBroker::Start(const Options& options) {
    if (!folder_.isValid()) return QStringLiteral("no temporary folder");
    port_ = FreePort();
    // Run as root, the broker would become the user "mosquitto", who cannot read this folder.
    const passwd* self = ::getpwuid(::getuid());
    // Without a passwd entry for the current user the "user" line is left out.
    QByteArray config = "listener " + QByteArray::number(port_) + " 127.0.0.1\n" +
                        "persistence false\nlog_dest stderr\n" +
                        (self ? "user " + QByteArray(self->pw_name) + "\n" : QByteArray());
    // The password decides: if it is empty, the broker is anonymous and options.user is ignored.
    if (!options.password.isEmpty()) {
        const QString passwords = folder_.filePath(QStringLiteral("passwords"));
        // mosquitto_passwd writes the hashed form; the plain one never reaches a file.
        if (QProcess::execute(QStringLiteral("/usr/bin/mosquitto_passwd"),
                              {QStringLiteral("-c"), QStringLiteral("-b"), passwords, options.user,
                               options.password}) != 0)
            return QStringLiteral("mosquitto_passwd failed");
        config += "allow_anonymous false\npassword_file " + passwords.toUtf8() + "\n";
    } else {
        config += "allow_anonymous true\n";
    }
    if (options.tls) {
        const TlsCredentials made = MakeSelfSignedCertificate();
        if (!made.error.isEmpty()) return made.error;
        const QString key = folder_.filePath(QStringLiteral("key.pem"));
        // A self-signed certificate is its own authority, so one file serves both as the broker's
        // certfile and as the caFile() that clients trust.
        if (!WriteText(caFile(), made.certificate.toPem()) || !WriteText(key, made.key.toPem()))
            return QStringLiteral("certificate not written");
        config += "certfile " + caFile().toUtf8() + "\nkeyfile " + key.toUtf8() + "\n";
    }
    if (!WriteText(folder_.filePath(QStringLiteral("mosquitto.conf")), config))
        return QStringLiteral("configuration not written");
    return Launch();
}

// Call Stop() first: QProcess does not start a second process while one is running.
QString TestMqttBroker::Restart() { return Launch(); }

QString TestMqttBroker::Launch() {
    // The configuration logs to stderr, so the broker's messages show up in the test's own error
    // output.
    process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    process_.start(QStringLiteral("/usr/sbin/mosquitto"),
                   {QStringLiteral("-c"), folder_.filePath(QStringLiteral("mosquitto.conf"))});
    if (!process_.waitForStarted(5000)) return QStringLiteral("mosquitto did not start");
    QElapsedTimer waited;
    waited.start();
    // A started process does not listen yet, so the port is probed until a connection succeeds or
    // about 10 seconds have passed.
    while (waited.elapsed() < 10000) {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port_);
        if (probe.waitForConnected(200)) return {};
        // A broker that has exited, for example over a bad configuration, is reported at once
        // instead of after the full wait.
        if (process_.state() != QProcess::Running) return QStringLiteral("mosquitto stopped");
        QThread::msleep(50);
    }
    return QStringLiteral("mosquitto takes no connections");
}

void TestMqttBroker::Stop() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    // The broker gets 5 seconds to end after SIGTERM before it is killed; the second wait collects
    // the killed process.
    if (!process_.waitForFinished(5000)) {
        process_.kill();
        process_.waitForFinished(5000);
    }
}

// A static function because libmosquitto takes a plain C callback; data is the this pointer given
// to mosquitto_new().
void TestMqttSubscriber::OnMessage(mosquitto*, void* data, const mosquitto_message* message) {
    auto* self = static_cast<TestMqttSubscriber*>(data);
    const QString topic = QString::fromUtf8(message->topic);
    // The payload is copied, since the library frees the message after the callback. A later
    // message on the same topic replaces the earlier one.
    self->messages_[topic] =
        QByteArray(static_cast<const char*>(message->payload), message->payloadlen);
    self->retained_[topic] = message->retain;
}

TestMqttSubscriber::TestMqttSubscriber() {
    mosquitto_lib_init();
    // A null id makes the library generate one, which needs the clean session requested by true.
    client_ = mosquitto_new(nullptr, true, this);
    if (client_) mosquitto_message_callback_set(client_, &TestMqttSubscriber::OnMessage);
}

TestMqttSubscriber::~TestMqttSubscriber() {
    if (!client_) return;
    mosquitto_disconnect(client_);
    mosquitto_destroy(client_);
}

QString TestMqttSubscriber::Listen(quint16 port, const QString& user, const QString& password) {
    if (!client_) return QStringLiteral("no client");
    if (!user.isEmpty())
        mosquitto_username_pw_set(client_, user.toUtf8().constData(),
                                  password.toUtf8().constData());
    if (const int rc = mosquitto_connect(client_, "127.0.0.1", port, 30); rc != MOSQ_ERR_SUCCESS)
        return QString::fromUtf8(mosquitto_strerror(rc));
    // "#" matches all topics except those that begin with '$'.
    if (const int rc = mosquitto_subscribe(client_, nullptr, "#", 1); rc != MOSQ_ERR_SUCCESS)
        return QString::fromUtf8(mosquitto_strerror(rc));
    return {};
}

QMap<QString, QByteArray> TestMqttSubscriber::Gather(int count, std::chrono::milliseconds limit) {
    QElapsedTimer waited;
    waited.start();
    // count refers to distinct topics, so two messages on one topic count once, and topics from
    // earlier calls count as well. Each loop call waits at most 50 ms for traffic, so the time
    // limit is checked often.
    while (client_ && messages_.size() < count && waited.elapsed() < limit.count())
        mosquitto_loop(client_, 50, 1);
    return messages_;
}

}  // namespace test_support
