/*
 * Hands a signal from its handler to the event loop: OnStopSignal writes the number as one byte
 * into a pipe, the notifier sees the read end, and onReadable emits it as stopRequested.
 */
#include "stop_signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace {

// The handler may only touch this one value.
volatile sig_atomic_t gWriteFd = -1;

void OnStopSignal(int signalNumber) {
    const int savedErrno = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    const ssize_t written = ::write(gWriteFd, &byte, 1);
    static_cast<void>(written);  // a full pipe already holds a stop request
    errno = savedErrno;
}

}  // namespace

StopSignals::StopSignals(QObject* parent) : StopSignals({SIGTERM, SIGINT}, parent) {}

StopSignals::StopSignals(std::initializer_list<int> signalNumbers, QObject* parent)
    : QObject(parent) {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    readFd_ = fds[0];
    writeFd_ = fds[1];
    // Set before the handlers are installed, so the first signal already finds the pipe.
    gWriteFd = writeFd_;
    notifier_ = new QSocketNotifier(readFd_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &StopSignals::onReadable);

    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signalNumber : signalNumbers) {
        struct sigaction before {};
        sigaction(signalNumber, &action, &before);
        previous_.emplace_back(signalNumber, before);
    }
}

StopSignals::~StopSignals() {
    if (!ok()) return;
    // The old handlers return before the pipe closes, so no later signal writes to a closed
    // descriptor.
    for (const auto& [signalNumber, before] : previous_) sigaction(signalNumber, &before, nullptr);
    gWriteFd = -1;
    notifier_->setEnabled(false);
    ::close(readFd_);
    ::close(writeFd_);
}

void StopSignals::onReadable() {
    // SIGTERM arrives as byte 15. The loop ends when the non-blocking read finds the pipe empty; a
    // blocking one would stall the event loop.
    unsigned char byte = 0;
    while (::read(readFd_, &byte, 1) == 1) emit stopRequested(byte);
}
