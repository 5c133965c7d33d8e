// Status codes: a value is a failure when both of its top two bits are set.
#pragma once

#include <cstdint>

namespace zelog {

using StatusCode = std::uint32_t;

constexpr bool IsFailure(StatusCode status) { return (status & 0xC0000000u) == 0xC0000000u; }

// The module's own codes.
constexpr StatusCode LOG_S_OK = 0;
constexpr StatusCode LOG_E_FAILURE = 0xC7A90001u;
constexpr StatusCode LOG_E_NO_INTERFACE = 0xC7A90002u;
constexpr StatusCode LOG_E_INVALID_PARAMETER = 0xC7A90004u;
constexpr StatusCode LOG_E_NO_MEMORY = 0xC7A90005u;
constexpr StatusCode LOG_E_NO_MORE_ENTRIES = 0xC7A90009u;
constexpr StatusCode LOG_E_NOT_FOUND = 0xC7A9000Bu;
constexpr StatusCode LOG_E_PENDING = 0xC7A9000Eu;
constexpr StatusCode LOG_E_REQUEST_REJECTED = 0xC7A90010u;
// The paged read's cursors: one that is no line start of the file, one from a file that was
// cleared or made anew since it was handed out, and one beyond the file's end.
constexpr StatusCode LOG_E_CURSOR_NOT_LINE_START = 0xC7A90011u;
constexpr StatusCode LOG_E_FILE_CLEARED = 0xC7A90012u;
constexpr StatusCode LOG_E_CURSOR_PAST_END = 0xC7A90013u;
// A line longer than the reader's limit, which no entry can be read from.
constexpr StatusCode LOG_E_LINE_TOO_LONG = 0xC7A90014u;

// The host framework's codes.
constexpr StatusCode HOST_E_UNAVAILABLE = 0xC7FE0001u;
constexpr StatusCode HOST_E_INVALID_PARAMETER = 0xC7FE0004u;
constexpr StatusCode HOST_E_NO_MEMORY = 0xC7FE0005u;
constexpr StatusCode HOST_E_NOT_FOUND = 0xC7FE000Bu;
constexpr StatusCode HOST_E_BUFFER_TOO_SMALL = 0xC7FE0023u;
// A wait or join whose timeout ran out before the object was signalled.
constexpr StatusCode HOST_E_TIMEOUT = 0xC7FE0102u;

}  // namespace zelog
