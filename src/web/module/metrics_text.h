// /metrics in Prometheus's text format (version 0.0.4): base units, "_total" for counters,
// "_seconds" for times, one label set per service.
#pragma once

#include <QByteArray>

#include "web_feed.h"

namespace metrics_text {

inline constexpr const char* kContentType = "text/plain; version=0.0.4; charset=utf-8";

QByteArray Render(const web_feed::Status& status);

// A label value with its backslashes, quotes and line breaks escaped.
QByteArray LabelValue(const QString& value);

}  // namespace metrics_text
