/*
 * Catches the stop signals with a handler that only stores into two file-wide atomics, read
 * through cancel() and ResendIfSignalled. They outlive each StopSignals object and are never set
 * back to their initial values.
 */
#include "stop_signals.h"

#include <csignal>
#include <cstdio>

namespace tessel {
namespace {

// A signal handler may only touch lock-free atomics.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<int>::is_always_lock_free);

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

std::atomic<bool> stop_requested{false};
std::atomic<int> signal_received{0};
struct sigaction previous[sizeof kSignals / sizeof kSignals[0]];

void RequestStop(int signal_number) {
  // The number is stored before the flag, so whoever sees the flag set also finds the signal.
  signal_received.store(signal_number);
  stop_requested.store(true);
}

}  // namespace

StopSignals::StopSignals() {
  struct sigaction action = {};
  action.sa_handler = RequestStop;
  action.sa_flags = SA_RESETHAND | SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    sigaction(kSignals[i], &action, &previous[i]);
  }
}

StopSignals::~StopSignals() {
  for (size_t i = 0; i < sizeof kSignals / sizeof kSignals[0]; ++i) {
    sigaction(kSignals[i], &previous[i], nullptr);
  }
}

const std::atomic<bool>* StopSignals::cancel() const { return &stop_requested; }

void StopSignals::ResendIfSignalled() {
  const int signal_number = signal_received.load();
  if (signal_number == 0) return;
  // Death by a signal does not flush stdio buffers, so pending output is written first.
  std::fflush(nullptr);
  std::signal(signal_number, SIG_DFL);
  std::raise(signal_number);
}

}  // namespace tessel
