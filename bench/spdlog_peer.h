// The peer a C++ user would pick: spdlog's asynchronous logger with one worker thread, a basic
// file sink flushed after every message, and a pattern that prints only the message.
#pragma once

#include <filesystem>
#include <memory>
#include <string_view>

namespace spdlog {
class async_logger;
namespace details {
class thread_pool;
}
}  // namespace spdlog

namespace zelto::bench {

class SpdlogPeer {
 public:
  explicit SpdlogPeer(const std::filesystem::path& file);
  ~SpdlogPeer();
  SpdlogPeer(const SpdlogPeer&) = delete;
  SpdlogPeer& operator=(const SpdlogPeer&) = delete;

  // One message, as a caller would log it.
  void Log(std::string_view line);
  // Blocks until every message logged so far is in the file; the peer takes no more after.
  void Finish();

 private:
  std::shared_ptr<spdlog::details::thread_pool> pool_;
  std::shared_ptr<spdlog::async_logger> logger_;
};

}  // namespace zelto::bench
