#include "metrics_text.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace metrics_text {
namespace {

// Each station value's metric: its name in base units and the factor from the page's unit.
struct ValueMetric {
    const char* key;
    const char* name;
    const char* help;
    double factor;
};

constexpr ValueMetric kValueMetrics[] = {
    {"temperature", "morvent_station_temperature_celsius", "Outside temperature.", 1},
    {"humidity", "morvent_station_relative_humidity_ratio", "Relative humidity (0 to 1).", 0.01},
    {"dew_point", "morvent_station_dew_point_celsius", "Dew point.", 1},
    {"pressure", "morvent_station_pressure_pascals", "Barometric pressure.", 100},
    {"wind_speed", "morvent_station_wind_speed_meters_per_second", "Wind speed.", 1 / 3.6},
    {"wind_direction", "morvent_station_wind_direction_degrees", "Wind direction, from north.", 1},
    {"rain_hour", "morvent_station_rain_last_hour_meters", "Rain in the last hour.", 0.001},
    {"rain_today", "morvent_station_rain_today_meters", "Rain since midnight.", 0.001},
};

class Writer {
  public:
    void Family(const char* name, const char* type, const char* help) {
        text_ += "# HELP ";
        text_ += name;
        text_ += ' ';
        text_ += help;
        text_ += "\n# TYPE ";
        text_ += name;
        text_ += ' ';
        text_ += type;
        text_ += '\n';
    }
    void Sample(const char* name, const QByteArray& labels, double value) {
        text_ += name;
        if (!labels.isEmpty()) text_ += '{' + labels + '}';
        text_ += ' ';
        text_ += QByteArray::number(value, 'g', 15);
        text_ += '\n';
    }
    QByteArray Take() { return std::move(text_); }

  private:
    QByteArray text_;
};

QByteArray ServiceLabel(const QString& name) { return "service=\"" + LabelValue(name) + '"'; }

}  // namespace

QByteArray LabelValue(const QString& value) {
    QByteArray out;
    for (const char c : value.toUtf8()) {
        if (c == '\\')
            out += "\\\\";
        else if (c == '"')
            out += "\\\"";
        else if (c == '\n')
            out += "\\n";
        else
            out += c;
    }
    return out;
}

QByteArray Render(const web_feed::Status& status) {
    Writer out;
    out.Family("morvent_upload_tries_total", "counter",
               "Tries to send a reading since the start, by service and outcome.");
    for (const web_feed::ServiceStatus& service : status.services)
        for (std::size_t i = 0; i < web_feed::kOutcomes.size(); ++i)
            out.Sample("morvent_upload_tries_total",
                       ServiceLabel(service.name) + ",outcome=\"" + web_feed::kOutcomes[i] + '"',
                       static_cast<double>(service.tries[i]));
    if (std::any_of(status.services.begin(), status.services.end(),
                    [](const web_feed::ServiceStatus& s) { return s.lastAcceptedUtc.has_value(); }))
        out.Family("morvent_upload_last_accepted_timestamp_seconds", "gauge",
                   "When the service last accepted a reading (Unix time).");
    for (const web_feed::ServiceStatus& service : status.services)
        if (service.lastAcceptedUtc)
            out.Sample("morvent_upload_last_accepted_timestamp_seconds", ServiceLabel(service.name),
                       static_cast<double>(*service.lastAcceptedUtc));
    out.Family("morvent_upload_catch_up_backlog", "gauge",
               "Missed readings still to send again to the service.");
    for (const web_feed::ServiceStatus& service : status.services)
        out.Sample("morvent_upload_catch_up_backlog", ServiceLabel(service.name),
                   service.catchUpLeft);
    out.Family("morvent_upload_failing", "gauge",
               "1 while the service's last try failed or was refused, else 0.");
    for (const web_feed::ServiceStatus& service : status.services)
        out.Sample(
            "morvent_upload_failing", ServiceLabel(service.name),
            service.state == QLatin1String("refused") || service.state == QLatin1String("failing")
                ? 1
                : 0);
    if (status.stationUtc) {
        out.Family("morvent_station_timestamp_seconds", "gauge",
                   "The station time of the last reading (Unix time).");
        out.Sample("morvent_station_timestamp_seconds", {},
                   static_cast<double>(*status.stationUtc));
        out.Family("morvent_station_age_seconds", "gauge",
                   "How old the last reading is, by the station time.");
        out.Sample("morvent_station_age_seconds", {},
                   static_cast<double>(status.nowUtc - *status.stationUtc));
    }
    for (const web_feed::StationValue& value : status.values) {
        for (const ValueMetric& metric : kValueMetrics) {
            if (std::strcmp(metric.key, value.key) != 0 || !value.value) continue;
            out.Family(metric.name, "gauge", metric.help);
            out.Sample(metric.name, {}, *value.value * metric.factor);
        }
    }
    if (status.storeBytes) {
        out.Family("morvent_store_size_bytes", "gauge",
                   "Size of the history store on disk (with its write-ahead log).");
        out.Sample("morvent_store_size_bytes", {}, static_cast<double>(*status.storeBytes));
    }
    out.Family("morvent_store_usable", "gauge", "1 while the history store can be written.");
    out.Sample("morvent_store_usable", {}, status.storeProblem.isEmpty() ? 1 : 0);
    return out.Take();
}

}  // namespace metrics_text
