#include "transport/mqtt_publish.h"

#include <dlfcn.h>
#include <mosquitto.h>
#include <unistd.h>

#include <QCryptographicHash>
#include <QMetaObject>
#include <QUrl>
#include <QUrlQuery>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "transport/http_request.h"
#include "transport/log_text.h"

namespace mqtt_publish {
namespace {

constexpr int kDefaultDeadlineMs = 15000;
constexpr int kKeepAliveSeconds = 60;

// The functions of libmosquitto that are used, resolved once.
struct Library {
    decltype(&mosquitto_lib_init) lib_init = nullptr;
    decltype(&mosquitto_new) create = nullptr;
    decltype(&mosquitto_destroy) destroy = nullptr;
    decltype(&mosquitto_username_pw_set) username_pw_set = nullptr;
    decltype(&mosquitto_tls_set) tls_set = nullptr;
    decltype(&mosquitto_connect_async) connect_async = nullptr;
    decltype(&mosquitto_reconnect_delay_set) reconnect_delay_set = nullptr;
    decltype(&mosquitto_loop_start) loop_start = nullptr;
    decltype(&mosquitto_loop_stop) loop_stop = nullptr;
    decltype(&mosquitto_disconnect) disconnect = nullptr;
    decltype(&mosquitto_publish) publish = nullptr;
    decltype(&mosquitto_will_set) will_set = nullptr;
    decltype(&mosquitto_connect_callback_set) connect_callback_set = nullptr;
    decltype(&mosquitto_disconnect_callback_set) disconnect_callback_set = nullptr;
    decltype(&mosquitto_publish_callback_set) publish_callback_set = nullptr;
    decltype(&mosquitto_strerror) strerror = nullptr;
    decltype(&mosquitto_connack_string) connack_string = nullptr;
    QString error;  // why it could not be loaded; "" when it was
};

template <typename F>
bool Resolve(void* handle, const char* name, F& function) {
    function = reinterpret_cast<F>(dlsym(handle, name));
    return function != nullptr;
}

const Library& Mosquitto() {
    static Library library;
    static std::once_flag once;
    std::call_once(once, [] {
        void* handle = dlopen("libmosquitto.so.1", RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            library.error = QStringLiteral("libmosquitto could not be loaded (install libmosquitto1)");
            return;
        }
        Library& l = library;
        const bool all =
            Resolve(handle, "mosquitto_lib_init", l.lib_init) &&
            Resolve(handle, "mosquitto_new", l.create) &&
            Resolve(handle, "mosquitto_destroy", l.destroy) &&
            Resolve(handle, "mosquitto_username_pw_set", l.username_pw_set) &&
            Resolve(handle, "mosquitto_tls_set", l.tls_set) &&
            Resolve(handle, "mosquitto_connect_async", l.connect_async) &&
            Resolve(handle, "mosquitto_reconnect_delay_set", l.reconnect_delay_set) &&
            Resolve(handle, "mosquitto_loop_start", l.loop_start) &&
            Resolve(handle, "mosquitto_loop_stop", l.loop_stop) &&
            Resolve(handle, "mosquitto_disconnect", l.disconnect) &&
            Resolve(handle, "mosquitto_publish", l.publish) &&
            Resolve(handle, "mosquitto_will_set", l.will_set) &&
            Resolve(handle, "mosquitto_connect_callback_set", l.connect_callback_set) &&
            Resolve(handle, "mosquitto_disconnect_callback_set", l.disconnect_callback_set) &&
            Resolve(handle, "mosquitto_publish_callback_set", l.publish_callback_set) &&
            Resolve(handle, "mosquitto_strerror", l.strerror) &&
            Resolve(handle, "mosquitto_connack_string", l.connack_string);
        if (!all) {
            library.error = QStringLiteral("libmosquitto lacks a function Morvent uses");
            return;
        }
        l.lib_init();
    });
    return library;
}

// The dropped clients still being closed, each on a thread of its own. Never destroyed: a
// closing thread may outlive the static destructors.
struct Closing {
    std::mutex mutex;
    std::condition_variable none;
    int count = 0;
};

Closing& ClosingState() {
    static Closing* const closing = new Closing;
    return *closing;
}

// Closes a client whose callbacks are cleared, on a thread of its own: its connector may be
// stuck in the broker's name look-up, and its loop may be reconnecting; waiting for either
// on the event loop would stop the window and every other service.
void CloseAside(mosquitto* client, std::thread connector, QByteArray availability,
                bool connected) {
    const Library& lib = Mosquitto();
    Closing& closing = ClosingState();
    {
        const std::lock_guard<std::mutex> lock(closing.mutex);
        ++closing.count;
    }
    std::thread([&lib, &closing, client, connector = std::move(connector),
                 availability = std::move(availability), connected]() mutable {
        if (connector.joinable()) connector.join();
        // A clean stop says so, as the last will would after a crash; the loop writes it
        // before the disconnect that follows.
        if (connected && !availability.isEmpty())
            lib.publish(client, nullptr, availability.constData(), 7, "offline", 1, true);
        lib.disconnect(client);
        lib.loop_stop(client, false);
        lib.destroy(client);
        const std::lock_guard<std::mutex> lock(closing.mutex);
        if (--closing.count == 0) closing.none.notify_all();
    }).detach();
}

}  // namespace

int ClientsStillClosing(std::chrono::milliseconds patience) {
    Closing& closing = ClosingState();
    std::unique_lock<std::mutex> lock(closing.mutex);
    closing.none.wait_for(lock, patience, [&closing] { return closing.count == 0; });
    return closing.count;
}

template <typename Action>
void MqttPublish::Tell(void* data, Action action) {
    const Link link = *static_cast<Link*>(data);
    QMetaObject::invokeMethod(
        link.self,
        [link, action] {
            if (link.serial == link.self->serial_) action(*link.self);
        },
        Qt::QueuedConnection);
}

void MqttPublish::ConnectCallback(mosquitto*, void* data, int code) {
    Tell(data, [code](MqttPublish& self) { self.OnConnected(code); });
}

void MqttPublish::DisconnectCallback(mosquitto*, void* data, int) {
    Tell(data, [](MqttPublish& self) { self.OnDisconnected(); });
}

void MqttPublish::PublishCallback(mosquitto*, void* data, int mid) {
    Tell(data, [mid](MqttPublish& self) { self.OnPublished(mid); });
}

MqttPublish::MqttPublish(QObject* parent) : Transport(parent) {
    deadline_.setSingleShot(true);
    deadline_.setInterval(kDefaultDeadlineMs);
    connect(&deadline_, &QTimer::timeout, this, [this] {
        finish(Failed(connected_ ? QStringLiteral("the broker did not confirm every message")
                                 : QStringLiteral("no connection to the broker"),
                      true));
    });
}

MqttPublish::~MqttPublish() { Disconnect(); }

void MqttPublish::setTimeout(std::chrono::milliseconds timeout) {
    deadline_.setInterval(static_cast<int>(timeout.count()));
}

void MqttPublish::Open(const QString& request, const QString&) {
    if (busy_) return;
    busy_ = true;
    published_ = 0;
    pending_.clear();
    waiting_.clear();
    const QStringList lines = request.split(u'\n');
    const QUrl url(lines.value(0));
    shownAddress_ = url.toDisplayString(QUrl::RemoveUserInfo | QUrl::RemoveQuery);
    const bool tls = url.scheme() == QLatin1String("mqtts");
    QString problem;
    if ((!tls && url.scheme() != QLatin1String("mqtt")) || url.host().isEmpty() || lines.size() < 2)
        problem = QStringLiteral("no MQTT message to send");
    else if (!Mosquitto().error.isEmpty())
        problem = Mosquitto().error;
    if (!problem.isEmpty()) {
        // A request or a library that is not there: a retry would meet it again.
        FailLater(problem, false);
        return;
    }
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].toUtf8();
        const qsizetype blank = line.indexOf(' ');
        if (blank <= 0) continue;
        Message message{line.left(blank), line.mid(blank + 1), i > 1};
        if (message.once && connected_ && sentOnce_.count(line)) continue;
        pending_.push_back(std::move(message));
    }
    emit progress(upload_transport::ProgressStep::OneThird);
    deadline_.start();
    if (lines[0] != address_) {
        Disconnect();
        if (const QString why = Connect(lines[0]); !why.isEmpty()) {
            Disconnect();
            // No client or no TLS (a CA file that cannot be read) until a setting is mended.
            FailLater(why, false);
            return;
        }
    }
    if (connected_) PublishPending();
}

void MqttPublish::FailLater(const QString& why, bool retry) {
    const unsigned open = opens_;
    // Said on the event loop, as every ending is.
    QTimer::singleShot(0, this, [this, why, retry, open] {
        if (open == opens_) finish(Failed(why, retry));
    });
}

QString MqttPublish::Connect(const QString& address) {
    const Library& lib = Mosquitto();
    const QUrl url(address);
    const bool tls = url.scheme() == QLatin1String("mqtts");
    address_ = address;
    link_ = std::make_unique<Link>(Link{this, ++serial_});
    // Unique per run and per state topic: a second client of the same ID would push this
    // one off the broker.
    const QByteArray id = "morvent-" + QByteArray::number(::getpid()) + "-" +
                          QCryptographicHash::hash(address.toUtf8(), QCryptographicHash::Sha1)
                              .toHex()
                              .left(8);
    client_ = lib.create(id.constData(), true, link_.get());
    if (!client_) return QStringLiteral("no MQTT client could be made");
    lib.connect_callback_set(client_, &MqttPublish::ConnectCallback);
    lib.disconnect_callback_set(client_, &MqttPublish::DisconnectCallback);
    lib.publish_callback_set(client_, &MqttPublish::PublishCallback);
    lib.reconnect_delay_set(client_, 2, 60, true);
    const QByteArray user = QUrl::fromPercentEncoding(url.userName(QUrl::FullyEncoded).toUtf8()).toUtf8();
    const QByteArray password =
        QUrl::fromPercentEncoding(url.password(QUrl::FullyEncoded).toUtf8()).toUtf8();
    if (!user.isEmpty() || !password.isEmpty())
        lib.username_pw_set(client_, user.isEmpty() ? nullptr : user.constData(),
                            password.isEmpty() ? nullptr : password.constData());
    // Home Assistant shows the values unavailable once the broker tells this client gone.
    availability_ = QUrlQuery(url).queryItemValue(QStringLiteral("will"), QUrl::FullyDecoded).toUtf8();
    if (!availability_.isEmpty())
        lib.will_set(client_, availability_.constData(), 7, "offline", 1, true);
    if (tls) {
        const QByteArray caFile = QUrlQuery(url).queryItemValue(QStringLiteral("cafile"),
                                                                QUrl::FullyDecoded)
                                      .toLocal8Bit();
        // The user's own authority for a broker of their own, or the system's. Without
        // it nothing goes: the password must never go in the clear to a TLS port.
        const int rc =
            lib.tls_set(client_, caFile.isEmpty() ? nullptr : caFile.constData(),
                        caFile.isEmpty() ? "/etc/ssl/certs" : nullptr, nullptr, nullptr, nullptr);
        if (rc != MOSQ_ERR_SUCCESS)
            return QStringLiteral("TLS not set up (CA file %1): %2")
                .arg(caFile.isEmpty() ? QStringLiteral("of the system") : QString::fromLocal8Bit(caFile),
                     QString::fromUtf8(lib.strerror(rc)));
    }
    // libmosquitto looks the host up before it returns: on a thread of its own, so that a
    // slow name server never holds up the window. A broker down now is tried again by the
    // loop, with growing pauses.
    connector_ = std::thread([&lib, client = client_, host = url.host().toUtf8(),
                              port = url.port(tls ? 8883 : 1883)] {
        lib.connect_async(client, host.constData(), port, kKeepAliveSeconds);
        lib.loop_start(client);
    });
    return {};
}

void MqttPublish::Disconnect() {
    if (!client_) return;
    const Library& lib = Mosquitto();
    // libmosquitto sets and calls the callbacks under one lock: once these return, none of
    // them runs or will run, so nothing of the client reaches this object again.
    lib.connect_callback_set(client_, nullptr);
    lib.disconnect_callback_set(client_, nullptr);
    lib.publish_callback_set(client_, nullptr);
    if (connector_.joinable())
        CloseAside(client_, std::move(connector_), availability_, connected_);
    else
        lib.destroy(client_);  // never started: no look-up, no loop, nothing to wait for
    client_ = nullptr;
    ++serial_;
    link_.reset();
    address_.clear();
    connected_ = false;
    sentOnce_.clear();
}

void MqttPublish::OnConnected(int code) {
    if (code != 0) {
        const QString why = QString::fromUtf8(Mosquitto().connack_string(code));
        // Asking again with the same words would be refused again: the next send tries anew.
        Disconnect();
        if (busy_) {
            upload_outcome::Outcome refused = upload_outcome::Make(
                upload_outcome::Kind::Refused,
                QStringLiteral("the broker refused the connection: ") + why);
            refused.words = why;
            refused.answered = true;
            refused.transfer = QStringLiteral("connection refused by the broker");
            finish(refused);
        }
        return;
    }
    connected_ = true;
    sentOnce_.clear();
    if (!busy_) return;
    emit step(upload_transport::Step::Connected);
    // What was left out as sent on the connection before goes again on this one.
    PublishPending();
}

void MqttPublish::OnDisconnected() {
    connected_ = false;
    sentOnce_.clear();
}

void MqttPublish::PublishPending() {
    const Library& lib = Mosquitto();
    std::vector<Message> messages;
    messages.swap(pending_);
    for (const Message& message : messages) {
        int mid = 0;
        const int rc = lib.publish(client_, &mid, message.topic.constData(),
                                   static_cast<int>(message.payload.size()),
                                   message.payload.constData(), 1, true);
        if (rc != MOSQ_ERR_SUCCESS) {
            finish(Failed(QString::fromUtf8(lib.strerror(rc)), true));
            return;
        }
        waiting_.insert(mid);
        if (message.once) sentOnce_.insert(message.topic + ' ' + message.payload);
        ++published_;
    }
    emit step(upload_transport::Step::Answering);
    emit progress(upload_transport::ProgressStep::TwoThirds);
    if (waiting_.empty()) finish(Published());
}

void MqttPublish::OnPublished(int mid) {
    if (!busy_ || waiting_.erase(mid) == 0 || !waiting_.empty() || !pending_.empty()) return;
    finish(Published());
}

upload_outcome::Outcome MqttPublish::Failed(const QString& why, bool retry) const {
    upload_outcome::Outcome outcome = upload_outcome::Make(upload_outcome::Kind::Failing, why);
    outcome.retry = retry;
    outcome.error = log_text::ForLog(shownAddress_ + QStringLiteral(": ") + why);
    outcome.transfer = QStringLiteral("no answer: ") + outcome.error;
    return outcome;
}

upload_outcome::Outcome MqttPublish::Published() const {
    upload_outcome::Outcome outcome = upload_outcome::Make(upload_outcome::Kind::Accepted);
    outcome.answered = true;
    outcome.words = QStringLiteral("published %1 messages").arg(published_);
    if (published_ > 0) outcome.words += QStringLiteral(" to ") + shownAddress_;
    outcome.transfer = QStringLiteral("%1 messages confirmed").arg(published_);
    return outcome;
}

void MqttPublish::finish(upload_outcome::Outcome outcome) {
    if (!busy_) return;
    busy_ = false;
    deadline_.stop();
    pending_.clear();
    waiting_.clear();
    // Never connected: libmosquitto gives up on some failures (TLS, a refused login) and
    // waits ever longer on others, so the next send starts a client afresh.
    if (!connected_) Disconnect();
    EndWithoutReplyFile(outcome);
}

void MqttPublish::abort() {
    ++opens_;
    busy_ = false;
    deadline_.stop();
    pending_.clear();
    waiting_.clear();
}

}  // namespace mqtt_publish
