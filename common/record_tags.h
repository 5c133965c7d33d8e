// Every record handed between threads starts with one of these tags.
#pragma once

#include <cstdint>

namespace zelog {

constexpr std::uint32_t TAG_WORK_ITEM = 0x06172002u;
constexpr std::uint32_t TAG_FILE_REQUEST = 0x06182002u;
constexpr std::uint32_t TAG_READ_REQUEST = 0x05292002u;
constexpr std::uint32_t TAG_PENDING_ENTRY = 0x05282002u;

}  // namespace zelog
