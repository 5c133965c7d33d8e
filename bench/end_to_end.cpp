/*
 * Times how long it takes until log entries, reported from a given number of threads at once, can
 * be read back from disk. Each measurement sets up its destination first, then hands TimeProducers
 * one callback that reports a single entry and one that returns when the output is complete.
 * Finished then counts the lines, outside the measured time, and turns the total into a rate only
 * if the count is exact. The report callbacks run on all producers at once, so whatever they share
 * must bear concurrent calls.
 */
#include "bench/end_to_end.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_root.h"
#include "bench/glog_peer.h"
#include "bench/logged_module.h"
#include "bench/peak_memory.h"
#include "bench/rsyslog_peer.h"
#include "bench/sample_entry.h"
#include "bench/spdlog_peer.h"

namespace zelto::bench {
namespace {

using Clock = std::chrono::steady_clock;

std::uint64_t CountLinesIn(const std::filesystem::path& file, const std::string* only) {
  std::uint64_t lines = 0;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  // The whole line is compared: getline drops the LF but keeps a CR, so a line ending in CR LF
  // never equals an only without the CR. A last line with no LF still counts.
  while (std::getline(in, line)) {
    if (only == nullptr || line == *only) ++lines;
  }
  return lines;
}

// Lines in a file, or in the files of a directory; with only, those lines alone that are only
// (glog starts its file with lines of its own).
std::uint64_t CountLines(const std::filesystem::path& place, const std::string* only) {
  // A path that does not exist yet is no directory, so it is opened as a file, which fails and
  // gives 0. The rsyslog wait relies on that until the file appears.
  if (!std::filesystem::is_directory(place)) return CountLinesIn(place, only);
  std::uint64_t lines = 0;
  for (const auto& file : std::filesystem::directory_iterator(place))
    lines += CountLinesIn(file.path(), only);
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
  // Read before the release, so no report comes before the start, and creating the threads stays
  // out of the time.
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

// The division drops the remainder: 1,000 entries among 3 producers give 333 each. Callers
// therefore expect share times producers, here 999, and not entries. producers must be at least 1.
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
  // peer still lives here, so Finish alone must have brought every line into the file; its
  // destructor would come too late for the count.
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

Throughput MeasureRsyslog(int producers, std::uint32_t entries) {
  const auto directory = BenchRoot() / "rsyslog";
  RsyslogPeer peer(directory);
  const std::string line = Sample().Line + "\n";
  const std::string& written = Sample().Line;
  std::vector<std::unique_ptr<RsyslogClient>> clients;
  for (int p = 0; p < producers; ++p)
    clients.push_back(std::make_unique<RsyslogClient>(peer.Port()));
  std::atomic<int> next{0};
  // Each producer takes a connection of its own on its first report. TimeProducers starts new
  // threads for each call, so own begins as null in every one, and next hands out each index below
  // producers at most once.
  thread_local RsyslogClient* own = nullptr;
  const std::uint32_t share = Share(producers, entries);
  const std::uint32_t total = share * static_cast<std::uint32_t>(producers);
  const auto elapsed = TimeProducers(
      producers, share,
      [&] {
        if (own == nullptr) own = clients[static_cast<std::size_t>(next++)].get();
        own->Send(line);
      },
      [&] {
        // Done when the last line is in the file; rsyslogd tells no one.
        const auto deadline = Clock::now() + std::chrono::minutes(1);
        // Less than, not unequal: surplus lines end the wait too and are then caught by the exact
        // check in Finished.
        while (CountLines(directory / "peer.log", &written) < total) {
          if (Clock::now() > deadline) Fail("rsyslogd did not write every line within a minute");
          std::this_thread::sleep_for(std::chrono::milliseconds(2));
        }
      });
  Throughput figures = Finished(total, elapsed, directory / "peer.log", &written);
  figures.PeakKilobytes = peer.PeakKilobytes();
  return figures;
}

Throughput MeasureWriteLoop(int producers, std::uint32_t entries) {
  const auto directory = BenchRoot() / "write";
  std::filesystem::create_directories(directory);
  const std::string line = Sample().Line + "\r\n";
  // O_APPEND puts each write at the file's current end, so the producers can share one descriptor
  // without overwriting one another.
  const int fd = ::open((directory / "reference.log").c_str(),
                        O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) Fail("cannot open the reference file");
  const std::uint32_t share = Share(producers, entries);
  const auto elapsed = TimeProducers(
      producers, share,
      [&] {
        // A short write counts as a failure as well, since it would leave a broken line.
        if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
          Fail("a reference write failed");
        }
      },
      [] {});
  ::close(fd);
  return Finished(share * static_cast<std::uint32_t>(producers), elapsed, directory);
}

}  // namespace zelto::bench
