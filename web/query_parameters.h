// The query of a request as a list of name=value pairs, nothing decoded.
#pragma once

#include <cstdint>

#include "common/list.h"
#include "host/status.h"
#include "host/web_request.h"

namespace zelog {

constexpr std::uint32_t kQueryNameUnits = 128;  // 127 units of text and a NUL
// A value of 1,024 bytes, each of them escaped as %XX, as a browser sends UTF-8 of any script.
constexpr std::uint32_t kQueryMostValueUnits = 3 * 1024;

// Why a pair cannot be taken; the page names such a parameter instead of failing the request.
enum QueryFault : std::uint32_t {
  kQueryPairTaken = 0,
  kQueryNoValue = 1,       // no '=', or one that ends the query
  kQueryNameTooLong = 2,   // the name is cut to 127 units
  kQueryValueTooLong = 3,  // the value is left empty
};

struct QueryParameter {
  ListLinks Links;  // Next, Previous
  std::uint32_t Fault;
  char16_t Name[kQueryNameUnits];
  char16_t Value[1];  // as many units as the value has, and a NUL
};

// Fills the empty list from the request's query, one record per name=value pair, in order: a
// name runs to the first '=' (an '&' before it belongs to the name), a value from there to the
// next '&', and may be empty but at the end of the query. Nothing is decoded. The status
// GetQuery gave when every pair was taken; LOG_E_INVALID_PARAMETER for an empty query, and for
// a query with a pair at fault (no '=', an '=' that ends the query, a name over 127 units or a
// value over kQueryMostValueUnits): that pair is on the list too, with its Fault, and so are
// the pairs after it, up to 64 pairs; LOG_E_NO_MEMORY. Records appended before a failure stay
// on the list for the caller to free.
StatusCode ParseQuery(IWebRequest* request, ListLinks* parameters);
void FreeParameters(ListLinks* parameters);
// The first record whose name equals name without regard to case, or null.
const QueryParameter* FindParameter(ListLinks* parameters, const char16_t* name);
// The first record with a fault, or null.
const QueryParameter* FirstFaultyParameter(ListLinks* parameters);

}  // namespace zelog
