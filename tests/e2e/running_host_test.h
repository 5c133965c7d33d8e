// A test with a zelto-host of its own: started before each case on a free loopback port, in a
// fresh state directory, and stopped with the case.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/host_process.h"

namespace zelto::testing {

class RunningHostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_ = std::make_unique<HostProcess>(
        std::vector<std::string>{"--listen", "127.0.0.1:0", "--state-dir", state_.Path().string()});
    ASSERT_TRUE(host_->WaitUntilListening()) << host_->ErrorOutput();
    port_ = host_->Port();
  }

  TemporaryDirectory state_;
  std::unique_ptr<HostProcess> host_;
  int port_ = 0;
};

}  // namespace zelto::testing
