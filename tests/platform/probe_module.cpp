// A tiny in-process server: tells of its DllMain calls through debug output and hands out one
// static class object, whose references it counts.
#include <atomic>

#include "platform/platform.h"

// Gives the loader and COM tests a library whose steps can be followed from outside. DllMain keeps
// the handle it gets for ProbeModuleHandle, and DllGetClassObject adds a reference to the static
// object with each call. Two macros select variants, one that refuses to attach and one without
// DllGetClassObject. Exports have C linkage so that GetProcAddress finds them by their plain
// names.
#define PROBE_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

std::atomic<std::uint32_t> references{0};
HMODULE self = nullptr;

HRESULT QueryInterface(IUnknown* object, const GUID*, void** out) {
  object->lpVtbl->AddRef(object);
  *out = object;
  return S_OK;
}
std::uint32_t AddRef(IUnknown*) { return ++references; }
// Nothing is freed at zero, since classObject is static.
std::uint32_t Release(IUnknown*) { return --references; }

const IUnknownVtbl classObjectVtbl{QueryInterface, AddRef, Release};
IUnknown classObject{&classObjectVtbl};

}  // namespace

PROBE_EXPORT BOOL DllMain(HINSTANCE module, DWORD reason, void*) {
  switch (reason) {
    case DLL_PROCESS_ATTACH:
      self = module;
      OutputDebugStringA("probe attach\n");
#ifdef PROBE_REFUSES_ATTACH
      return FALSE;
#else
      return TRUE;
#endif
    case DLL_PROCESS_DETACH:
      OutputDebugStringA("probe detach\n");
      return TRUE;
    default:
      return TRUE;
  }
}

#ifndef PROBE_WITHOUT_CLASS_OBJECT
PROBE_EXPORT HRESULT DllGetClassObject(REFCLSID, REFIID iid, void** out) {
  OutputDebugStringA("probe class object\n");
  return QueryInterface(&classObject, &iid, out);
}
#endif

// Adds no reference, so callers must not release what they get here.
PROBE_EXPORT IUnknown* ProbeClassObject() { return &classObject; }
PROBE_EXPORT std::uint32_t ProbeReferences() { return references.load(); }
PROBE_EXPORT HMODULE ProbeModuleHandle() { return self; }
