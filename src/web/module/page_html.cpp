#include "page_html.h"

#include <QStringList>
#include <tuple>

#include "history_svg.h"
#include "render_text.h"

namespace page_html {
namespace {

// Colours as variables, so that the SVG follows the scheme too; one stylesheet inline.
constexpr const char* kStyle = R"(
:root{--bg:#fdfdfb;--fg:#1d2327;--mute:#5c6670;--card:#fff;--rule:#d8dde2;
--ok:#1b7f3b;--no:#b3261e;--fail:#b86e00;--other:#6b5b95;--t:#c2410c;--p:#1d4ed8;--w:#0f766e}
@media (prefers-color-scheme:dark){:root{--bg:#15181b;--fg:#e6e9ec;--mute:#9aa5b1;--card:#1e2226;
--rule:#343a40;--ok:#4ade80;--no:#f87171;--fail:#fbbf24;--other:#c4b5fd;--t:#fb923c;--p:#93c5fd;--w:#5eead4}}
*{box-sizing:border-box}
body{margin:0;padding:12px;background:var(--bg);color:var(--fg);
font:16px/1.4 system-ui,-apple-system,"Segoe UI",Roboto,"DejaVu Sans",sans-serif}
main{max-width:980px;margin:0 auto}
h1{font-size:1.3rem;margin:0 0 4px}h2{font-size:1.05rem;margin:18px 0 8px}
.sub{color:var(--mute);margin:0 0 8px}
.stale{color:var(--no);font-weight:600}
.values{display:grid;grid-template-columns:repeat(auto-fill,minmax(140px,1fr));gap:8px;margin:0;padding:0}
.values div{background:var(--card);border:1px solid var(--rule);border-radius:8px;padding:8px 10px}
.values dt{color:var(--mute);font-size:.85rem}.values dd{margin:0;font-size:1.35rem;font-weight:600}
.values dd small{font-size:.85rem;font-weight:400;color:var(--mute);margin-left:3px}
ul.svc{list-style:none;margin:0;padding:0}
ul.svc li{background:var(--card);border:1px solid var(--rule);border-left:6px solid var(--mute);
border-radius:6px;padding:6px 10px;margin:0 0 6px;overflow-wrap:anywhere}
ul.svc li.accepted{border-left-color:var(--ok)}ul.svc li.refused{border-left-color:var(--no)}
ul.svc li.failing{border-left-color:var(--fail)}ul.svc li.held{border-left-color:var(--other)}
.left{color:var(--mute)}
nav a{color:var(--p);margin-right:10px}nav a[aria-current]{color:var(--fg);font-weight:600;text-decoration:none}
.charts{display:grid;grid-template-columns:repeat(auto-fit,minmax(300px,1fr));gap:10px}
figure{margin:0;background:var(--card);border:1px solid var(--rule);border-radius:8px;padding:6px}
figcaption{font-size:.9rem;color:var(--mute);margin:0 0 2px 4px}
svg{display:block;width:100%}
svg .frame{fill:none;stroke:var(--rule);vector-effect:non-scaling-stroke}
svg .line{fill:none;stroke-width:2;stroke-linejoin:round}
svg .t{stroke:var(--t)}svg .p{stroke:var(--p)}svg .w{stroke:var(--w)}
svg .ok{fill:var(--ok)}svg .no{fill:var(--no)}svg .fail{fill:var(--fail)}svg .other{fill:var(--other)}
.late{opacity:.45}
.strip{display:grid;grid-template-columns:6.5em 1fr;align-items:center;gap:6px;margin:2px 4px}
.strip>span{font-size:.85rem;overflow:hidden;text-overflow:ellipsis;white-space:nowrap}
.axis{display:flex;justify-content:space-between;font-size:.75rem;color:var(--mute);margin:2px 0 0}
figure>.axis{margin:2px 4px 0}.range{color:var(--fg);margin-left:4px}
.key{margin:6px 4px 2px}.key span{display:inline-block;margin-right:12px;font-size:.85rem;color:var(--mute)}
.key i{display:inline-block;width:10px;height:10px;margin-right:4px;vertical-align:-1px}
.key .ok{background:var(--ok)}.key .no{background:var(--no)}.key .fail{background:var(--fail)}.key .other{background:var(--other)}
footer{color:var(--mute);font-size:.8rem;margin-top:18px}
)";

QString E(const QString& text) { return text.toHtmlEscaped(); }

QString StateClass(const QString& state) {
    if (state == QLatin1String("accepted") || state == QLatin1String("refused") ||
        state == QLatin1String("failing"))
        return state;
    if (state == QLatin1String("held back")) return QStringLiteral("held");
    return QStringLiteral("none");
}

QString StationPart(const web_feed::Status& status) {
    QString html = QStringLiteral("<h1>Weather station</h1>");
    if (!status.stationUtc) {
        html += QStringLiteral("<p class=\"sub stale\">No station data: %1</p>")
                    .arg(E(status.noStationData));
    } else {
        const std::int64_t age = status.nowUtc - *status.stationUtc;
        // Older than a quarter of an hour: worth a colour.
        html +=
            QStringLiteral("<p class=\"sub%1\">Station time %2 (<span id=\"age\">%3</span>)</p>")
                .arg(age > 900 ? QStringLiteral(" stale") : QString(),
                     E(render_text::LocalMinutes(*status.stationUtc, status.utcOffsetSeconds)),
                     E(render_text::AgeWords(age)));
        if (!status.noStationData.isEmpty())
            html += QStringLiteral("<p class=\"sub stale\">Last read: %1</p>")
                        .arg(E(status.noStationData));
    }
    if (!status.values.empty()) {
        html += QStringLiteral("<dl class=\"values\">");
        for (const web_feed::StationValue& value : status.values)
            html += QStringLiteral("<div><dt>%1</dt><dd id=\"%2\">%3<small>%4</small></dd></div>")
                        .arg(E(QString::fromUtf8(value.label)), QLatin1String(value.key),
                             E(render_text::Number(value.value, value.decimals)),
                             value.value ? E(QString::fromUtf8(value.unit)) : QString());
        html += QStringLiteral("</dl>");
    }
    return html;
}

QString ServicesPart(const web_feed::Status& status) {
    QString html = QStringLiteral("<h2>Services</h2>");
    if (status.services.empty())
        html += QStringLiteral("<p class=\"sub\">No service is set up.</p>");
    html += QStringLiteral("<ul class=\"svc\">");
    for (const web_feed::ServiceStatus& service : status.services) {
        // The services window's line, its service's name set off.
        const QString prefix = service.name + QStringLiteral(": ");
        const QString rest =
            service.line.startsWith(prefix) ? service.line.mid(prefix.size()) : service.line;
        html += QStringLiteral("<li class=\"%1\"><strong>%2</strong>: %3")
                    .arg(StateClass(service.state), E(service.name), E(rest));
        if (service.catchUpLeft > 0)
            html +=
                QStringLiteral(" <span class=\"left\">— catching up: %1 observations left</span>")
                    .arg(service.catchUpLeft);
        html += QStringLiteral("</li>");
    }
    html += QStringLiteral("</ul>");
    if (!status.notSetUp.empty()) {
        QStringList names;
        for (const QString& name : status.notSetUp) names << E(name);
        html += QStringLiteral("<p class=\"sub\">Not set up: %1</p>")
                    .arg(names.join(QStringLiteral(", ")));
    }
    return html;
}

// The times at the two ends of every picture of the period.
QString Axis(const history_svg::Period& period, int utcOffsetSeconds) {
    return QStringLiteral("<div class=\"axis\"><span>%1</span><span>%2</span></div>")
        .arg(E(render_text::LocalMinutes(period.fromUtc, utcOffsetSeconds)),
             E(render_text::LocalMinutes(period.toUtc, utcOffsetSeconds)));
}

QString HistoryPart(const web_feed::Status& status, const web_feed::History& history,
                    const PeriodChoice& period) {
    QString html = QStringLiteral("<h2>History</h2><nav aria-label=\"Period\">");
    for (const PeriodChoice& choice : kPeriods)
        html += QStringLiteral("<a href=\"/?period=%1\"%2>%3</a>")
                    .arg(QLatin1String(choice.value),
                         &choice == &period ? QStringLiteral(" aria-current=\"page\"") : QString(),
                         QLatin1String(choice.words));
    html += QStringLiteral("</nav>");
    const history_svg::Period drawn{status.nowUtc - period.seconds, status.nowUtc};
    html += QStringLiteral("<figure><figcaption>Tries</figcaption>");
    if (status.services.empty()) html += QStringLiteral("<p class=\"sub\">No service is on.</p>");
    for (const web_feed::ServiceStatus& service : status.services)
        html +=
            QStringLiteral("<div class=\"strip\"><span>%1</span>%2</div>")
                .arg(E(service.name), history_svg::TriesStrip(history.tries, service.name, drawn));
    html += QStringLiteral("<div class=\"strip\"><span></span>%1</div>")
                .arg(Axis(drawn, status.utcOffsetSeconds));
    html += QStringLiteral(
        "<p class=\"key\"><span><i class=\"ok\"></i>accepted</span><span><i "
        "class=\"no\"></i>refused</span>"
        "<span><i class=\"fail\"></i>failing</span><span><i class=\"other\"></i>not accepted</span>"
        "<span><i class=\"ok late\"></i>caught up</span></p></figure>");
    html += QStringLiteral("<div class=\"charts\">");
    using history_svg::Quantity;
    for (const auto& [quantity, caption, unit] :
         {std::tuple{Quantity::Temperature, "Temperature", "°C"},
          std::tuple{Quantity::Pressure, "Pressure", "hPa"},
          std::tuple{Quantity::Wind, "Wind speed", "km/h"}}) {
        const history_svg::Chart chart = history_svg::LineChart(history.points, quantity, drawn);
        const QString range =
            chart.low ? QStringLiteral("%1 to %2 %3")
                            .arg(render_text::Number(chart.low, 1),
                                 render_text::Number(chart.high, 1), QString::fromUtf8(unit))
                      : QStringLiteral("no readings in this period");
        html +=
            QStringLiteral(
                "<figure><figcaption>%1 <span class=\"range\">%2</span></figcaption>%3%4</figure>")
                .arg(QString::fromUtf8(caption), E(range), chart.svg,
                     Axis(drawn, status.utcOffsetSeconds));
    }
    html += QStringLiteral("</div>");
    if (!status.storeProblem.isEmpty())
        html += QStringLiteral("<p class=\"sub stale\">History not kept: %1</p>")
                    .arg(E(status.storeProblem));
    if (history.triesCut || history.pointsCut)
        html += QStringLiteral(
            "<p class=\"sub\">Only part of the period is drawn: it holds more rows than one page "
            "shows.</p>");
    return html;
}

}  // namespace

const PeriodChoice& ChoosePeriod(const QString& value) {
    for (const PeriodChoice& choice : kPeriods)
        if (value == QLatin1String(choice.value)) return choice;
    return kPeriods[1];
}

QByteArray Render(const web_feed::Status& status, const web_feed::History& history,
                  const PeriodChoice& period) {
    QString html = QStringLiteral(
                       "<!DOCTYPE html><html lang=\"en\"><head><meta charset=\"utf-8\">"
                       "<meta name=\"viewport\" content=\"width=device-width,initial-scale=1\">"
                       "<meta name=\"color-scheme\" content=\"light dark\">"
                       "<meta http-equiv=\"refresh\" content=\"%1\">"
                       "<title>Morvent</title><style>%2</style></head><body><main>")
                       .arg(kRefreshSeconds)
                       .arg(QString::fromUtf8(kStyle));
    html += StationPart(status);
    html += ServicesPart(status);
    html += HistoryPart(status, history, period);
    html += QStringLiteral(
                "<footer>Morvent · %1 · <a href=\"/api/status\">JSON</a> · "
                "<a href=\"/metrics\">metrics</a></footer></main></body></html>")
                .arg(E(render_text::LocalMinutes(status.nowUtc, status.utcOffsetSeconds)));
    return html.toUtf8();
}

}  // namespace page_html
