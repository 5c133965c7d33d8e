#include "web/query_parameters.h"

#include <cstddef>

#include "host/module_references.h"

namespace zelog {

namespace {

// The most pairs a query may hold: a browser's page asks with a dozen; more are one fault.
constexpr std::uint32_t kMostQueryPairs = 64;

const char16_t* EndOfUnits(const char16_t* at, char16_t stop) {
  while (*at != u'\0' && *at != stop) ++at;
  return at;
}

// One pair from *position: its name runs to the first '=' (an '&' before it belongs to the
// name), its value from there to the next '&'. *position is left past that '&', or on the NUL.
// Null when out of memory.
QueryParameter* NextPair(IHostServices* host, const char16_t** position) {
  const char16_t* nameEnd = EndOfUnits(*position, u'=');
  const bool hasValue = *nameEnd == u'=' && nameEnd[1] != u'\0';
  const char16_t* valueBegin = *nameEnd == u'=' ? nameEnd + 1 : nameEnd;
  const char16_t* valueEnd = EndOfUnits(valueBegin, u'&');
  const std::uintptr_t valueUnits = static_cast<std::uintptr_t>(valueEnd - valueBegin);
  const bool valueFits = valueUnits <= kQueryMostValueUnits;
  const std::uintptr_t kept = valueFits ? valueUnits : 0;
  const std::uintptr_t bytes = offsetof(QueryParameter, Value) + (kept + 1) * sizeof(char16_t);
  auto* parameter = static_cast<QueryParameter*>(IHostServices_Allocate(host, bytes));
  if (parameter == nullptr) return nullptr;

  const std::ptrdiff_t nameUnits = nameEnd - *position;
  const std::ptrdiff_t keptName =
      nameUnits < static_cast<std::ptrdiff_t>(kQueryNameUnits) ? nameUnits : kQueryNameUnits - 1;
  for (std::ptrdiff_t i = 0; i < keptName; ++i) parameter->Name[i] = (*position)[i];
  parameter->Name[keptName] = u'\0';
  // The value runs past the record's one declared unit, into what was allocated for it.
  char16_t* value = reinterpret_cast<char16_t*>(reinterpret_cast<char*>(parameter) +
                                                offsetof(QueryParameter, Value));
  for (std::uintptr_t i = 0; i < kept; ++i) value[i] = valueBegin[i];
  value[kept] = u'\0';

  parameter->Fault = kQueryPairTaken;
  if (!hasValue) {
    parameter->Fault = kQueryNoValue;
  } else if (nameUnits > static_cast<std::ptrdiff_t>(kQueryNameUnits - 1)) {
    parameter->Fault = kQueryNameTooLong;
  } else if (!valueFits) {
    parameter->Fault = kQueryValueTooLong;
  }
  *position = *valueEnd == u'&' ? valueEnd + 1 : valueEnd;
  return parameter;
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
  bool faulty = false;
  std::uint32_t pairs = 0;
  while (*position != u'\0') {
    QueryParameter* parameter = NextPair(host, &position);
    if (parameter == nullptr) return LOG_E_NO_MEMORY;
    if (++pairs == kMostQueryPairs && *position != u'\0') {
      parameter->Fault = kQueryNoValue;  // the rest is not read: the pair at the limit is named
      position = EndOfUnits(position, u'\0');
    }
    faulty = faulty || parameter->Fault != kQueryPairTaken;
    InsertListTail(parameters, &parameter->Links);
  }
  return faulty ? LOG_E_INVALID_PARAMETER : status;
}

void FreeParameters(ListLinks* parameters) {
  IHostServices* host = HostServices;
  while (!IsListEmpty(parameters)) {
    ListLinks* node = RemoveListHead(parameters);
    IHostServices_Free(host, ZELOG_CONTAINING_RECORD(node, QueryParameter, Links));
  }
}

const QueryParameter* FirstFaultyParameter(ListLinks* parameters) {
  for (ListLinks* node = parameters->Next; node != parameters; node = node->Next) {
    auto* parameter = ZELOG_CONTAINING_RECORD(node, QueryParameter, Links);
    if (parameter->Fault != kQueryPairTaken) return parameter;
  }
  return nullptr;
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
