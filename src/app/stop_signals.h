// Stop signals (SIGTERM and SIGINT, and SIGHUP where asked) turned into a Qt signal through
// a self-pipe, so the stop is handled on the event loop between two events, never in the
// middle of one.
#pragma once

#include <QObject>
#include <QSocketNotifier>
#include <csignal>
#include <initializer_list>
#include <vector>

class StopSignals : public QObject {
    Q_OBJECT
  public:
    // Installs the handlers; only one StopSignals may exist at a time.
    explicit StopSignals(QObject* parent = nullptr);
    StopSignals(std::initializer_list<int> signalNumbers, QObject* parent = nullptr);
    // Puts the previous handlers back.
    ~StopSignals() override;

    // False when the pipe could not be made (the signals then keep their default action).
    bool ok() const { return notifier_ != nullptr; }

  signals:
    // Once per signal received.
    void stopRequested(int signalNumber);

  private:
    void onReadable();

    int readFd_ = -1;
    int writeFd_ = -1;
    QSocketNotifier* notifier_ = nullptr;  // a child of this object
    std::vector<std::pair<int, struct sigaction>> previous_;
};
