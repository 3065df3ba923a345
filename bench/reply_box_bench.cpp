// The window thread's time to show an answer in the reply boxes (Text21, Text22): the
// answer handed to the window as the relay hands it, the window painted at once after
// each turn of the event loop until the whole answer is in. Worst cases of a 64 KiB
// answer: one line without breaks, and 1-character lines. Goal: no turn over 100 ms.
// BM_WholeTextAtOnce, run first, is the reference: the whole answer set at once.
//   QT_QPA_PLATFORM=offscreen reply_box_bench [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QPlainTextEdit>
#include <QTemporaryDir>

#include "clock.h"
#include "form1.h"
#include "transport/http_request.h"
#include "relay.h"
#include "reply_text.h"

namespace {

class FixedClock : public wall_clock::Clock {
  public:
    wall_clock::TimeOfDay UtcTimeOfDay() override { return {12, 0, 0}; }
    wall_clock::TimeOfDay LocalTimeOfDay() override { return {12, 0, 0}; }
    std::int64_t NowUtcSeconds() override { return 1273488000; }
};

QString Answer(int kind) {
    const int size = static_cast<int>(http_request::kMaxBodyBytes);
    switch (kind) {
        case 0:  // one line, no blank to break at
            return QString(size, u'x');
        case 1:  // 1-character lines
            return QStringLiteral("x\n").repeated(size / 2);
        case 2:  // words on one line
            return QStringLiteral("word ").repeated(size / 5);
        default:  // what the service really says
            return QStringLiteral("success\n");
    }
}

// The main window in its wide layout, shown, with its own settings folder.
struct ShownWindow {
    ShownWindow() {
        window.ShowWide();
        window.show();
        QApplication::processEvents();
    }
    static profile_files::Places PlacesIn(const QTemporaryDir& folder) {
        profile_files::Places places;
        places.programFolder = folder.path().toStdString();
        places.baseName = "bench";
        places.keyFolder = folder.path().toStdString();
        return places;
    }
    QTemporaryDir folder;
    FixedClock clock;
    relay::Relay relay{PlacesIn(folder), clock};
    Form1 window{relay};
    QPlainTextEdit* box = window.findChild<QPlainTextEdit*>(QStringLiteral("Text21"));
};

// The figure is the longest single turn of the window thread (the answer's arrival, then
// each slice the box takes later); "turns" and "total_ms" say how it was spread.
void BM_ShowAnswer(benchmark::State& state) {
    ShownWindow shown;
    relay::Relay& relay = shown.relay;
    Form1& window = shown.window;
    QPlainTextEdit* box = shown.box;
    const QString answer = Answer(static_cast<int>(state.range(0)));
    const QString first = answer.left(7);
    const int whole = static_cast<int>(reply_text::WithLongLinesBroken(answer).size()) + 1;
    double turns = 0;
    double total = 0;
    for (auto _ : state) {
        emit relay.replyShown(QStringLiteral("-------"), QStringLiteral("-------"));
        window.repaint();
        QApplication::processEvents();
        double worst = 0;
        QElapsedTimer turn;
        turn.start();
        emit relay.replyShown(answer, first);
        window.repaint();
        for (int n = 0;; ++n) {
            const double ms = turn.nsecsElapsed() / 1e6;
            worst = std::max(worst, ms);
            total += ms;
            ++turns;
            if (box->document()->characterCount() == whole || n > 1000) break;
            turn.restart();
            QApplication::processEvents();
            window.repaint();
        }
        state.SetIterationTime(worst / 1000);
    }
    state.counters["turns"] = turns / static_cast<double>(state.iterations());
    state.counters["total_ms"] = total / static_cast<double>(state.iterations());
}

// The reference: the same box given the whole answer at once, as a plain setPlainText.
void BM_WholeTextAtOnce(benchmark::State& state) {
    ShownWindow shown;
    Form1& window = shown.window;
    QPlainTextEdit* box = shown.box;
    const QString answer = Answer(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        box->setPlainText(QStringLiteral("-------"));
        window.repaint();
        QApplication::processEvents();
        QElapsedTimer turn;
        turn.start();
        box->setPlainText(answer);
        window.repaint();
        QApplication::processEvents();
        state.SetIterationTime(turn.nsecsElapsed() / 1e9);
    }
}

BENCHMARK(BM_WholeTextAtOnce)
    ->ArgName("answer")
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3)
    ->Repetitions(1);

BENCHMARK(BM_ShowAnswer)
    ->ArgName("answer")  // 0: 64 KiB one line, 1: 64 KiB of 1-character lines, 2: words, 3: success
    ->DenseRange(0, 3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10)
    ->Repetitions(3)
    ->ComputeStatistics("max", [](const std::vector<double>& v) {
        return *std::max_element(v.begin(), v.end());
    });

}  // namespace

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM",
            qgetenv("QT_QPA_PLATFORM").isEmpty() ? "offscreen" : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
