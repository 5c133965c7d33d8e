// What the fuzz targets share: the module's logging running on its real worker over a test
// host in a fresh platform root, started once per process, and the checks every answer must
// pass. A broken promise aborts, so libFuzzer keeps the input.
#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>

#include "tests/support/captured_web_request.h"

namespace zelto::testing {

// Starts logging into zeerror1.log of a fresh root the first time; the root lives on.
void StartFuzzLogging();
const std::filesystem::path& CurrentLogFile();

// Runs a request as the host would and checks its answer: a well-formed XML document with the
// three headers or no body at all under 200, no body under any other status. Gives the number of
// entries listed.
std::size_t CheckedRequest(CapturedWebRequest& request);
// A listing, which must answer 200.
std::size_t CheckedListing();
// Empties the current file; it must work.
void CheckedClear();

[[noreturn]] void BrokenPromise(const std::string& what, const std::string& detail);

}  // namespace zelto::testing
