#include "framework/zelto_host/log_drain.h"

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>

#include "framework/web_bridge/web_request_table.h"

namespace zelto {

namespace {

struct DrainState {
  std::mutex lock;
  std::condition_variable changed;
  bool status_set = false;  // guarded by lock

  void MarkStatusSet() {
    {
      std::lock_guard guard(lock);
      status_set = true;
    }
    changed.notify_all();
  }
};

// An IWebRequest without a query that throws its answer away and tells when the status is set.
struct DrainRecord {
  zelog::IWebRequest com;
  DrainState* state;
};

DrainState* From(zelog::IWebRequest* self) { return reinterpret_cast<DrainRecord*>(self)->state; }

// The record lives as long as the thread that runs the listing.
std::uint32_t ZELOG_CALL AddRef(zelog::IWebRequest*) { return 2; }
std::uint32_t ZELOG_CALL Release(zelog::IWebRequest*) { return 1; }
zelog::StatusCode ZELOG_CALL GetQuery(zelog::IWebRequest*, std::uintptr_t* word,
                                      zelog::CountedWideString** query) {
  if (word != nullptr) *word = 0;
  if (query != nullptr) *query = nullptr;
  return zelog::HOST_E_NOT_FOUND;
}
zelog::StatusCode ZELOG_CALL WriteText(zelog::IWebRequest*, const char*) { return zelog::LOG_S_OK; }
zelog::StatusCode ZELOG_CALL SetHeader(zelog::IWebRequest*, const char*, std::uintptr_t) {
  return zelog::LOG_S_OK;
}
zelog::StatusCode ZELOG_CALL SetStatus(zelog::IWebRequest* self, std::uint32_t) {
  From(self)->MarkStatusSet();
  return zelog::LOG_S_OK;
}

const zelog::IWebRequestVtbl kDrainVtbl = MakeWebRequestVtbl({
    .AddRef = AddRef,
    .Release = Release,
    .GetQuery = GetQuery,
    .WriteText = WriteText,
    .SetStatus = SetStatus,
    .SetHeader = SetHeader,
});

struct Drain {
  DrainState state;
  DrainRecord record{{&kDrainVtbl}, &state};
};

}  // namespace

bool DrainReportedEntries(zelog::IWebHandler* handler, std::chrono::milliseconds timeout) {
  auto drain = std::make_shared<Drain>();
  std::thread([handler, drain] {
    handler->Vtbl->HandleRequest(handler, &drain->record.com, 1, 0, 0);
    // A listing that ends without a status has run its reads, or never will.
    drain->state.MarkStatusSet();
  }).detach();
  std::unique_lock lock(drain->state.lock);
  return drain->state.changed.wait_for(lock, timeout, [&] { return drain->state.status_set; });
}

}  // namespace zelto
