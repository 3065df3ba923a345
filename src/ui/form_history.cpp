/*
 * Fills a window with charts and counts of what the store holds for the last 24 hours. The
 * constructor makes the views without data; a show event or the Refresh button then leads to
 * Refresh, which takes the time once and passes the same span or the rows cut to it to
 * ShowAttempts, ShowCounts and ShowValues. Each of these first removes what it drew before, so a
 * refresh can be repeated without piling up series, axes or labels.
 */
#include "form_history.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QScreen>
#include <QScatterSeries>
#include <QShowEvent>
#include <QStringList>
#include <QVBoxLayout>
#include <QValueAxis>
#include <algorithm>

namespace {

using history_view::Mark;
using history_view::ValuePoint;
using history_view::ValueSeries;

constexpr int kRowPixels = 30;  // the strip's height per service
constexpr int kValueChartPixels = 120;

struct MarkLook {
    QColor colour;
    QScatterSeries::MarkerShape shape;
};

// Shapes as well as colours, so that refused and failing differ without colour vision.
MarkLook LookOf(Mark mark) {
    // No default case, so that a compiler can warn when a new mark is left out. Other leaves the
    // switch for the grey below, which also answers a value outside the enumeration.
    switch (mark) {
        case Mark::Accepted:
            return {QColor(0x2e, 0xa0, 0x43), QScatterSeries::MarkerShapeCircle};
        case Mark::Refused:
            return {QColor(0xd7, 0x26, 0x1e), QScatterSeries::MarkerShapeRectangle};
        case Mark::Failing:
            return {QColor(0xf0, 0x8c, 0x00), QScatterSeries::MarkerShapeTriangle};
        case Mark::CaughtUp:
            return {QColor(0x1f, 0x6f, 0xd1), QScatterSeries::MarkerShapeCircle};
        case Mark::Other:
            break;
    }
    return {QColor(0x80, 0x80, 0x80), QScatterSeries::MarkerShapeRectangle};
}

struct ValueChart {
    const char* objectName;
    const char* title;
    const char* unit;
    // Which vector of ValueSeries to draw; a pointer to member lets one loop in ShowValues serve
    // the three charts.
    std::vector<ValuePoint> ValueSeries::*series;
    QColor colour;
    bool neverBelowZero;  // the axis does not go below zero for it
};

// Paired with valueViews_ by index: the constructor and ShowValues run to the size of that array
// and read this one alongside, so count and order have to agree.
const ValueChart kValueCharts[] = {
    {"TemperatureChart", "Temperature", "\u00b0C", &ValueSeries::temperatureC,
     QColor(0xc0, 0x39, 0x2b), false},
    {"PressureChart", "Pressure", "hPa", &ValueSeries::pressureHpa, QColor(0x6c, 0x3f, 0xb0),
     false},
    {"WindChart", "Wind", "km/h", &ValueSeries::windKmh, QColor(0x16, 0x8a, 0x8a), true},
};

QString Text(const std::string& bytes) { return QString::fromStdString(bytes); }

// Takes out a chart's series and axes (and frees them), so that it can be filled again.
void Clear(QChart* chart) {
    chart->removeAllSeries();
    for (QAbstractAxis* axis : chart->axes()) {
        // removeAxis hands the axis back to the caller, so without the delete each refresh would
        // leak it. axes() returned a list of its own, which the removal does not disturb.
        chart->removeAxis(axis);
        delete axis;
    }
}

// Local time on the axis; the store keeps UTC seconds.
QDateTimeAxis* TimeAxis(std::int64_t from, std::int64_t to) {
    // No parent yet: the chart takes ownership when the caller passes the axis to addAxis.
    auto* axis = new QDateTimeAxis;
    axis->setFormat(QStringLiteral("HH:mm"));
    // Seven ticks make six steps, counted from the start of the span: one that starts at 15:20 is
    // labelled 15:20, 19:20, 23:20 and so on, not at full hours.
    axis->setTickCount(7);  // every four hours
    axis->setRange(QDateTime::fromSecsSinceEpoch(from), QDateTime::fromSecsSinceEpoch(to));
    return axis;
}

// QDateTimeAxis places points by milliseconds since the epoch. A double holds present-day values,
// about 1.7e12, exactly.
double Milliseconds(std::int64_t seconds) { return static_cast<double>(seconds) * 1000.0; }

QChartView* NewView(QWidget* parent, const char* objectName, const QString& accessibleName) {
    auto* chart = new QChart;
    chart->setAnimationOptions(QChart::NoAnimation);
    chart->setMargins(QMargins(4, 4, 4, 4));
    chart->setBackgroundRoundness(0);
    // A dark desktop gets a dark chart, so that the window does not flash white.
    const bool dark = parent->palette().color(QPalette::Window).lightness() < 128;
    // Chosen once, when the view is made; Refresh does not look at the palette again.
    chart->setTheme(dark ? QChart::ChartThemeDark : QChart::ChartThemeLight);
    auto* view = new QChartView(chart, parent);
    view->setObjectName(QLatin1String(objectName));
    view->setRenderHint(QPainter::Antialiasing);
    view->setAccessibleName(accessibleName);
    view->setFocusPolicy(Qt::NoFocus);  // nothing to do there with the keyboard
    return view;
}

}  // namespace

FormHistory::FormHistory(observation_store::Store& store, wall_clock::Clock& clock, QWidget* parent)
    : QDialog(parent), store_(store), clock_(clock) {
    setObjectName(QStringLiteral("FormHistory"));
    setWindowTitle(QStringLiteral("History"));
    // Closing destroys the window, so it has to be created with new, and a plain pointer kept
    // elsewhere is invalid afterwards.
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto* layout = new QVBoxLayout(this);

    auto* uploadsCaption = new QLabel(QStringLiteral("<b>Uploads in the last 24 hours</b>"), this);
    layout->addWidget(uploadsCaption);
    attemptsView_ =
        NewView(this, "AttemptStrip", QStringLiteral("Uploads by service in the last 24 hours"));
    layout->addWidget(attemptsView_);
    // A layout of its own keeps the count lines, made anew by each ShowCounts, between the strip
    // and emptyLabel_.
    countsLayout_ = new QVBoxLayout;
    countsLayout_->setSpacing(2);
    layout->addLayout(countsLayout_);
    emptyLabel_ = new QLabel(QStringLiteral("No uploads in the last 24 hours"), this);
    emptyLabel_->setObjectName(QStringLiteral("NoUploads"));
    emptyLabel_->setWordWrap(true);
    layout->addWidget(emptyLabel_);

    layout->addSpacing(8);
    layout->addWidget(new QLabel(QStringLiteral("<b>Values read</b>"), this));
    for (std::size_t i = 0; i < valueViews_.size(); ++i) {
        const ValueChart& chart = kValueCharts[i];
        valueViews_[i] =
            NewView(this, chart.objectName,
                    QStringLiteral("%1 (%2) in the last 24 hours")
                        .arg(QLatin1String(chart.title), QString::fromUtf8(chart.unit)));
        valueViews_[i]->setMinimumHeight(kValueChartPixels);
        layout->addWidget(valueViews_[i], 1);
    }

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* refresh = new QPushButton(QStringLiteral("&Refresh"), this);
    refresh->setObjectName(QStringLiteral("RefreshButton"));
    refresh->setToolTip(QStringLiteral("Read the last 24 hours from the history again"));
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    close->setToolTip(QStringLiteral("Close the history window"));
    buttons->addWidget(refresh);
    buttons->addWidget(close);
    layout->addLayout(buttons);
    connect(refresh, &QPushButton::clicked, this, &FormHistory::Refresh);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    // Within the screen, so that the buttons stay in reach on a small one.
    const QRect room = screen() ? screen()->availableGeometry() : QRect(0, 0, 780, 820);
    // With 1366 by 728 pixels available the window becomes 780 by 668. The 60 pixels held back
    // leave room for the title bar, which resize does not count.
    resize(std::min(780, room.width()), std::min(820, room.height() - 60));
}

void FormHistory::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Refresh();
}

void FormHistory::Refresh() {
    // Taken once, so that the strip, the counts and the charts all end at the same second.
    const std::int64_t to = clock_.NowUtcSeconds();
    const std::int64_t from = to - history_view::kSpanSeconds;
    const auto rows = history_view::ServiceRows(store_.History(from, ""), from, to);
    ShowAttempts(rows, from, to);
    ShowCounts(rows);
    // Station times are UTC epoch seconds too, so the same span selects the observations.
    ShowValues(history_view::Values(store_.Chart(from), from, to), from, to);
}

void FormHistory::ShowAttempts(const std::vector<history_view::ServiceRow>& rows, std::int64_t from,
                               std::int64_t to) {
    QChart* chart = attemptsView_->chart();
    // Ahead of the early return, so that no old marks are left in the hidden chart.
    Clear(chart);
    attemptsView_->setVisible(!rows.empty());
    if (rows.empty()) return;

    // One row per service, the first at the top; the category lines part the rows.
    auto* serviceAxis = new QCategoryAxis;
    // Row n fills the band from n - 0.5 to n + 0.5, which puts its marks, drawn at y = n, in the
    // middle. Three services give an axis from -0.5 to 2.5.
    serviceAxis->setStartValue(-0.5);
    for (std::size_t row = 0; row < rows.size(); ++row)
        serviceAxis->append(Text(rows[row].service), static_cast<double>(row) + 0.5);
    serviceAxis->setRange(-0.5, static_cast<double>(rows.size()) - 0.5);
    serviceAxis->setReverse(true);
    QDateTimeAxis* timeAxis = TimeAxis(from, to);
    chart->addAxis(timeAxis, Qt::AlignBottom);
    chart->addAxis(serviceAxis, Qt::AlignLeft);

    for (const Mark mark : history_view::kAllMarks) {
        // The mark's number is its place in row.times, so times needs a slot for each mark in
        // kAllMarks.
        const auto index = static_cast<std::size_t>(mark);
        const bool any = std::any_of(rows.begin(), rows.end(),
                                     [&](const auto& row) { return !row.times[index].empty(); });
        // "not accepted" is rare: it takes room in the legend only when it happened.
        if (mark == Mark::Other && !any) continue;
        // One series per mark, not per service: marks of a kind share a look and one legend entry.
        // Apart from Other, a mark gets its entry even with no points, so the legend does not
        // change with the data.
        auto* series = new QScatterSeries;
        series->setObjectName(QLatin1String(history_view::MarkWords(mark)));
        series->setName(QLatin1String(history_view::MarkWords(mark)));
        const MarkLook look = LookOf(mark);
        series->setColor(look.colour);
        series->setBorderColor(look.colour.darker(130));
        series->setMarkerShape(look.shape);
        series->setMarkerSize(9);
        QList<QPointF> points;
        for (std::size_t row = 0; row < rows.size(); ++row)
            for (const std::int64_t at : rows[row].times[index])
                points.append(QPointF(Milliseconds(at), static_cast<double>(row)));
        // In one go: replace signals a single change, where adding to the series point by point
        // would signal each.
        series->replace(points);
        chart->addSeries(series);
        // A series can be attached only to an axis of the chart it is itself in, so addAxis and
        // addSeries both have to come first.
        series->attachAxis(timeAxis);
        series->attachAxis(serviceAxis);
    }
    chart->legend()->setAlignment(Qt::AlignBottom);
    // Room for the rows, the time labels and the legend.
    attemptsView_->setFixedHeight(kRowPixels * static_cast<int>(rows.size()) + 100);
}

void FormHistory::ShowCounts(const std::vector<history_view::ServiceRow>& rows) {
    // Deleting a label also takes it out of countsLayout_. The list has to be emptied straight
    // after, as its pointers are then invalid.
    for (QLabel* label : countLabels_) delete label;
    countLabels_.clear();
    QStringList lines;
    for (const history_view::ServiceRow& row : rows) {
        const QString line = Text(history_view::CountsLine(row));
        auto* label = new QLabel(line, this);
        label->setObjectName(QStringLiteral("ServiceCounts"));
        label->setProperty("service", Text(row.service));
        label->setTextInteractionFlags(Qt::TextSelectableByMouse);
        countsLayout_->addWidget(label);
        label->show();  // at once, not when the layout's queued show comes round
        countLabels_.push_back(label);
        lines << line;
    }
    QString empty = QStringLiteral("No uploads in the last 24 hours");
    // An unreadable store is said, not shown as a quiet day.
    if (rows.empty() && !store_.problem().empty())
        empty += QStringLiteral(" (%1)").arg(Text(store_.problem()));
    emptyLabel_->setText(empty);
    emptyLabel_->setVisible(rows.empty());
    // The marks of a chart cannot be read aloud, so the strip carries the count lines as text, or
    // the message for an empty day.
    attemptsView_->setAccessibleDescription(rows.empty() ? empty
                                                         : lines.join(QStringLiteral("; ")));
}

void FormHistory::ShowValues(const history_view::ValueSeries& values, std::int64_t from,
                             std::int64_t to) {
    for (std::size_t i = 0; i < valueViews_.size(); ++i) {
        const ValueChart& look = kValueCharts[i];
        const std::vector<ValuePoint>& points = values.*look.series;
        const QString unit = QString::fromUtf8(look.unit);
        QChart* chart = valueViews_[i]->chart();
        Clear(chart);
        chart->legend()->hide();
        chart->setTitle(QStringLiteral("%1 (%2)%3")
                            .arg(QLatin1String(look.title), unit,
                                 points.empty() ? QStringLiteral(": no readings") : QString()));

        auto* series = new QLineSeries;
        series->setObjectName(QLatin1String(look.objectName) + QStringLiteral("Series"));
        series->setName(QLatin1String(look.title));
        series->setPen(QPen(look.colour, 2));
        QList<QPointF> line;
        line.reserve(static_cast<qsizetype>(points.size()));
        for (const ValuePoint& point : points)
            line.append(QPointF(Milliseconds(point.stationSeconds), point.value));
        series->replace(line);
        // Added even without points, so the named series is there on an empty day too.
        chart->addSeries(series);

        QDateTimeAxis* timeAxis = TimeAxis(from, to);
        auto* valueAxis = new QValueAxis;
        if (points.empty()) {
            valueAxis->setLabelsVisible(false);  // no scale for nothing
        } else {
            valueAxis->setTitleText(unit);
            const auto [low, high] = std::minmax_element(
                points.begin(), points.end(),
                [](const ValuePoint& a, const ValuePoint& b) { return a.value < b.value; });
            // A flat line is drawn inside the chart, not on its edge.
            const double pad = std::max((high->value - low->value) * 0.1, 1.0);
            // Readings from 10 to 30 get a pad of 2; an unchanging 12 gets the minimum of 1, so an
            // axis from 11 to 13 before rounding.
            double bottom = low->value - pad;
            // A lowest wind of 0.4 with a pad of 1 would start the axis at -0.6; it starts at 0
            // instead. A reading below zero still gets its room.
            if (look.neverBelowZero && low->value >= 0) bottom = std::max(bottom, 0.0);
            valueAxis->setRange(bottom, high->value + pad);
            // Can widen the range and change the number of ticks, so the step has to be worked out
            // after it.
            valueAxis->applyNiceNumbers();
            // Whole numbers unless the ticks are closer than one apart.
            const double step =
                (valueAxis->max() - valueAxis->min()) / std::max(valueAxis->tickCount() - 1, 1);
            // From 11 to 13 with five ticks the step is 2 / 4 = 0.5, so the labels get one
            // decimal; whole numbers would repeat.
            valueAxis->setLabelFormat(step < 1 ? QStringLiteral("%.1f") : QStringLiteral("%.0f"));
        }
        chart->addAxis(timeAxis, Qt::AlignBottom);
        chart->addAxis(valueAxis, Qt::AlignLeft);
        series->attachAxis(timeAxis);
        series->attachAxis(valueAxis);
        valueViews_[i]->setAccessibleDescription(
            Text(history_view::SeriesSummary(points, look.unit)));
    }
}
