// The history window that "History..." opens from the menu bar and the tray: over the last
// 24 hours, a strip per service with each attempt placed by time and coloured by result,
// one line of counts per service that a screen reader can read, and the temperature,
// pressure and wind sent. It reads the history store when shown and on "Refresh"; what it
// shows is worked out in history_view.
#pragma once

#include <QDialog>
#include <array>
#include <cstdint>
#include <vector>

#include "clock.h"
#include "history_view.h"
#include "observation_store.h"

class QChart;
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
    // Reads the last 24 hours from the store again and shows them.
    void Refresh();

  protected:
    void showEvent(QShowEvent* event) override;

  private:
    void ShowAttempts(const std::vector<history_view::ServiceRow>& rows, std::int64_t from,
                      std::int64_t to);
    void ShowCounts(const std::vector<history_view::ServiceRow>& rows);
    void ShowValues(const history_view::ValueSeries& values, std::int64_t from, std::int64_t to);

    observation_store::Store& store_;
    wall_clock::Clock& clock_;
    QChartView* attemptsView_ = nullptr;
    QVBoxLayout* countsLayout_ = nullptr;
    std::vector<QLabel*> countLabels_;
    QLabel* emptyLabel_ = nullptr;
    // Temperature, pressure, wind.
    std::array<QChartView*, 3> valueViews_{};
};
