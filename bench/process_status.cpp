/*
 * Looks a field up by reading the status file word by word, so name must include its colon.
 */
#include "bench/process_status.h"

#include <fstream>
#include <string>

namespace zelto::bench {

std::uint64_t StatusField(pid_t pid, std::string_view name) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string word;
  while (status >> word) {
    if (word == name) {
      std::uint64_t value = 0;
      status >> value;
      return value;
    }
  }
  return 0;
}

}  // namespace zelto::bench
