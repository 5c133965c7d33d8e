// Reaching a module the COM way: load it, register it as regsvr32 would, and obtain its class
// factory through CoGetClassObject(CLSID_LogHandler) from the registry.
#pragma once

#include <string>

#include "host/log_sink.h"
#include "host/unknown.h"
#include "host/web_handler.h"
#include "platform/platform.h"

namespace zelto {

class LoadedModule {
 public:
  LoadedModule() = default;
  LoadedModule(const LoadedModule&) = delete;
  LoadedModule& operator=(const LoadedModule&) = delete;
  ~LoadedModule();  // releases what it holds; the module itself stays loaded, as COM keeps it

  // LoadLibraryA(path), DllRegisterServer, then CoGetClassObject for CLSID_LogHandler. The host
  // class objects must be registered first. False with a message saying which step failed.
  bool Load(const std::string& path, std::string* error);

  // New objects from the module's factory, each holding one reference for the caller; null
  // with a message on failure.
  zelog::IWebHandler* CreateWebHandler(std::string* error);
  zelog::ILogSink* CreateLogSink(std::string* error);

  zelog::IClassFactory* Factory() const { return factory_; }
  HMODULE Handle() const { return module_; }

 private:
  HMODULE module_ = nullptr;
  zelog::IClassFactory* factory_ = nullptr;
};

}  // namespace zelto
