// An IWebHandler whose HandleRequest runs whatever the test gives it, for driving the web
// bridge without the module.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "host/web_handler.h"

namespace zelto::testing {

// Stands in for a COM-style object: callers hold a pointer to com and call through kVtbl, and the
// static functions find their way back to the owner with From. The test owns the object, which
// must outlive the pointers it gives out.
class FakeWebHandler {
 public:
  using Body = std::function<void(zelog::IWebRequest* request, std::uint32_t context1,
                                  std::uint32_t context2, std::uint32_t fourth)>;

  explicit FakeWebHandler(std::u16string path, Body body = {})
      : record_{{&kVtbl}, this}, path_(std::move(path)), body_(std::move(body)) {}

  // Adds no reference for the caller.
  zelog::IWebHandler* Handler() { return &record_.com; }
  // Takes no lock, so call it while no request is running.
  void SetBody(Body body) { body_ = std::move(body); }
  int Calls() const { return calls_.load(); }
  int References() const { return references_.load(); }

 private:
  // com must stay the first field: From casts a pointer to it into a pointer to the whole Record.
  struct Record {
    zelog::IWebHandler com;
    FakeWebHandler* owner;
  };
  static FakeWebHandler* From(zelog::IWebHandler* self) {
    return reinterpret_cast<Record*>(self)->owner;
  }
  static zelog::StatusCode ZELOG_CALL QueryInterface(zelog::IWebHandler*, const GUID*, void** out) {
    *out = nullptr;
    return zelog::LOG_E_NO_INTERFACE;
  }
  static std::uint32_t ZELOG_CALL AddRef(zelog::IWebHandler* self) {
    return ++From(self)->references_;
  }
  // Only counts and never deletes, so a test can compare References() with the starting 1 to see
  // whether AddRef and Release were balanced.
  static std::uint32_t ZELOG_CALL Release(zelog::IWebHandler* self) {
    return --From(self)->references_;
  }
  // Lengths are in bytes and no NUL is written. With a 10-character path and a MaximumLength of
  // 12, 6 characters are copied and Length is 20, the size of the full path.
  static zelog::StatusCode ZELOG_CALL Describe(zelog::IWebHandler* self, std::uint32_t,
                                               std::uint32_t, std::uint32_t* flags,
                                               zelog::CountedWideString* path, GUID* kind) {
    const std::u16string& text = From(self)->path_;
    const std::size_t bytes = text.size() * sizeof(char16_t);
    for (std::size_t i = 0; i < text.size() && (i + 1) * 2 <= path->MaximumLength; ++i) {
      path->Buffer[i] = text[i];
    }
    path->Length = static_cast<std::uint16_t>(bytes);
    *kind = zelog::GUID_WebHandlerKind;
    *flags = 3;
    return zelog::LOG_S_OK;
  }
  static zelog::StatusCode ZELOG_CALL HandleRequest(zelog::IWebHandler* self,
                                                    zelog::IWebRequest* request,
                                                    std::uint32_t context1, std::uint32_t context2,
                                                    std::uint32_t fourth) {
    FakeWebHandler* handler = From(self);
    ++handler->calls_;
    // Without a body the call is still counted and succeeds.
    if (handler->body_) handler->body_(request, context1, context2, fourth);
    return zelog::LOG_S_OK;
  }
  // Filled by position, so the order must follow the slots of IWebHandlerVtbl.
  static constexpr zelog::IWebHandlerVtbl kVtbl = {QueryInterface, AddRef, Release, Describe,
                                                   HandleRequest};

  Record record_;
  std::u16string path_;
  Body body_;
  // Atomic, so a test can read it while another thread is in HandleRequest.
  std::atomic<int> calls_{0};
  std::atomic<int> references_{1};
};

}  // namespace zelto::testing
