#include "bench/end_to_end.h"

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_process.h"
#include "logstore/entry_intake.h"
#include "logstore/file_set.h"

namespace zelto::bench {
namespace {

using Clock = std::chrono::steady_clock;

double PerSecond(std::uint32_t count, Clock::duration elapsed) {
  return static_cast<double>(count) / std::chrono::duration<double>(elapsed).count();
}

std::uint64_t CountLines(const std::filesystem::path& directory) {
  std::uint64_t lines = 0;
  for (const auto& file : std::filesystem::directory_iterator(directory)) {
    std::ifstream in(file.path(), std::ios::binary);
    std::string line;
    while (std::getline(in, line)) ++lines;
  }
  return lines;
}

}  // namespace

double MeasureModuleEndToEnd(int producers, std::uint32_t entries) {
  StartBenchLogging();
  const SampleEntry& entry = Sample();
  const std::uint32_t share = entries / static_cast<std::uint32_t>(producers);
  const std::uint32_t total = share * static_cast<std::uint32_t>(producers);

  const auto begin = Clock::now();
  std::vector<std::thread> threads;
  for (int p = 0; p < producers; ++p) {
    threads.emplace_back([&] {
      for (std::uint32_t i = 0; i < share; ++i) {
        zelog::WriteEntry(nullptr, 1, &entry.Source, &entry.Status, &entry.Information);
      }
    });
  }
  for (auto& thread : threads) thread.join();
  // The close request is urgent and runs after every entry queued before it: when it returns,
  // the last line is in the file.
  zelog::StopLogging();
  const auto elapsed = Clock::now() - begin;

  const auto lines = CountLines(BenchLogDirectory());
  if (lines != total) {
    std::fprintf(stderr, "zelog-bench: %llu lines in the file, %u reported\n",
                 static_cast<unsigned long long>(lines), total);
    std::exit(3);
  }
  return PerSecond(total, elapsed);
}

double MeasureWriteReference(std::uint32_t entries) {
  StartBenchLogging();
  const SampleEntry& entry = Sample();
  const std::string line = "\"2026-12-30T03:21:09.123Z\",\"" +
                           std::string(entry.Source.Buffer, entry.Source.Length) +
                           "\",\"informational\",\"" +
                           std::string(entry.Status.Buffer, entry.Status.Length) + "\",\"" +
                           std::string(entry.Information.Buffer, entry.Information.Length) +
                           "\"\r\n";
  const auto path = BenchLogDirectory() / "reference.log";
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd < 0) {
    std::perror("zelog-bench: reference file");
    std::exit(2);
  }
  const auto begin = Clock::now();
  for (std::uint32_t i = 0; i < entries; ++i) {
    if (::write(fd, line.data(), line.size()) != static_cast<ssize_t>(line.size())) {
      std::perror("zelog-bench: reference write");
      std::exit(2);
    }
  }
  const auto elapsed = Clock::now() - begin;
  ::close(fd);
  return PerSecond(entries, elapsed);
}

}  // namespace zelto::bench
