/*
 * Builds the entry on the first call and returns the same object from then on, so later calls cost
 * no string building.
 */
#include "bench/sample_entry.h"

#include "tests/support/counted_view.h"

namespace zelto::bench {
namespace {

// The counted strings and both lines are made from these constants, so that every form carries the
// same content.
constexpr char kSource[] = "bench-component";
constexpr char kStatus[] = "0x00000000";
constexpr char kInformation[] = "request 4711 served from cache in 12 ms, 3 retries";

}  // namespace

const SampleEntry& Sample() {
  static const SampleEntry sample = {
      testing::CountedView(kSource),
      testing::CountedView(kStatus),
      testing::CountedView(kInformation),
      std::string("\"2026-12-30T03:21:09.123Z\",\"") + kSource + "\",\"informational\",\"" +
          kStatus + "\",\"" + kInformation + "\"",
      std::string("informational\t") + kSource + "\t" + kStatus + "\t" + kInformation + "\n",
  };
  return sample;
}

}  // namespace zelto::bench
