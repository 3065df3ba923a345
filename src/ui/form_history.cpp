#include "form_history.h"

#include <QCategoryAxis>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeAxis>
#include <QHBoxLayout>
#include <QLabel>
#include <QLegendMarker>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QScreen>
#include <QScrollArea>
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
constexpr int kValueChartPixels = 170;
// A value axis has at most this many steps: each label then has room for its line of text.
constexpr int kValueSteps = 4;
// Points drawn per series at most: a month of readings each minute would be 43,200.
constexpr std::size_t kDrawnPoints = 1600;
constexpr std::size_t kMarkSlots = 1200;  // places per strip row where a mark is drawn

struct MarkLook {
    QColor colour;
    QScatterSeries::MarkerShape shape;
};

// Shapes as well as colours, so that refused and failing differ without colour vision;
// each colour stands out from a light chart, or from a dark one in its lighter tone.
MarkLook LookOf(Mark mark, bool dark) {
    switch (mark) {
        case Mark::Accepted:
            return {dark ? QColor(0x3f, 0xb9, 0x50) : QColor(0x2e, 0xa0, 0x43),
                    QScatterSeries::MarkerShapeCircle};
        case Mark::Refused:
            return {dark ? QColor(0xff, 0x6b, 0x6b) : QColor(0xd7, 0x26, 0x1e),
                    QScatterSeries::MarkerShapeRectangle};
        case Mark::Failing:
            return {dark ? QColor(0xf0, 0xa0, 0x30) : QColor(0xc2, 0x5e, 0x00),
                    QScatterSeries::MarkerShapeTriangle};
        case Mark::CaughtUp:
            return {dark ? QColor(0x58, 0xa6, 0xff) : QColor(0x1f, 0x6f, 0xd1),
                    QScatterSeries::MarkerShapeCircle};
        case Mark::Other:
            break;
    }
    return {dark ? QColor(0xa0, 0xa0, 0xa0) : QColor(0x76, 0x76, 0x76),
            QScatterSeries::MarkerShapeRectangle};
}

struct ValueChart {
    const char* objectName;
    const char* title;  // what the line is, in its legend
    const char* unit;
    std::vector<ValuePoint> ValueSeries::*series;
    QColor colour;        // on a light chart
    QColor darkColour;    // on a dark one: as readable there
    bool neverBelowZero;  // the axis does not go below zero for it
};

const ValueChart kValueCharts[] = {
    {"TemperatureChart", "Outdoor temperature", "\u00b0C", &ValueSeries::temperatureC,
     QColor(0xc0, 0x39, 0x2b), QColor(0xff, 0x8a, 0x7a), false},
    {"PressureChart", "Sea-level pressure", "hPa", &ValueSeries::pressureHpa,
     QColor(0x6c, 0x3f, 0xb0), QColor(0xc3, 0xa6, 0xff), false},
    {"WindChart", "Wind speed", "km/h", &ValueSeries::windKmh, QColor(0x0e, 0x7c, 0x7c),
     QColor(0x5f, 0xd8, 0xd8), true},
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

// Local time on the axis; the store keeps UTC seconds. The labels as the span needs them,
// few enough to have room.
QDateTimeAxis* TimeAxis(std::int64_t from, std::int64_t to) {
    auto* axis = new QDateTimeAxis;
    axis->setFormat(QLatin1String(history_view::TimeFormat(to - from)));
    axis->setTickCount(to - from <= 24 * 3600 + 60 ? 7 : 5);
    axis->setRange(QDateTime::fromSecsSinceEpoch(from), QDateTime::fromSecsSinceEpoch(to));
    return axis;
}

bool IsDark(const QWidget* widget) {
    return widget->palette().color(QPalette::Window).lightness() < 128;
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
    chart->setTheme(IsDark(parent) ? QChart::ChartThemeDark : QChart::ChartThemeLight);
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
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowFlag(Qt::WindowMaximizeButtonHint);
    auto* outer = new QVBoxLayout(this);

    auto* periodRow = new QHBoxLayout;
    auto* periodCaption = new QLabel(QStringLiteral("&Period:"), this);
    periodChoice_ = new QComboBox(this);
    periodChoice_->setObjectName(QStringLiteral("PeriodChoice"));
    periodChoice_->setAccessibleName(QStringLiteral("Period shown"));
    periodChoice_->setToolTip(QStringLiteral("How far back the uploads and values go"));
    for (const history_view::Period period : history_view::kAllPeriods) {
        QString words = QLatin1String(history_view::PeriodWords(period));
        words[0] = words[0].toUpper();
        periodChoice_->addItem(words, static_cast<int>(period));
    }
    periodCaption->setBuddy(periodChoice_);
    periodRow->addWidget(periodCaption);
    periodRow->addWidget(periodChoice_);
    periodRow->addStretch();
    outer->addLayout(periodRow);

    // The charts scroll, the period and the buttons stay: the window fits a small screen.
    auto* scroll = new QScrollArea(this);
    scroll->setObjectName(QStringLiteral("HistoryScroll"));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget(scroll);
    auto* layout = new QVBoxLayout(content);
    layout->setContentsMargins(0, 0, 0, 0);

    uploadsCaption_ = new QLabel(content);
    uploadsCaption_->setObjectName(QStringLiteral("UploadsCaption"));
    layout->addWidget(uploadsCaption_);
    attemptsView_ = NewView(content, "AttemptStrip", QStringLiteral("Uploads by service"));
    layout->addWidget(attemptsView_);
    countsLayout_ = new QVBoxLayout;
    countsLayout_->setSpacing(2);
    layout->addLayout(countsLayout_);
    emptyLabel_ = new QLabel(content);
    emptyLabel_->setObjectName(QStringLiteral("NoUploads"));
    emptyLabel_->setWordWrap(true);
    layout->addWidget(emptyLabel_);

    layout->addSpacing(8);
    layout->addWidget(new QLabel(QStringLiteral("<b>Values read</b>"), content));
    for (std::size_t i = 0; i < valueViews_.size(); ++i) {
        const ValueChart& chart = kValueCharts[i];
        valueViews_[i] = NewView(content, chart.objectName,
                                 QStringLiteral("%1 (%2)").arg(QLatin1String(chart.title),
                                                               QString::fromUtf8(chart.unit)));
        valueViews_[i]->setMinimumHeight(kValueChartPixels);
        layout->addWidget(valueViews_[i], 1);
    }
    scroll->setWidget(content);
    outer->addWidget(scroll, 1);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    auto* refresh = new QPushButton(QStringLiteral("&Refresh"), this);
    refresh->setObjectName(QStringLiteral("RefreshButton"));
    refresh->setToolTip(QStringLiteral("Read the period shown from the history again"));
    auto* close = new QPushButton(QStringLiteral("&Close"), this);
    close->setObjectName(QStringLiteral("CloseButton"));
    close->setToolTip(QStringLiteral("Close the history window"));
    buttons->addWidget(refresh);
    buttons->addWidget(close);
    outer->addLayout(buttons);
    connect(refresh, &QPushButton::clicked, this, &FormHistory::Refresh);
    connect(close, &QPushButton::clicked, this, &QDialog::close);
    connect(periodChoice_, &QComboBox::currentIndexChanged, this, &FormHistory::Refresh);
    // Within the screen, room left for the window's frame, so that it opens whole there.
    const QScreen* where = parent && parent->screen() ? parent->screen() : screen();
    const QRect room = where ? where->availableGeometry() : QRect(0, 0, 780, 820);
    resize(std::min(780, room.width() - 16), std::min(820, room.height() - 48));
}

history_view::Period FormHistory::period() const {
    return static_cast<history_view::Period>(periodChoice_->currentData().toInt());
}

void FormHistory::setPeriod(history_view::Period period) {
    periodChoice_->setCurrentIndex(periodChoice_->findData(static_cast<int>(period)));
}

void FormHistory::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    Refresh();
}

void FormHistory::Refresh() {
    const std::int64_t to = clock_.NowUtcSeconds();
    const history_view::Period shown = period();
    // All that is kept: read from the start, then shown from the oldest there is.
    const std::int64_t readFrom =
        shown == history_view::Period::All ? 0 : to - history_view::PeriodSeconds(shown);
    const std::vector<observation_store::Attempt> attempts = store_.History(readFrom, "");
    const std::vector<observation_store::ChartPoint> readings = store_.Chart(readFrom);
    std::int64_t oldestAttempt = 0;
    for (const observation_store::Attempt& attempt : attempts)
        if (oldestAttempt == 0 || attempt.atUtcSeconds < oldestAttempt)
            oldestAttempt = attempt.atUtcSeconds;
    const std::int64_t from = history_view::PeriodStart(
        shown, to, oldestAttempt, readings.empty() ? 0 : readings.front().stationSeconds);
    const QString words = QLatin1String(history_view::PeriodWords(shown));
    uploadsCaption_->setText(QStringLiteral("<b>Uploads in %1</b>").arg(words));
    const auto rows = history_view::ServiceRows(attempts, from, to);
    ShowAttempts(rows, from, to);
    ShowCounts(rows, words);
    // Station times are UTC epoch seconds too, so the same span selects the observations.
    ShowValues(history_view::Values(readings, from, to), from, to);
}

void FormHistory::ShowAttempts(const std::vector<history_view::ServiceRow>& rows, std::int64_t from,
                               std::int64_t to) {
    QChart* chart = attemptsView_->chart();
    Clear(chart);
    attemptsView_->setVisible(!rows.empty());
    if (rows.empty()) return;

    // One row per service, the first at the top; the category lines part the rows.
    auto* serviceAxis = new QCategoryAxis;
    serviceAxis->setStartValue(-0.5);
    for (std::size_t row = 0; row < rows.size(); ++row)
        serviceAxis->append(Text(rows[row].service), static_cast<double>(row) + 0.5);
    serviceAxis->setRange(-0.5, static_cast<double>(rows.size()) - 0.5);
    serviceAxis->setReverse(true);
    QDateTimeAxis* timeAxis = TimeAxis(from, to);
    chart->addAxis(timeAxis, Qt::AlignBottom);
    chart->addAxis(serviceAxis, Qt::AlignLeft);

    for (const Mark mark : history_view::kAllMarks) {
        const auto index = static_cast<std::size_t>(mark);
        const bool any = std::any_of(rows.begin(), rows.end(),
                                     [&](const auto& row) { return !row.times[index].empty(); });
        // "not accepted" is rare: it takes room in the legend only when it happened.
        if (mark == Mark::Other && !any) continue;
        auto* series = new QScatterSeries;
        series->setObjectName(QLatin1String(history_view::MarkWords(mark)));
        series->setName(QLatin1String(history_view::MarkWords(mark)));
        const MarkLook look = LookOf(mark, IsDark(this));
        series->setColor(look.colour);
        series->setBorderColor(look.colour.darker(130));
        series->setMarkerShape(look.shape);
        series->setMarkerSize(9);
        QList<QPointF> points;
        for (std::size_t row = 0; row < rows.size(); ++row)
            for (const std::int64_t at :
                 history_view::DrawnTimes(rows[row].times[index], from, to, kMarkSlots))
                points.append(QPointF(Milliseconds(at), static_cast<double>(row)));
        series->replace(points);
        chart->addSeries(series);
        series->attachAxis(timeAxis);
        series->attachAxis(serviceAxis);
    }
    chart->legend()->setAlignment(Qt::AlignBottom);
    // Room for the rows, the time labels and the legend.
    attemptsView_->setFixedHeight(kRowPixels * static_cast<int>(rows.size()) + 100);
}

void FormHistory::ShowCounts(const std::vector<history_view::ServiceRow>& rows,
                             const QString& period) {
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
    QString empty = QStringLiteral("No uploads in %1").arg(period);
    // An unreadable store is said, not shown as a quiet day.
    if (rows.empty() && !store_.problem().empty())
        empty += QStringLiteral(" (%1)").arg(Text(store_.problem()));
    emptyLabel_->setText(empty);
    emptyLabel_->setVisible(rows.empty());
    attemptsView_->setAccessibleDescription(rows.empty() ? empty
                                                         : lines.join(QStringLiteral("; ")));
}

void FormHistory::ShowValues(const history_view::ValueSeries& values, std::int64_t from,
                             std::int64_t to) {
    const bool dark = IsDark(this);
    for (std::size_t i = 0; i < valueViews_.size(); ++i) {
        const ValueChart& look = kValueCharts[i];
        const std::vector<ValuePoint>& points = values.*look.series;
        const QString unit = QString::fromUtf8(look.unit);
        QChart* chart = valueViews_[i]->chart();
        Clear(chart);
        chart->setTitle(QString());

        auto* series = new QLineSeries;
        series->setObjectName(QLatin1String(look.objectName) + QStringLiteral("Series"));
        // The legend says what the line is, in its unit.
        series->setName(QStringLiteral("%1 (%2)%3")
                            .arg(QLatin1String(look.title), unit,
                                 points.empty() ? QStringLiteral(": no readings") : QString()));
        series->setPen(QPen(dark ? look.darkColour : look.colour, 2));
        QList<QPointF> line;
        const std::vector<ValuePoint> drawn = history_view::Thinned(points, kDrawnPoints);
        line.reserve(static_cast<qsizetype>(drawn.size()));
        for (const ValuePoint& point : drawn)
            line.append(QPointF(Milliseconds(point.stationSeconds), point.value));
        series->replace(line);
        chart->addSeries(series);
        chart->legend()->setVisible(true);
        chart->legend()->setAlignment(Qt::AlignTop);

        QDateTimeAxis* timeAxis = TimeAxis(from, to);
        auto* valueAxis = new QValueAxis;
        if (points.empty()) {
            valueAxis->setRange(0, 1);
            valueAxis->setLabelsVisible(false);  // no scale for nothing
        } else {
            valueAxis->setTitleText(unit);
            const auto [low, high] = std::minmax_element(
                points.begin(), points.end(),
                [](const ValuePoint& a, const ValuePoint& b) { return a.value < b.value; });
            double bottom = low->value;
            if (look.neverBelowZero && bottom >= 0) bottom = std::max(bottom - 1, 0.0);
            const history_view::Scale scale =
                history_view::NiceScale(bottom, high->value, kValueSteps);
            valueAxis->setRange(scale.min, scale.max);
            valueAxis->setTickCount(
                static_cast<int>(std::lround((scale.max - scale.min) / scale.step)) + 1);
            valueAxis->setLabelFormat(QStringLiteral("%.%1f").arg(scale.decimals));
        }
        chart->addAxis(timeAxis, Qt::AlignBottom);
        chart->addAxis(valueAxis, Qt::AlignLeft);
        series->attachAxis(timeAxis);
        series->attachAxis(valueAxis);
        valueViews_[i]->setAccessibleDescription(
            Text(history_view::SeriesSummary(points, look.unit)));
    }
}
