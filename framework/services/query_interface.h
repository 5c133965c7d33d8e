// The QueryInterface of the host's objects: each offers IUnknown and one interface of its own.
#pragma once

#include "host/identifiers.h"
#include "host/status.h"

namespace zelto {

// Unknown interfaces answer HOST_E_INVALID_PARAMETER: a COM HRESULT such as E_NOINTERFACE
// would read as success under the StatusCode rule. The out pointer is null on failure.
template <typename Object>
zelog::StatusCode AnswerQueryInterface(Object* self, const GUID* iid, void** out, const GUID& own) {
  if (out == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  *out = nullptr;
  if (self == nullptr || iid == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  if (!zelog::IsEqualId(iid, &zelog::IID_IUnknown) && !zelog::IsEqualId(iid, &own)) {
    return zelog::HOST_E_INVALID_PARAMETER;
  }
  self->Vtbl->AddRef(self);
  *out = self;
  return zelog::LOG_S_OK;
}

}  // namespace zelto
