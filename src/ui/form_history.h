// The history window that "History..." opens from the menu bar and the tray: over the
// period chosen (a day, a week, 30 days or all that is kept), a strip per service with each
// attempt placed by time and coloured and shaped by result, one line of counts per service
// that a screen reader can read, and the temperature, pressure and wind read, each with its
// legend and a scale in its unit. It reads the history store when shown, when the period
// changes and on "Refresh"; what it shows is worked out in history_view. It scrolls inside
// a window that fits the screen.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <vector>

#include "clock.h"
#include "history_view.h"
#include "observation_store.h"

class QChart;
class QComboBox;
class QChartView;
class QLabel;
class QVBoxLayout;

class FormHistory : public QDialog {
    Q_OBJECT
  public:
    // Reads store with "now" from clock; both outlive the window.
    FormHistory(observation_store::Store& store, wall_clock::Clock& clock,
                QWidget* parent = nullptr);

  public slots:
    // Reads the chosen period from the store again and shows it.
    void Refresh();

  public:
    // The period shown; setting it reads the store again.
    history_view::Period period() const;
    void setPeriod(history_view::Period period);

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void ShowAttempts(const std::vector<history_view::ServiceRow>& rows, std::int64_t from,
                      std::int64_t to);
    void ShowCounts(const std::vector<history_view::ServiceRow>& rows, const QString& period);
    void ShowValues(const history_view::ValueSeries& values, std::int64_t from, std::int64_t to);

    observation_store::Store& store_;
    wall_clock::Clock& clock_;
    QComboBox* periodChoice_ = nullptr;
    QLabel* uploadsCaption_ = nullptr;
    QChartView* attemptsView_ = nullptr;
    QVBoxLayout* countsLayout_ = nullptr;
    std::vector<QLabel*> countLabels_;
    QLabel* emptyLabel_ = nullptr;
    // Temperature, pressure, wind.
    std::array<QChartView*, 3> valueViews_{};
};
