// The main of every test suite. Each case needs a process of its own (the module's one-time
// state lives as long as the process, as it does in a real host), so a run that would take
// more than one case stops before the first with a message that says how to run them instead.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

class OneCasePerProcess : public ::testing::EmptyTestEventListener {
 public:
  explicit OneCasePerProcess(const char* program) : program_(program) {}

  // Called after the filter has chosen the cases and before the first runs.
  void OnTestProgramStart(const ::testing::UnitTest& unit) override {
    if (unit.test_to_run_count() <= 1) return;
    std::fprintf(stderr,
                 "%s: %d test cases selected, but each one must run in a process of its own.\n"
                 "Run them through CTest, e.g. `ctest --preset default -R <pattern>`, or pick one "
                 "case with --gtest_filter=Suite.Case (--gtest_list_tests lists them).\n",
                 program_, unit.test_to_run_count());
    std::fflush(stderr);
    std::_Exit(2);
  }

 private:
  const char* program_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::UnitTest::GetInstance()->listeners().Append(new OneCasePerProcess(argv[0]));
  return RUN_ALL_TESTS();
}
