#include "web/request_entry.h"

#include "common/registered_path.h"
#include "host/identifiers.h"
#include "host/module_references.h"
#include "web/log_listing.h"
#include "web/methods.h"
#include "web/query_parameters.h"
#include "web/response_headers.h"

namespace zelog {

namespace {

constexpr std::uint32_t kDescribeFlags = 3;

// Length counts the text, MaximumLength the text and its NUL. The host only reads them.
const CountedWideString kEnumName = {4 * sizeof(char16_t), 5 * sizeof(char16_t),
                                     const_cast<char16_t*>(u"Enum")};
const CountedWideString kClearName = {5 * sizeof(char16_t), 6 * sizeof(char16_t),
                                      const_cast<char16_t*>(u"Clear")};

}  // namespace

const MethodTableRow MethodTable[] = {
    {&kEnumName, EnumMethod, 1},
    {&kClearName, ClearMethod, 0},
    {nullptr, nullptr, 0},
};

StatusCode ZELOG_CALL Describe(IWebHandler*, std::uint32_t, std::uint32_t, std::uint32_t* flags,
                               CountedWideString* path, GUID* kind) {
  IHostServices* host = HostServices;
  IHostServices_CopyCountedWideString(host, path, &RegisteredPath);
  IHostServices_CopyMemory(host, kind, &GUID_WebHandlerKind, sizeof(GUID));
  *flags = kDescribeFlags;
  return LOG_S_OK;
}

StatusCode ZELOG_CALL HandleRequest(IWebHandler*, IWebRequest* request, std::uint32_t context1,
                                    std::uint32_t context2, std::uint32_t fourth) {
  if (request == nullptr) return LOG_E_INVALID_PARAMETER;
  if (context1 == 0 && context2 == 0) return LOG_E_INVALID_PARAMETER;
  if (fourth != 0) {
    IWebRequest_SetStatus(request, kHttpBadRequest);
    return LOG_E_REQUEST_REJECTED;
  }
  // Only whether there is a query counts here; ParseQuery reads it.
  std::uintptr_t word = 0;
  CountedWideString* query = nullptr;
  const StatusCode status = IWebRequest_GetQuery(request, &word, &query);
  if (IsFailure(status)) return ListLog(request);
  // A malformed query is told by the response status; the host gets what GetQuery gave.
  DispatchMethod(request, context1, context2);
  return status;
}

void DispatchMethod(IWebRequest* request, std::uint32_t context1, std::uint32_t context2) {
  DispatchMethodFrom(MethodTable, request, context1, context2);
}

void DispatchMethodFrom(const MethodTableRow* table, IWebRequest* request, std::uint32_t context1,
                        std::uint32_t context2) {
  IHostServices* host = HostServices;
  ListLinks parameters;
  InitializeList(&parameters);
  const StatusCode parsed = ParseQuery(request, &parameters);
  // A pair at fault is the method's to answer when the first pair is whole and names one that
  // answers such faults (a page names its parameter); anything else is the 500 it always was.
  const bool faulty = parsed == LOG_E_INVALID_PARAMETER && !IsListEmpty(&parameters);
  if (IsFailure(parsed) &&
      (!faulty ||
       ZELOG_CONTAINING_RECORD(parameters.Next, QueryParameter, Links)->Fault != kQueryPairTaken)) {
    FreeParameters(&parameters);
    IWebRequest_SetStatus(request, kHttpServerError);
    return;
  }
  if (IsListEmpty(&parameters)) {
    IWebRequest_SetStatus(request, kHttpBadRequest);
    return;
  }

  // The first value names the method, in full and without regard to case; its name is ignored.
  auto* first = ZELOG_CONTAINING_RECORD(parameters.Next, QueryParameter, Links);
  CountedWideString value;
  IHostServices_InitCountedWideString(host, &value, first->Value);
  const MethodTableRow* selected = nullptr;
  for (const MethodTableRow* row = table; row->Handler != nullptr; ++row) {
    if (IHostServices_EqualCountedWideStrings(host, &value, row->MethodName, 1) == 1) {
      selected = row;
      break;
    }
  }
  if (selected == nullptr || (IsFailure(parsed) && selected->AnswersQueryFaults == 0)) {
    FreeParameters(&parameters);
    IWebRequest_SetStatus(request, IsFailure(parsed) ? kHttpServerError : kHttpBadRequest);
    return;
  }

  RemoveListHead(&parameters);
  IHostServices_Free(host, first);
  selected->Handler(context1, context2, request, &parameters);
  FreeParameters(&parameters);
}

}  // namespace zelog
