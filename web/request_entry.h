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

StatusCode ParseQuery(IWebRequest* request, ListLinks* parameters);
void FreeParameters(ListLinks* parameters);
void DispatchMethod(IWebRequest* request, std::uint32_t context1, std::uint32_t context2);

// The three headers every 200 answer sets before anything else.
void SetResponseHeaders(IWebRequest* request);

}  // namespace zelog
