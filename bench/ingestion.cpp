#include "bench/ingestion.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bench/bench_root.h"
#include "bench/fresh_host.h"
#include "bench/http_get.h"
#include "bench/listing.h"
#include "bench/median.h"
#include "bench/paired_ratio.h"
#include "bench/peak_memory.h"
#include "bench/sample_entry.h"

namespace zelto::bench {
namespace {

using Clock = std::chrono::steady_clock;

// Lines per POST: well under the host's 1 MiB body limit.
constexpr std::uint32_t kLinesPerPost = 8000;
constexpr const char* kTaken = "0x00000000";

std::string Body(std::uint32_t lines) {
  std::string body;
  for (std::uint32_t i = 0; i < lines; ++i) body += Sample().IntakeLine;
  return body;
}

// POSTs entries in bodies of kLinesPerPost lines; a body the full intake refused (503) is sent
// again, as a client following Retry-After would, only sooner.
void PostEntries(int port, std::uint32_t entries) {
  const std::string full = Body(kLinesPerPost);
  while (entries > 0) {
    const std::uint32_t lines = std::min(entries, kLinesPerPost);
    const std::string body = lines == kLinesPerPost ? full : Body(lines);
    HttpAnswer answer = HttpPost(port, "/entries", body, kTaken);
    while (answer.Status == 503) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      answer = HttpPost(port, "/entries", body, kTaken);
    }
    if (answer.Status != 200 || answer.Count != lines) {
      Fail("POST /entries answered " + std::to_string(answer.Status) + " with " +
           std::to_string(answer.Count) + " of " + std::to_string(lines) + " entries taken");
    }
    entries -= lines;
  }
}

double Rate(std::uint32_t entries, Clock::duration elapsed) {
  return entries / std::chrono::duration<double>(elapsed).count();
}

// The same entries on the standard input of a fresh host, written in pieces of the size a
// pipe takes while the answers are read; the rate until the last answer.
double ThroughStdin(std::uint32_t entries) {
  FreshHost host(HostProgram());
  const std::string piece = Body(kLinesPerPost);
  const auto begin = Clock::now();
  std::thread writer([&] {
    for (std::uint32_t left = entries; left > 0;) {
      const std::uint32_t lines = std::min(left, kLinesPerPost);
      host.Process().Write(lines == kLinesPerPost ? piece : Body(lines));
      left -= lines;
    }
  });
  std::uint32_t answered = 0;
  while (answered < entries) {
    const auto line = host.Process().ReadLine(std::chrono::seconds(60));
    if (!line || *line != kTaken) {
      writer.join();
      Fail("standard input's answer " + std::to_string(answered + 1) + " was " +
           (line ? "'" + *line + "'" : std::string("missing")));
    }
    ++answered;
  }
  const double rate = Rate(entries, Clock::now() - begin);
  writer.join();
  return rate;
}

}  // namespace

FloodFigures Flood(const std::filesystem::path& program, int clients, std::uint32_t entries) {
  FreshHost host(program);
  const std::uint32_t share = entries / static_cast<std::uint32_t>(clients);
  std::vector<std::thread> threads;
  const auto begin = Clock::now();
  for (int c = 0; c < clients; ++c) threads.emplace_back([&] { PostEntries(host.Port(), share); });
  for (auto& thread : threads) thread.join();
  return {Rate(share * static_cast<std::uint32_t>(clients), Clock::now() - begin),
          PeakKilobytes(host.Process().Pid())};
}

IngestionFigures MeasureIngestion(std::uint32_t floodEntries, std::uint32_t streamEntries,
                                  int rounds) {
  IngestionFigures figures{
      .FloodEntries = floodEntries, .StreamEntries = streamEntries, .Rounds = rounds};
  const FloodFigures flood = Flood(HostProgram(), 8, floodEntries);
  figures.FloodPerSecond = flood.PerSecond;
  figures.FloodPeakKilobytes = flood.PeakKilobytes;

  // stdin and one POST client take turns, so that a busy moment falls on one round of both.
  std::vector<double> stdinRates, postRates;
  for (int round = 0; round < rounds; ++round) {
    stdinRates.push_back(ThroughStdin(streamEntries));
    postRates.push_back(Flood(HostProgram(), 1, streamEntries).PerSecond);
  }
  figures.StdinPerSecond = Median(stdinRates);
  figures.PostPerSecond = Median(postRates);
  const Ratio ratio = PairedRatio(stdinRates, postRates);
  figures.RatioMedian = ratio.Median;
  figures.RatioLow = ratio.Low;
  figures.RatioHigh = ratio.High;

  std::printf(
      "\ningestion through zelto-host, every entry answered once it is in the file\n"
      "  8 clients POST %u entries: %.0f entries/s, host peak RSS %llu kB\n"
      "  %u entries, %d rounds in turns: stdin %.0f entries/s, one POST client %.0f;\n"
      "  stdin / POST by round %.2f (%.2f-%.2f)\n",
      floodEntries, figures.FloodPerSecond,
      static_cast<unsigned long long>(figures.FloodPeakKilobytes), streamEntries, rounds,
      figures.StdinPerSecond, figures.PostPerSecond, figures.RatioMedian, figures.RatioLow,
      figures.RatioHigh);
  return figures;
}

}  // namespace zelto::bench
