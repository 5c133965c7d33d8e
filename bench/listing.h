// Listing over HTTP: a real zelto-host, filled through its POST /entries, lists its current
// file at /zelto-log; the same file, copied, is served as a static file by the same server.
#pragma once

#include <cstdint>
#include <vector>

namespace zelto::bench {

struct ListingFigures {
  std::uint32_t Entries = 0;
  double PerSecond = 0;              // entries per second of the /zelto-log listing
  double StaticPerSecond = 0;        // the same file's lines per second as a static file
  std::uint64_t PeakKilobytes = 0;   // zelto-host's VmHWM after the listing, its peak reset before
  std::uint64_t StartKilobytes = 0;  // its resident size as the listing began
  double CpuSeconds = 0;             // zelto-host's processor time during the listing, all threads
};

// The zelto-host that is measured: the one built with this program, or the program that the
// environment variable ZELTO_BENCH_HOST names (to set two builds side by side).
const char* HostProgram();

// Grows one zelto-host's file to each size in turn (ascending) and lists it; exits with a
// message when the host does not start or a listing misses entries.
std::vector<ListingFigures> MeasureListings(const std::vector<std::uint32_t>& sizes);

}  // namespace zelto::bench
