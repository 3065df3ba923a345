#include "status_json.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTimeZone>
#include <cmath>

#include "render_text.h"

namespace status_json {
namespace {

std::optional<std::int64_t> ParseTime(const QString& text) {
    bool number = false;
    const qlonglong seconds = text.toLongLong(&number);
    if (number) return seconds;
    QDateTime time = QDateTime::fromString(text, Qt::ISODateWithMs);
    if (!time.isValid()) time = QDateTime::fromString(text, Qt::ISODate);
    if (!time.isValid()) return std::nullopt;
    // A time without a zone is read as UTC, as every other time of the answers is.
    if (time.timeSpec() == Qt::LocalTime) time.setTimeZone(QTimeZone::utc());
    return time.toSecsSinceEpoch();
}

QString ResultWords(observation_store::Result result) {
    switch (result) {
        case observation_store::Result::Accepted:
            return QStringLiteral("accepted");
        case observation_store::Result::Refused:
            return QStringLiteral("refused");
        case observation_store::Result::Failing:
            return QStringLiteral("failing");
        case observation_store::Result::Other:
            return QStringLiteral("not accepted");
    }
    return QStringLiteral("not accepted");
}

// As many decimals as the station's values carry; the conversion adds no precision.
double Rounded(double value, int decimals) {
    const double scale = std::pow(10.0, decimals);
    return std::round(value * scale) / scale;
}

QJsonValue Measured(double value) { return std::isnan(value) ? QJsonValue() : QJsonValue(value); }

}  // namespace

QByteArray Status(const web_feed::Status& status) {
    QJsonObject station;
    if (status.stationUtc) {
        station[QStringLiteral("time")] = render_text::IsoUtc(*status.stationUtc);
        station[QStringLiteral("age_seconds")] =
            static_cast<qint64>(status.nowUtc - *status.stationUtc);
    } else {
        station[QStringLiteral("time")] = QJsonValue();
    }
    if (!status.noStationData.isEmpty())
        station[QStringLiteral("no_data_because")] = status.noStationData;
    QJsonObject values;
    for (const web_feed::StationValue& value : status.values)
        values[QLatin1String(value.key)] = QJsonObject{
            {QStringLiteral("value"),
             value.value ? QJsonValue(Rounded(*value.value, value.decimals)) : QJsonValue()},
            {QStringLiteral("unit"), QString::fromUtf8(value.unit)}};
    station[QStringLiteral("values")] = values;

    QJsonArray services;
    for (const web_feed::ServiceStatus& service : status.services) {
        QJsonObject tries;
        for (std::size_t i = 0; i < web_feed::kOutcomes.size(); ++i)
            tries[QLatin1String(web_feed::kOutcomes[i])] = static_cast<qint64>(service.tries[i]);
        services.append(QJsonObject{
            {QStringLiteral("name"), service.name},
            {QStringLiteral("state"), service.state},
            {QStringLiteral("words"), service.line},
            {QStringLiteral("since"),
             service.sinceUtc ? QJsonValue(render_text::IsoUtc(*service.sinceUtc)) : QJsonValue()},
            {QStringLiteral("since_local"),
             service.since.isEmpty() ? QJsonValue() : QJsonValue(service.since)},
            {QStringLiteral("last_accepted"),
             service.lastAcceptedUtc ? QJsonValue(render_text::IsoUtc(*service.lastAcceptedUtc))
                                     : QJsonValue()},
            {QStringLiteral("catch_up_left"), service.catchUpLeft},
            {QStringLiteral("paused_until_local"),
             service.pausedUntil.isEmpty() ? QJsonValue() : QJsonValue(service.pausedUntil)},
            {QStringLiteral("tries_since_start"), tries},
        });
    }
    QJsonObject store{
        {QStringLiteral("size_bytes"),
         status.storeBytes ? QJsonValue(static_cast<qint64>(*status.storeBytes)) : QJsonValue()},
        {QStringLiteral("problem"),
         status.storeProblem.isEmpty() ? QJsonValue() : QJsonValue(status.storeProblem)}};
    QJsonArray notSetUp;
    for (const QString& name : status.notSetUp) notSetUp.append(name);
    const QJsonObject root{{QStringLiteral("now"), render_text::IsoUtc(status.nowUtc)},
                           {QStringLiteral("station"), station},
                           {QStringLiteral("services"), services},
                           {QStringLiteral("not_set_up"), notSetUp},
                           {QStringLiteral("store"), store}};
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

std::optional<web_feed::HistoryQuery> ParseHistoryQuery(const QUrlQuery& query, std::int64_t nowUtc,
                                                        QString* why) {
    web_feed::HistoryQuery parsed;
    parsed.limit = kMaxRows;
    parsed.toUtc = nowUtc;
    const auto read = [&](const char* name, std::int64_t* into) {
        const QString text = query.queryItemValue(QLatin1String(name), QUrl::FullyDecoded);
        if (text.isEmpty()) return true;
        const std::optional<std::int64_t> time = ParseTime(text);
        if (!time) {
            *why = QStringLiteral("%1 is no time (ISO 8601, as 2027-01-01T00:00:00Z)")
                       .arg(QLatin1String(name));
            return false;
        }
        *into = *time;
        return true;
    };
    if (!read("to", &parsed.toUtc)) return std::nullopt;
    parsed.fromUtc = parsed.toUtc - 86400;
    if (!read("from", &parsed.fromUtc)) return std::nullopt;
    if (parsed.fromUtc > parsed.toUtc) {
        *why = QStringLiteral("from comes after to");
        return std::nullopt;
    }
    if (parsed.toUtc - parsed.fromUtc > kMaxPeriodSeconds) {
        *why = QStringLiteral("the period is longer than 31 days");
        return std::nullopt;
    }
    parsed.service = query.queryItemValue(QStringLiteral("service"), QUrl::FullyDecoded);
    if (parsed.service.size() > 40) {
        *why = QStringLiteral("no such service");
        return std::nullopt;
    }
    return parsed;
}

QByteArray History(const web_feed::History& history, const web_feed::HistoryQuery& query) {
    QJsonArray tries;
    for (const observation_store::Attempt& attempt : history.tries)
        tries.append(QJsonObject{
            {QStringLiteral("service"), QString::fromStdString(attempt.service)},
            {QStringLiteral("at"), render_text::IsoUtc(attempt.atUtcSeconds)},
            {QStringLiteral("station_time"), render_text::IsoUtc(attempt.stationSeconds)},
            {QStringLiteral("catch_up"), attempt.catchUp},
            {QStringLiteral("result"), ResultWords(attempt.result)},
            {QStringLiteral("outcome"), QString::fromStdString(attempt.outcome)},
            {QStringLiteral("answer"),
             QString::fromUtf8(attempt.answer.data(),
                               static_cast<qsizetype>(attempt.answer.size()))},
        });
    QJsonArray points;
    for (const observation_store::ChartPoint& point : history.points)
        points.append(QJsonObject{
            {QStringLiteral("station_time"), render_text::IsoUtc(point.stationSeconds)},
            {QStringLiteral("temperature"), Measured(point.temperatureC)},
            {QStringLiteral("pressure"), Measured(point.pressureHpa)},
            {QStringLiteral("wind_speed"), Measured(point.windKmh)},
        });
    const QJsonObject root{
        {QStringLiteral("from"), render_text::IsoUtc(query.fromUtc)},
        {QStringLiteral("to"), render_text::IsoUtc(query.toUtc)},
        {QStringLiteral("service"),
         query.service.isEmpty() ? QJsonValue() : QJsonValue(query.service)},
        {QStringLiteral("max_rows"), static_cast<qint64>(query.limit)},
        {QStringLiteral("units"),
         QJsonObject{{QStringLiteral("temperature"), QStringLiteral("°C")},
                     {QStringLiteral("pressure"), QStringLiteral("hPa")},
                     {QStringLiteral("wind_speed"), QStringLiteral("km/h")}}},
        {QStringLiteral("tries"), tries},
        {QStringLiteral("tries_cut"), history.triesCut},
        {QStringLiteral("observations"), points},
        {QStringLiteral("observations_cut"), history.pointsCut},
    };
    return QJsonDocument(root).toJson(QJsonDocument::Compact);
}

}  // namespace status_json
