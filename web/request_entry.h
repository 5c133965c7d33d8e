// The web interface's entry: Describe, HandleRequest and the method table.
#pragma once

#include <cstdint>

#include "common/list.h"
#include "host/counted_string.h"
#include "host/status.h"
#include "host/web_handler.h"
#include "host/web_request.h"

namespace zelog {

// A method: the two context words as HandleRequest got them, the request, and the parameter
// list without its first record. It may read the list; DispatchMethod frees it afterwards.
using MethodHandler = void (*)(std::uint32_t context1, std::uint32_t context2, IWebRequest* request,
                               ListLinks* parameters);

struct MethodTableRow {
  const CountedWideString* MethodName;
  MethodHandler Handler;  // null in the end row
  // Non-zero: the method also runs for a query with a pair at fault (QueryParameter::Fault) and
  // answers that fault itself, as a page names its parameter; else such a query is a 500.
  std::uint32_t AnswersQueryFaults;
};

extern const MethodTableRow MethodTable[];

// The IWebHandler slots.
StatusCode ZELOG_CALL Describe(IWebHandler* self, std::uint32_t reserved1, std::uint32_t reserved2,
                               std::uint32_t* flags, CountedWideString* path, GUID* kind);
StatusCode ZELOG_CALL HandleRequest(IWebHandler* self, IWebRequest* request, std::uint32_t context1,
                                    std::uint32_t context2, std::uint32_t fourth);

// Parses the query and runs the method that its first value names, from MethodTable. Every
// failure ends in a response status set here: 500 when the query cannot be parsed (but a pair
// at fault after a first pair that names a method that answers such faults), 400 when it holds
// no pair or names no method.
void DispatchMethod(IWebRequest* request, std::uint32_t context1, std::uint32_t context2);
// The same over another table, which ends in a row whose Handler is null.
void DispatchMethodFrom(const MethodTableRow* table, IWebRequest* request, std::uint32_t context1,
                        std::uint32_t context2);

}  // namespace zelog
