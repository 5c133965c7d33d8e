// zelog-bench: runs every measurement and prints one table with the ratios and a TARGET line
// per goal. Each end-to-end figure comes from a child process of its own.
//
//   zelog-bench [--quick] [Google Benchmark flags]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "bench/bench_process.h"
#include "bench/end_to_end.h"

namespace zelto::bench {
void RegisterLatencyBenchmarks();
}

namespace {

constexpr const char* kChildFlag = "--child";

// Runs this program again with the arguments and reads the one number it prints.
double RunChild(const std::string& arguments) {
  // The shell that popen starts would read /proc/self/exe as itself: resolve it here.
  const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
  const std::string command = "'" + self + "' " + kChildFlag + " " + arguments;
  std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
  double value = 0;
  if (!pipe || std::fscanf(pipe.get(), "%lf", &value) != 1) {
    std::fprintf(stderr, "zelog-bench: the measurement '%s' failed\n", arguments.c_str());
    std::exit(2);
  }
  return value;
}

int Child(int argc, char** argv) {
  if (argc >= 5 && std::strcmp(argv[2], "end-to-end") == 0) {
    std::printf("%.0f\n", zelto::bench::MeasureModuleEndToEnd(std::atoi(argv[3]),
                                                             static_cast<std::uint32_t>(std::atol(argv[4]))));
    return 0;
  }
  if (argc >= 4 && std::strcmp(argv[2], "write-reference") == 0) {
    std::printf("%.0f\n", zelto::bench::MeasureWriteReference(static_cast<std::uint32_t>(std::atol(argv[3]))));
    return 0;
  }
  std::fprintf(stderr, "zelog-bench: unknown child measurement\n");
  return 2;
}

void PrintTarget(const char* name, double measured, double goal) {
  std::printf("TARGET %s %.3f %.3f %s\n", name, measured, goal, measured >= goal ? "PASS" : "SHORT");
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], kChildFlag) == 0) return Child(argc, argv);

  bool quick = false;
  std::vector<char*> passOn;
  for (int i = 0; i < argc; ++i) {
    if (std::strcmp(argv[i], "--quick") == 0) {
      quick = true;
    } else if (std::strcmp(argv[i], "--help") == 0) {
      std::printf(
          "usage: zelog-bench [--quick] [Google Benchmark flags]\n"
          "Measures WriteEntry's caller latency (1 and 8 threads) and end-to-end entries per\n"
          "second until the last line is in the file (1 and 8 producers) beside a plain\n"
          "write(2) loop of the same lines. --quick uses fewer entries.\n");
      return 0;
    } else {
      passOn.push_back(argv[i]);
    }
  }
  const std::uint32_t entries = quick ? 100'000 : 1'000'000;

  // Started before the threads of the latency runs exist, so none of them races the start.
  zelto::bench::StartBenchLogging();
  zelto::bench::RegisterLatencyBenchmarks();
  int benchArgc = static_cast<int>(passOn.size());
  benchmark::Initialize(&benchArgc, passOn.data());
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();

  const double reference = RunChild("write-reference " + std::to_string(entries));
  const double one = RunChild("end-to-end 1 " + std::to_string(entries));
  const double eight = RunChild("end-to-end 8 " + std::to_string(entries));

  std::printf("\nend to end, %u entries of about 100 bytes, one flushed line each\n", entries);
  std::printf("  %-28s %12s %8s\n", "", "entries/s", "ratio");
  std::printf("  %-28s %12.0f %8.2f\n", "write(2) loop", reference, 1.0);
  std::printf("  %-28s %12.0f %8.2f\n", "module, 1 producer", one, one / reference);
  std::printf("  %-28s %12.0f %8.2f\n", "module, 8 producers", eight, eight / reference);
  PrintTarget("end_to_end_1_producer_vs_write", one / reference, 0.7);
  PrintTarget("end_to_end_8_producers_vs_write", eight / reference, 0.7);
  return 0;
}
