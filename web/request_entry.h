// The web interface's entry: Describe, HandleRequest, the query grammar and the method table.
#pragma once

#include <cstdint>

#include "common/list.h"
#include "host/counted_string.h"
#include "host/status.h"
#include "host/web_handler.h"
#include "host/web_request.h"

namespace zelog {

constexpr std::uint32_t kQueryTextUnits = 128;  // 127 units of text and a NUL

struct QueryParameter {
  ListLinks Links;  // Next, Previous
  char16_t Name[kQueryTextUnits];
  char16_t Value[kQueryTextUnits];
};

// A method: the two context words as HandleRequest got them, the request, and the parameter
// list without its first record. It may read the list; DispatchMethod frees it afterwards.
using MethodHandler = void (*)(std::uint32_t context1, std::uint32_t context2, IWebRequest* request,
                               ListLinks* parameters);

struct MethodTableRow {
  const CountedWideString* MethodName;
  MethodHandler Handler;  // null in the end row
};

extern const MethodTableRow MethodTable[];

// The IWebHandler slots.
StatusCode ZELOG_CALL Describe(IWebHandler* self, std::uint32_t reserved1, std::uint32_t reserved2,
                               std::uint32_t* flags, CountedWideString* path, GUID* kind);
StatusCode ZELOG_CALL HandleRequest(IWebHandler* self, IWebRequest* request, std::uint32_t context1,
                                    std::uint32_t context2, std::uint32_t fourth);

// Fills the empty list from the request's query, one record per name=value pair, in order.
// Nothing is decoded. The status GetQuery gave on success; LOG_E_INVALID_PARAMETER for an empty
// query, a pair without '=' or whose '=' ends the query, a name or value over 127 units;
// LOG_E_NO_MEMORY. Records appended before a failure stay on the list for the caller to free.
StatusCode ParseQuery(IWebRequest* request, ListLinks* parameters);
void FreeParameters(ListLinks* parameters);
// The first record whose name equals name without regard to case, or null.
const QueryParameter* FindParameter(ListLinks* parameters, const char16_t* name);

// Parses the query and runs the method that its first value names, from MethodTable. Every
// failure ends in a response status set here: 500 when the query cannot be parsed, 400 when it
// holds no pair or names no method.
void DispatchMethod(IWebRequest* request, std::uint32_t context1, std::uint32_t context2);
// The same over another table, which ends in a row whose Handler is null.
void DispatchMethodFrom(const MethodTableRow* table, IWebRequest* request, std::uint32_t context1,
                        std::uint32_t context2);

// The HTTP statuses the handler answers with.
constexpr std::uint32_t kHttpOk = 200;
constexpr std::uint32_t kHttpBadRequest = 400;
constexpr std::uint32_t kHttpServerError = 500;

// The three headers every 200 answer sets before anything else.
void SetResponseHeaders(IWebRequest* request);
// The same with another Content-Type, for the answers that are not XML.
void SetResponseHeadersFor(IWebRequest* request, const char* contentType);

}  // namespace zelog
