#include "bench/end_to_end.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_root.h"
#include "bench/glog_peer.h"
#include "bench/logged_module.h"
#include "bench/peak_memory.h"
#include "bench/sample_entry.h"
#include "bench/spdlog_peer.h"

namespace zelto::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Lines in the files of directory; with only, those lines alone that are only (glog starts its
// file with lines of its own).
std::uint64_t CountLines(const std::filesystem::path& directory, const std::string* only) {
  std::uint64_t lines = 0;
  for (const auto& file : std::filesystem::directory_iterator(directory)) {
    std::ifstream in(file.path(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (only == nullptr || line == *only) ++lines;
    }
  }
  return lines;
}

// Starts the producers, lets them go at once, runs report share times on each, then finish();
// gives the time from the start until finish returned.
Clock::duration TimeProducers(int producers, std::uint32_t share,
                              const std::function<void()>& report,
                              const std::function<void()>& finish) {
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([&] {
      while (!go.load(std::memory_order_acquire)) std::this_thread::yield();
      for (std::uint32_t i = 0; i < share; ++i) report();
    });
  }
  const auto begin = Clock::now();
  go.store(true, std::memory_order_release);
  for (auto& thread : threads) thread.join();
  finish();
  return Clock::now() - begin;
}

Throughput Finished(std::uint32_t total, Clock::duration elapsed,
                    const std::filesystem::path& directory, const std::string* only = nullptr) {
  const std::uint64_t lines = CountLines(directory, only);
  if (lines != total) {
    Fail(std::to_string(lines) + " lines in the file, " + std::to_string(total) + " reported");
  }
  return {static_cast<double>(total) / std::chrono::duration<double>(elapsed).count(),
          OwnPeakKilobytes()};
}

std::uint32_t Share(int producers, std::uint32_t entries) {
  return entries / static_cast<std::uint32_t>(producers);
}

}  // namespace

Throughput MeasureModule(int producers, std::uint32_t entries) {
  const LoggedModule& module = StartLoggedModule();
  const SampleEntry& entry = Sample();
  const std::uint32_t share = Share(producers, entries);
  const auto elapsed = TimeProducers(
      producers, share,
      [&] {
        module.Sink->Vtbl->WriteEntry(module.Sink, 1, &entry.Source, &entry.Status,
                                      &entry.Information);
      },
      [&] { WaitUntilWritten(module); });
  return Finished(share * static_cast<std::uint32_t>(producers), elapsed, BenchLogDirectory());
}

Throughput MeasureSpdlog(int producers, std::uint32_t entries) {
  const auto directory = BenchRoot() / "spdlog";
  std::filesystem::create_directories(directory);
  SpdlogPeer peer(directory / "peer.log");
  const std::string& line = Sample().Line;
  const std::uint32_t share = Share(producers, entries);
  const auto elapsed = TimeProducers(
      producers, share, [&] { peer.Log(line); }, [&] { peer.Finish(); });
  return Finished(share * static_cast<std::uint32_t>(producers), elapsed, directory);
}

Throughput MeasureGlog(int producers, std::uint32_t entries) {
  const auto directory = BenchRoot() / "glog";
  std::filesystem::create_directories(directory);
  StartGlog(directory);
  const std::string& line = Sample().Line;
  const std::uint32_t share = Share(producers, entries);
  const auto elapsed = TimeProducers(
      producers, share, [&] { GlogLine(line); }, [] { FinishGlog(); });
  return Finished(share * static_cast<std::uint32_t>(producers), elapsed, directory, &line);
}

Throughput MeasureWriteLoop(int producers, std::uint32_t entries) {
  const auto directory = BenchRoot() / "write";
  std::filesystem::create_directories(directory);
  const std::string line = Sample().Line + "\r\n";
  const int fd = ::open((directory / "reference.log").c_str(),
                        O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) Fail("cannot open the reference file");
  const std::uint32_t share = Share(producers, entries);
  const auto elapsed = TimeProducers(
      producers, share,
      [&] {
        if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
          Fail("a reference write failed");
        }
      },
      [] {});
  ::close(fd);
  return Finished(share * static_cast<std::uint32_t>(producers), elapsed, directory);
}

}  // namespace zelto::bench
