/*
 * Sums the run time of another process's threads from /proc, falling back on the process's stat
 * line when no thread's figure can be read, and reads this process's own clocks directly.
 */
#include "bench/process_cpu.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace zelto::bench {
namespace {

double StatCpuSeconds(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(stat, text);
  // The command name may hold spaces; the fields are counted from the ')' that ends it.
  const std::size_t end = text.rfind(')');
  if (end == std::string::npos) return 0;
  // Past the ')' and a space comes field 3, the state, so the count below starts at 3 and reaches
  // user time at 14 and system time at 15.
  std::istringstream fields(text.substr(end + 2));
  std::string field;
  unsigned long long user = 0, system = 0;
  for (int number = 3; number <= 15 && fields >> field; ++number) {
    if (number == 14) user = std::stoull(field);
    if (number == 15) system = std::stoull(field);
  }
  return static_cast<double>(user + system) / static_cast<double>(::sysconf(_SC_CLK_TCK));
}

}  // namespace

double CpuSeconds(clockid_t clock) {
  timespec time{};
  ::clock_gettime(clock, &time);
  return static_cast<double>(time.tv_sec) + static_cast<double>(time.tv_nsec) / 1e9;
}

double ProcessCpuSeconds(pid_t pid) {
  const std::filesystem::path tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code error;
  unsigned long long nanoseconds = 0;
  // Tells threads whose run time adds up to 0 from no readable schedstat at all, which alone calls
  // for the fallback.
  bool found = false;
  for (const auto& task : std::filesystem::directory_iterator(tasks, error)) {
    std::ifstream schedstat(task.path() / "schedstat");
    unsigned long long running = 0;
    if (schedstat >> running) {
      nanoseconds += running;
      found = true;
    }
  }
  return found ? static_cast<double>(nanoseconds) / 1e9 : StatCpuSeconds(pid);
}

}  // namespace zelto::bench
