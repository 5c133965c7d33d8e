// The Date header's text, made without the C library's shared gmtime buffer: CivetWeb fills a
// missing Date with gmtime, which races between its worker threads.
#pragma once

#include <chrono>
#include <string>

namespace zelto {

// RFC 9110 IMF-fixdate: "Wed, 30 Dec 2026 04:19:28 GMT".
std::string HttpDate(std::chrono::system_clock::time_point when);

}  // namespace zelto
