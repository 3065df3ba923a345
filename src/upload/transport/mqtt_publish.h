// Messages to an MQTT broker through libmosquitto (Debian's), loaded the first time a
// message goes, so that a run without MQTT never maps it. The connection stays open between
// sends and libmosquitto reconnects by itself. Every message confirmed (QoS 1) is accepted;
// a broker that refuses the connection refuses the send, with its reason; a broker that is
// down, or one that does not confirm every message within the deadline, is failing.
// The request: "mqtt[s]://[user[:password]@]host[:port][?cafile=PATH][&will=TOPIC]", then
// the state message, then the discovery messages, one "topic payload" per line, all
// retained. The discovery messages go once per connection; the state every time. With a will
// topic, "offline" is the connection's last will and is published at a clean stop.
#pragma once

#include <QByteArray>
#include <QString>
#include <QTimer>
#include <chrono>
#include <memory>
#include <set>
#include <thread>
#include <vector>

#include "transport/transport.h"

struct mosquitto;

namespace mqtt_publish {

// How many dropped clients are still being closed on their own threads (one whose broker's
// name look-up hangs, say), after waiting up to patience for none to be left.
int ClientsStillClosing(std::chrono::milliseconds patience);

class MqttPublish : public upload_transport::Transport {
    Q_OBJECT
  public:
    explicit MqttPublish(QObject* parent = nullptr);
    ~MqttPublish() override;

    void Open(const QString& request, const QString& filePath) override;
    bool busy() const override { return busy_; }
    void abort() override;
    // A send ends this long after it started (default 15 s).
    void setTimeout(std::chrono::milliseconds timeout) override;

  private:
    // What the loop's thread knows of its client: the object to tell, and which client.
    struct Link {
        MqttPublish* self;
        unsigned serial;
    };
    // Called on the loop's thread by libmosquitto; they pass the news to this object's.
    static void ConnectCallback(mosquitto*, void* link, int code);
    static void DisconnectCallback(mosquitto*, void* link, int code);
    static void PublishCallback(mosquitto*, void* link, int mid);
    // Runs action on this object's thread, unless the client it came from is gone.
    template <typename Action>
    static void Tell(void* link, Action action);

    struct Message {
        QByteArray topic;
        QByteArray payload;
        bool once;  // a discovery message: once per connection
    };
    // A client for the address, connecting on its own thread; why not, "" when it is.
    QString Connect(const QString& address);
    // Ends the send on the event loop as failing for why (retried when retry), unless it was
    // abandoned meanwhile.
    void FailLater(const QString& why, bool retry);
    void Disconnect();
    void OnConnected(int code);
    void OnDisconnected();
    void OnPublished(int mid);
    void PublishPending();
    // A send that got no answer from the broker, for why.
    upload_outcome::Outcome Failed(const QString& why, bool retry) const;
    // Every message confirmed, so many of them.
    upload_outcome::Outcome Published() const;
    // Ends the send with its outcome.
    void finish(upload_outcome::Outcome outcome);

    mosquitto* client_ = nullptr;
    // Looks the broker up and starts the client's loop; never joined here: a dropped client
    // goes to a thread of its own that waits for it (CloseAside).
    std::thread connector_;
    std::unique_ptr<Link> link_;
    unsigned serial_ = 0;  // of the client now; news of an older one is dropped
    QString address_;  // the address line the client was made for
    QByteArray availability_;  // the topic of "online" and "offline"; empty: none
    QString shownAddress_;
    bool connected_ = false;
    bool busy_ = false;
    std::vector<Message> pending_;
    std::set<int> waiting_;  // message IDs the broker has yet to confirm
    std::set<QByteArray> sentOnce_;  // discovery messages sent on this connection
    int published_ = 0;
    unsigned opens_ = 0;  // bumped by abort(): an early ending of the one abandoned is dropped
    QTimer deadline_;
};

}  // namespace mqtt_publish
