// /api/status and /api/history as JSON: times in ISO 8601 (UTC), each value with its
// unit, at most a stated number of rows per answer.
#pragma once

#include <QByteArray>
#include <QUrlQuery>
#include <optional>

#include "web_feed.h"

namespace status_json {

// The most rows of each kind one /api/history answer holds.
inline constexpr std::size_t kMaxRows = 1000;
// The longest period one /api/history answer covers.
inline constexpr std::int64_t kMaxPeriodSeconds = 31LL * 86400;

QByteArray Status(const web_feed::Status& status);

// The query of /api/history: from and to in ISO 8601 (or Unix seconds), to defaulting to
// now and from to a day before it, service to every one; nullopt with *why for a query
// that cannot be answered.
std::optional<web_feed::HistoryQuery> ParseHistoryQuery(const QUrlQuery& query, std::int64_t nowUtc,
                                                        QString* why);

QByteArray History(const web_feed::History& history, const web_feed::HistoryQuery& query);

}  // namespace status_json
