// A station for trying Morvent without one: a real currdat.lst, in the station software's
// form, written into a temporary folder and rewritten every few seconds with the time and
// values moving; and settings in that folder that read it and send nothing.
#pragma once

#include <QObject>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdint>
#include <optional>
#include <string>

#include "profile_files.h"

namespace demo_station {

// The text of currdat.lst for the moment (epoch seconds): time, wind, humidity,
// temperature, rain, pressure and dew point, each in the units the station writes.
std::string CurrdatText(std::int64_t epochSeconds);

class DemoStation : public QObject {
    Q_OBJECT
  public:
    explicit DemoStation(QObject* parent = nullptr);
    // False when the temporary folder could not be made or written (error() says why).
    bool ok() const { return error_.empty(); }
    const std::string& error() const { return error_; }
    // Places whose settings file lies in the folder: station ID DEMO, a demo password,
    // one-minute interval, automatic sending on, the station folder; no history kept.
    profile_files::Places places(const profile_files::Places& program) const;
    std::string folder() const { return folder_.path().toStdString(); }

    // Starts one in demo and points places at it; false (said on stderr) when it could
    // not be made.
    static bool StartInto(std::optional<DemoStation>& demo, profile_files::Places& places);

  private:
    void Write();

    QTemporaryDir folder_;
    QTimer rewrite_;
    std::string error_;
};

}  // namespace demo_station
