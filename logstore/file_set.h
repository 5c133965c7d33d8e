// The set of ten log files: the directory they live in, their names, and the name of the one
// logged into. Only the worker thread writes CurrentLogPath.
#pragma once

#include <cstdint>

namespace zelog {

constexpr std::uint32_t kLogFileCount = 10;
constexpr std::uint32_t kSystemDirectoryChars = 261;
constexpr std::uint32_t kLogDirectoryBytes = 288;
constexpr std::uint32_t kCurrentLogPathBytes = 272;
constexpr std::uint32_t kLogFileNameBytes = 293;
constexpr std::uint32_t kLogFileLeafBytes = 16;  // "zeerror10.log" and its NUL

extern char LogDirectory[kLogDirectoryBytes];
extern char CurrentLogPath[kCurrentLogPathBytes];

// The name of log file number (1 to 10) without its directory, into leaf of bytes bytes; and
// its full name in LogDirectory, into name of kLogFileNameBytes. False when it does not fit.
bool FormatLogFileLeaf(char* leaf, std::uint32_t bytes, std::uint32_t number);
bool FormatLogFileName(char* name, std::uint32_t number);

}  // namespace zelog
