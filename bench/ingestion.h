// Ingestion through a real zelto-host, as its users feed it: the host's peak resident memory
// while 8 clients POST millions of entries, and entries per second through standard input
// beside POST from one client, every entry answered once it is in the file.
#pragma once

#include <cstdint>
#include <filesystem>

namespace zelto::bench {

struct IngestionFigures {
  std::uint32_t FloodEntries = 0;        // entries the 8 clients POSTed together
  double FloodPerSecond = 0;             // their rate, until the last answer
  std::uint64_t FloodPeakKilobytes = 0;  // zelto-host's VmHWM over its whole life
  std::uint32_t StreamEntries = 0;       // entries of each stdin and each one-client POST run
  int Rounds = 0;
  double StdinPerSecond = 0;  // medians over the rounds
  double PostPerSecond = 0;
  double RatioMedian = 0, RatioLow = 0, RatioHigh = 0;  // stdin over POST, round by round
};

struct FloodFigures {
  double PerSecond = 0;             // entries per second until the last answer
  std::uint64_t PeakKilobytes = 0;  // the host's VmHWM at the end
};

// clients threads POST entries between them, in bodies of 8,000 lines, to a fresh host of
// program (the bench compares builds of zelto-host); every answer is checked, and a body
// refused 503 is sent again. Exits with a message when an answer leaves a line of its body
// untaken.
FloodFigures Flood(const std::filesystem::path& program, int clients, std::uint32_t entries);

// Prints a table of the figures; exits with a message when a host does not start or an entry
// is not answered as taken.
IngestionFigures MeasureIngestion(std::uint32_t floodEntries, std::uint32_t streamEntries,
                                  int rounds);

}  // namespace zelto::bench
