// End-to-end writing: entries per second from the first call until the last line is in the
// file, with every line flushed on its own, for the module and its two references. Each
// measurement belongs in a process of its own: the module's logging never stops within one,
// and the peak resident size is the process's.
#pragma once

#include <cstdint>

namespace zelto::bench {

struct Throughput {
  double PerSecond = 0;
  std::uint64_t PeakKilobytes = 0;  // the whole process's, set-up included
};

// producers threads share entries between them; every function exits with a message when the
// file does not hold exactly the lines reported.
Throughput MeasureModule(int producers, std::uint32_t entries);
// spdlog's asynchronous logger (see spdlog_peer.h).
Throughput MeasureSpdlog(int producers, std::uint32_t entries);
// glog, synchronous, every message flushed (see glog_peer.h).
Throughput MeasureGlog(int producers, std::uint32_t entries);
// rsyslogd over TCP, one line per send, each line flushed (see rsyslog_peer.h).
Throughput MeasureRsyslog(int producers, std::uint32_t entries);
// One write(2) per line to one file opened for appending: the limit for a per-line flush.
Throughput MeasureWriteLoop(int producers, std::uint32_t entries);

}  // namespace zelto::bench
