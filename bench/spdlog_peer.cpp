#include "bench/spdlog_peer.h"

#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/sinks/basic_file_sink.h>

namespace zelto::bench {
namespace {

// spdlog's default queue of the asynchronous logger; a full queue blocks the caller.
constexpr std::size_t kQueueItems = 8192;

}  // namespace

SpdlogPeer::SpdlogPeer(const std::filesystem::path& file)
    : pool_(std::make_shared<spdlog::details::thread_pool>(kQueueItems, 1)) {
  auto sink = std::make_shared<spdlog::sinks::basic_file_sink_mt>(file.string(), true);
  logger_ = std::make_shared<spdlog::async_logger>("bench", std::move(sink), pool_,
                                                   spdlog::async_overflow_policy::block);
  logger_->set_pattern("%v");
  logger_->flush_on(spdlog::level::trace);
}

SpdlogPeer::~SpdlogPeer() { Finish(); }

void SpdlogPeer::Log(std::string_view line) {
  logger_->log(spdlog::level::info, spdlog::string_view_t(line.data(), line.size()));
}

void SpdlogPeer::Finish() {
  // The pool's destructor queues a stop behind every message and joins its thread.
  logger_.reset();
  pool_.reset();
}

}  // namespace zelto::bench
