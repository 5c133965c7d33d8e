// Status codes and HRESULTs the way messages show them.
#pragma once

#include <cstdint>
#include <string>

namespace zelto {

// "0x" and eight upper-case hex digits, e.g. 0xC7A90001.
std::string StatusText(std::uint32_t code);

}  // namespace zelto
