#include "framework/zelto_host/write_barrier.h"

#include <charconv>
#include <string>
#include <string_view>
#include <thread>

#include "framework/web_bridge/web_request_table.h"
#include "host/status.h"

namespace zelto {

namespace {

constexpr char16_t kFileListQuery[] = u"x=Enum&path=*";

// An IWebRequest that asks for the file list and keeps the reply, to read its status.
struct BarrierRequest {
  zelog::IWebRequest com;
  zelog::CountedWideString query;
  std::string reply;
};

BarrierRequest* From(zelog::IWebRequest* self) { return reinterpret_cast<BarrierRequest*>(self); }

// The record lives on the stack of the call that hands it to HandleRequest.
std::uint32_t ZELOG_CALL AddRef(zelog::IWebRequest*) { return 2; }
std::uint32_t ZELOG_CALL Release(zelog::IWebRequest*) { return 1; }
zelog::StatusCode ZELOG_CALL GetQuery(zelog::IWebRequest* self, std::uintptr_t* word,
                                      zelog::CountedWideString** query) {
  if (word != nullptr) *word = 0;
  if (query != nullptr) *query = &From(self)->query;
  return zelog::LOG_S_OK;
}
zelog::StatusCode ZELOG_CALL WriteText(zelog::IWebRequest* self, const char* text) {
  if (text != nullptr) From(self)->reply += text;
  return zelog::LOG_S_OK;
}
zelog::StatusCode ZELOG_CALL SetHeader(zelog::IWebRequest*, const char*, std::uintptr_t) {
  return zelog::LOG_S_OK;
}
zelog::StatusCode ZELOG_CALL SetStatus(zelog::IWebRequest*, std::uint32_t) {
  return zelog::LOG_S_OK;
}

const zelog::IWebRequestVtbl kBarrierVtbl = MakeWebRequestVtbl({
    .AddRef = AddRef,
    .Release = Release,
    .GetQuery = GetQuery,
    .WriteText = WriteText,
    .SetStatus = SetStatus,
    .SetHeader = SetHeader,
});

// The reply carries the status of the module's request as <z:status>hex</z:status>; a reply
// without one (no memory for the query, a refused request) confirms nothing.
bool ReplySucceeded(std::string_view reply) {
  constexpr std::string_view kOpen = "<z:status>";
  const std::size_t start = reply.rfind(kOpen);
  if (start == std::string_view::npos) return false;
  const std::string_view rest = reply.substr(start + kOpen.size());
  zelog::StatusCode status = 0;
  const auto [end, failure] = std::from_chars(rest.data(), rest.data() + rest.size(), status, 16);
  const std::string_view after(end, static_cast<std::size_t>(rest.data() + rest.size() - end));
  return failure == std::errc() && after.starts_with("</") && !zelog::IsFailure(status);
}

}  // namespace

bool RunWriteBarrier(zelog::IWebHandler* handler) {
  std::u16string text(kFileListQuery);
  BarrierRequest request{{&kBarrierVtbl}, {}, {}};
  request.query.Length = static_cast<std::uint16_t>(text.size() * sizeof(char16_t));
  request.query.MaximumLength = static_cast<std::uint16_t>(request.query.Length + sizeof(char16_t));
  request.query.Buffer = text.data();
  const zelog::StatusCode handled = handler->Vtbl->HandleRequest(handler, &request.com, 1, 0, 0);
  return !zelog::IsFailure(handled) && ReplySucceeded(request.reply);
}

bool WriteBarrier::WaitForEarlierEntries(std::chrono::steady_clock::time_point deadline) {
  MutexLock lock(lock_);
  // A barrier running now may have begun before this thread's entries were queued.
  const std::uint64_t needed = started_ + 1;
  for (;;) {
    if (succeeded_ >= needed) return true;
    if (!running_) {
      running_ = true;
      const std::uint64_t mine = ++started_;
      lock.Unlock();
      const bool succeeded = RunWriteBarrier(handler_);
      lock.Lock();
      running_ = false;
      if (succeeded && mine > succeeded_) succeeded_ = mine;
      finished_.SignalAll();
      if (succeeded) return true;
      if (std::chrono::steady_clock::now() >= deadline) return false;
      // A failure that is not a timeout (no memory) would come straight back.
      lock.Unlock();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      lock.Lock();
      continue;
    }
    if (!finished_.WaitUntil(lock_, deadline) && succeeded_ < needed && running_) {
      return false;
    }
  }
}

}  // namespace zelto
