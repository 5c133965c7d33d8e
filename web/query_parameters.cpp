#include "web/query_parameters.h"

#include "host/module_references.h"

namespace zelog {

namespace {

// Copies units from *position into field until stop or NUL, neither of them copied, and leaves
// *position on the unit that ended the copy. False, with the field left unterminated, when the
// text does not fit the field's 127 units.
bool CopyQueryText(const char16_t** position, char16_t stop, char16_t* field) {
  const char16_t* at = *position;
  std::uint32_t count = 0;
  for (; *at != u'\0' && *at != stop; ++at) {
    if (count == kQueryTextUnits - 1) return false;
    field[count++] = *at;
  }
  field[count] = u'\0';
  *position = at;
  return true;
}

}  // namespace

StatusCode ParseQuery(IWebRequest* request, ListLinks* parameters) {
  IHostServices* host = HostServices;
  std::uintptr_t word = 0;
  CountedWideString* query = nullptr;
  const StatusCode status = IWebRequest_GetQuery(request, &word, &query);
  if (IsFailure(status)) return status;
  if (query == nullptr || query->Buffer == nullptr || query->Length == 0) {
    return LOG_E_INVALID_PARAMETER;
  }

  // From here on the text runs to its first NUL; Length plays no further part.
  const char16_t* position = query->Buffer;
  while (*position != u'\0') {
    auto* parameter =
        static_cast<QueryParameter*>(IHostServices_Allocate(host, sizeof(QueryParameter)));
    if (parameter == nullptr) return LOG_E_NO_MEMORY;
    bool parsed = CopyQueryText(&position, u'=', parameter->Name) && *position == u'=';
    if (parsed) {
      ++position;
      parsed = *position != u'\0' && CopyQueryText(&position, u'&', parameter->Value);
    }
    if (!parsed) {
      IHostServices_Free(host, parameter);
      return LOG_E_INVALID_PARAMETER;
    }
    InsertListTail(parameters, &parameter->Links);
    if (*position == u'\0') break;
    ++position;  // past the '&'
  }
  return status;
}

void FreeParameters(ListLinks* parameters) {
  IHostServices* host = HostServices;
  while (!IsListEmpty(parameters)) {
    ListLinks* node = RemoveListHead(parameters);
    IHostServices_Free(host, ZELOG_CONTAINING_RECORD(node, QueryParameter, Links));
  }
}

const QueryParameter* FindParameter(ListLinks* parameters, const char16_t* name) {
  IHostServices* host = HostServices;
  CountedWideString wanted;
  IHostServices_InitCountedWideString(host, &wanted, name);
  for (ListLinks* node = parameters->Next; node != parameters; node = node->Next) {
    auto* parameter = ZELOG_CONTAINING_RECORD(node, QueryParameter, Links);
    CountedWideString candidate;
    IHostServices_InitCountedWideString(host, &candidate, parameter->Name);
    if (IHostServices_EqualCountedWideStrings(host, &candidate, &wanted, 1) == 1) return parameter;
  }
  return nullptr;
}

}  // namespace zelog
