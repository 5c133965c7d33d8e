#include "bench/glog_peer.h"

#include <glog/logging.h>

namespace zelto::bench {

void StartGlog(const std::filesystem::path& directory) {
  FLAGS_logtostderr = false;
  FLAGS_alsologtostderr = false;
  FLAGS_stderrthreshold = google::GLOG_FATAL;
  FLAGS_log_prefix = false;
  FLAGS_logbuflevel = -1;  // no level is buffered: every message is flushed as it is written
  FLAGS_timestamp_in_logfile_name = false;
  google::InitGoogleLogging("zelto-bench");
  // One file for every level, and no symbolic link beside it that would count it twice.
  google::SetLogDestination(google::GLOG_INFO, (directory / "peer.log.").c_str());
  for (const google::LogSeverity severity :
       {google::GLOG_WARNING, google::GLOG_ERROR, google::GLOG_FATAL}) {
    google::SetLogDestination(severity, "");
  }
  google::SetLogSymlink(google::GLOG_INFO, "");
}

void GlogLine(std::string_view line) { LOG(INFO) << line; }

void FinishGlog() { google::FlushLogFiles(google::GLOG_INFO); }

}  // namespace zelto::bench
