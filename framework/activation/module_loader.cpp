/*
 * Loads a module library, lets it register itself and keeps the class factory that COM then
 * returns for it. Load runs its steps in a fixed order and sets factory_ only after the last one
 * succeeds, so a non-null factory_ marks a module that can create objects. Both Create methods go
 * through that factory and give null with a message while there is none. The failure texts pass
 * through Fail, which accepts a null error pointer.
 */
#include "framework/activation/module_loader.h"

#include <fstream>
#include <string_view>

#include "framework/services/status_text.h"
#include "host/identifiers.h"

namespace zelto {
namespace {

// The export as a module offers it; the system headers of Windows declare no type for it.
using RegisterServerFunction = HRESULT(ZELOG_CALL*)();

void Fail(std::string* error, std::string message) {
  if (error != nullptr) *error = std::move(message);
}

// Interface and iid must name the same interface: the untyped pointer that comes back is cast
// without a check.
template <typename Interface>
Interface* CreateObject(zelog::IClassFactory* factory, const GUID& iid, const char* what,
                        std::string* error) {
  if (factory == nullptr) {
    Fail(error, std::string("no module loaded to create ") + what);
    return nullptr;
  }
  void* object = nullptr;
  const zelog::StatusCode status = factory->Vtbl->CreateInstance(factory, nullptr, &iid, &object);
  // A null object counts as a failure even under a success status, so a caller gets either a
  // pointer to use or null with a message.
  if (zelog::IsFailure(status) || object == nullptr) {
    Fail(error, std::string("CreateInstance for ") + what + " failed with " + StatusText(status));
    return nullptr;
  }
  return static_cast<Interface*>(object);
}

// An ELF shared object or a Windows DLL begins so; a file that does not is no library at all.
bool StartsLikeALibrary(const std::string& path) {
  // The array starts zeroed, so a file that is missing or shorter than four bytes simply matches
  // neither signature.
  char magic[4] = {};
  std::ifstream(path, std::ios::binary).read(magic, sizeof magic);
  return std::string_view(magic, 4) ==
             "\x7F"
             "ELF" ||
         std::string_view(magic, 2) == "MZ";
}

// What a failed LoadLibraryA means to the operator who named the file, in words.
std::string LoadFailureText(const std::string& path, DWORD code) {
  switch (code) {
    case ERROR_BAD_EXE_FORMAT:
      return StartsLikeALibrary(path)
                 ? path +
                       " cannot be loaded: a library, but built for another system or "
                       "machine, or a library it needs is missing"
                 : path + " is not a zelto-log module: not a shared library at all";
    case ERROR_MOD_NOT_FOUND:
      return path + " cannot be loaded: it, or a library it needs, was not found";
    case ERROR_DLL_INIT_FAILED:
      return path + " cannot be loaded: its DllMain refused to start";
    default:
      return path + ": LoadLibraryA failed with error " + std::to_string(code);
  }
}

}  // namespace

LoadedModule::~LoadedModule() {
  if (factory_ != nullptr) factory_->Vtbl->Release(factory_);
}

bool LoadedModule::Load(const std::string& path, std::string* error) {
  if (factory_ != nullptr) {
    Fail(error, "a module is already loaded");
    return false;
  }
  // The factory and the objects it makes are used from any thread of the host.
  const HRESULT initialised = ::CoInitializeEx(nullptr, COINIT_MULTITHREADED);
  // RPC_E_CHANGED_MODE means that COM already runs on this thread in another apartment model,
  // which is enough to go on.
  if (FAILED(initialised) && initialised != RPC_E_CHANGED_MODE) {
    Fail(error,
         "CoInitializeEx failed with " + StatusText(static_cast<std::uint32_t>(initialised)));
    return false;
  }
  module_ = ::LoadLibraryA(path.c_str());
  if (module_ == nullptr) {
    // The error code is fetched as an argument, before LoadFailureText may open the file and so
    // overwrite it.
    Fail(error, LoadFailureText(path, ::GetLastError()));
    return false;
  }
  auto registerServer =
      reinterpret_cast<RegisterServerFunction>(::GetProcAddress(module_, "DllRegisterServer"));
  if (registerServer == nullptr) {
    Fail(error,
         path + " is not a zelto-log module: a library, but it exports no DllRegisterServer");
    return false;
  }
  // This has to come before CoGetClassObject, which finds the handler through what the module
  // registers here.
  const HRESULT registered = registerServer();
  if (FAILED(registered)) {
    Fail(error, path + ": DllRegisterServer failed with " +
                    StatusText(static_cast<std::uint32_t>(registered)));
    return false;
  }
  void* factory = nullptr;
  const HRESULT found = ::CoGetClassObject(zelog::CLSID_LogHandler, CLSCTX_INPROC_SERVER, nullptr,
                                           zelog::IID_IClassFactory, &factory);
  if (FAILED(found) || factory == nullptr) {
    Fail(error, path +
                    " is not a zelto-log module: it registers no zelto-log handler "
                    "(CoGetClassObject answered " +
                    StatusText(static_cast<std::uint32_t>(found)) + ")");
    return false;
  }
  // The reference that came with the factory now belongs to this object, and the destructor
  // releases it.
  factory_ = static_cast<zelog::IClassFactory*>(factory);
  return true;
}

zelog::IWebHandler* LoadedModule::CreateWebHandler(std::string* error) {
  return CreateObject<zelog::IWebHandler>(factory_, zelog::IID_IWebHandler, "IWebHandler", error);
}

zelog::ILogSink* LoadedModule::CreateLogSink(std::string* error) {
  return CreateObject<zelog::ILogSink>(factory_, zelog::IID_ILogSink, "ILogSink", error);
}

}  // namespace zelto
