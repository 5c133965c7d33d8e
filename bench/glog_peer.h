// The synchronous peer: glog, writing each message straight into its log file and flushing it
// there (no buffering), with the line prefix off, so the file holds the message alone. glog
// keeps one logger per process, so a process measures it once.
#pragma once

#include <filesystem>
#include <string_view>

namespace zelto::bench {

// Starts glog's logging into one file in directory; once per process.
void StartGlog(const std::filesystem::path& directory);
// One message, as a caller would log it, from any thread.
void GlogLine(std::string_view line);
// Every message logged so far is in the file when it returns.
void FinishGlog();

}  // namespace zelto::bench
