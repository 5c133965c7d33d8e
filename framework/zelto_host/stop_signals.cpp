/*
 * Builds both the set of signals to wait for and their names in messages from one table, so a
 * signal added there reaches both. Separately, it has the signals that a failing write can raise
 * ignored.
 */
#include "framework/zelto_host/stop_signals.h"

namespace zelto {

namespace {

struct NamedSignal {
  int number;
  const char* name;
};
constexpr NamedSignal kStopSignals[] = {
    {SIGINT, "SIGINT"}, {SIGTERM, "SIGTERM"}, {SIGHUP, "SIGHUP"}, {SIGQUIT, "SIGQUIT"}};

}  // namespace

sigset_t StopSignalSet() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const NamedSignal& stop : kStopSignals) sigaddset(&signals, stop.number);
  return signals;
}

std::string StopSignalName(int signal) {
  for (const NamedSignal& stop : kStopSignals) {
    if (stop.number == signal) return stop.name;
  }
  return "signal " + std::to_string(signal);
}

void IgnoreWriteSignals() {
  struct sigaction ignore = {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  // With these ignored, the write itself returns an error: EPIPE for SIGPIPE, EFBIG for SIGXFSZ.
  sigaction(SIGPIPE, &ignore, nullptr);
  sigaction(SIGXFSZ, &ignore, nullptr);
}

}  // namespace zelto
