// The query of a request as a list of name=value pairs, nothing decoded.
#pragma once

#include <cstdint>

#include "common/list.h"
#include "host/status.h"
#include "host/web_request.h"

namespace zelog {

constexpr std::uint32_t kQueryTextUnits = 128;  // 127 units of text and a NUL

struct QueryParameter {
  ListLinks Links;  // Next, Previous
  char16_t Name[kQueryTextUnits];
  char16_t Value[kQueryTextUnits];
};

// Fills the empty list from the request's query, one record per name=value pair, in order.
// Nothing is decoded. The status GetQuery gave on success; LOG_E_INVALID_PARAMETER for an empty
// query, a pair without '=' or whose '=' ends the query, a name or value over 127 units;
// LOG_E_NO_MEMORY. Records appended before a failure stay on the list for the caller to free.
StatusCode ParseQuery(IWebRequest* request, ListLinks* parameters);
void FreeParameters(ListLinks* parameters);
// The first record whose name equals name without regard to case, or null.
const QueryParameter* FindParameter(ListLinks* parameters, const char16_t* name);

}  // namespace zelog
