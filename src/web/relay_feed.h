// The status page's data from the running relay: its services' states, the last snapshot's
// values, the tries counted since the start and the history store. Lives on the relay's
// thread; every call answers from memory or one query of the store.
#pragma once

#include <QObject>
#include <map>

#include "relay.h"
#include "web_feed.h"

namespace relay_feed {

// The station's eight values in a person's units, from the snapshot's text.
std::vector<web_feed::StationValue> ValuesOf(const snapshot::Values& values);
// The text with every secret in it (as typed or percent-encoded, as a server echoing a
// request would write it) replaced by "***".
std::string WithoutSecrets(std::string text, const std::vector<std::string>& secrets);
// The station time of "yyyy-mm-dd hh:mm:ss" (UTC) as epoch seconds.
std::optional<std::int64_t> StationSeconds(const std::string& dateutc);
// The tries' index in web_feed::kOutcomes of an outcome.
std::size_t OutcomeIndex(const upload_outcome::Outcome& outcome);

class RelayFeed : public QObject, public web_feed::Source {
    Q_OBJECT
  public:
    explicit RelayFeed(relay::Relay& relay, QObject* parent = nullptr);

    web_feed::Status CurrentStatus() override;
    web_feed::History Range(const web_feed::HistoryQuery& query) override;
    std::uint64_t Version() override { return version_; }

  private:
    void Count(const QString& service, const upload_outcome::Outcome& outcome);
    // Notes the time each service entered the state it is in now.
    void NoteStates();

    relay::Relay& relay_;
    std::optional<snapshot::Values> last_;
    QString noStationData_ = QStringLiteral("no reading yet");
    std::map<QString, std::array<std::uint64_t, 4>> tries_;
    std::map<QString, std::int64_t> lastAccepted_;
    std::uint64_t version_ = 0;
    struct Entered {
        station_health::State state;
        std::optional<std::int64_t> atUtc;  // nullopt: before this run watched
    };
    std::map<QString, Entered> entered_;
    // The settings' passwords and keys: never in an answer of the page, even when a server
    // wrote one back into the answer the store kept.
    std::vector<std::string> secrets_;
};

}  // namespace relay_feed
