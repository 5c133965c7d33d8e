// The Clear and Enum methods.
#pragma once

#include <cstdint>

#include "common/list.h"
#include "host/web_request.h"

namespace zelog {

// Ignores both contexts and the parameters; a failed clear still answers status 200.
void ClearMethod(std::uint32_t context1, std::uint32_t context2, IWebRequest* request,
                 ListLinks* parameters);
// Without a path there is no body: status 200, or 500 when a parameter is faulty.
void EnumMethod(std::uint32_t context1, std::uint32_t context2, IWebRequest* request,
                ListLinks* parameters);

}  // namespace zelog
