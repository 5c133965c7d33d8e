// Cases that hang on the system's 8-bit code page: UTF-8 on POSIX, the ANSI code page that a
// Windows process runs with (the Windows suites run some tests once more under code page 932).
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/platform.h"

namespace zelto::testing {

// The cases written for the code page this process runs in. A code page that has none fails
// the test, and so does one other than ZELOG_EXPECTED_CODE_PAGE when a run sets it, so a system
// that gives another code page than the run asked for cannot pass unseen.
template <typename Case>
std::vector<Case> CasesForThisCodePage(std::vector<std::pair<UINT, std::vector<Case>>> byCodePage) {
  const UINT codePage = GetACP();
  if (const char* expected = std::getenv("ZELOG_EXPECTED_CODE_PAGE")) {
    EXPECT_EQ(std::to_string(codePage), expected) << "the run asked for another code page";
  }
  for (auto& [page, cases] : byCodePage) {
    if (page == codePage) return std::move(cases);
  }
  ADD_FAILURE() << "no cases for code page " << codePage;
  return {};
}

}  // namespace zelto::testing
