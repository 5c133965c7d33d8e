#include "framework/web_bridge/connection_request.h"

#include <civetweb.h>

#include <algorithm>
#include <cstring>
#include <deque>
#include <thread>

#include "framework/web_bridge/ascii_text.h"
#include "framework/web_bridge/http_date.h"
#include "framework/web_bridge/utf16_text.h"
#include "framework/web_bridge/web_request_table.h"

namespace zelto {

using zelog::StatusCode;

namespace {

// The bridge frames every body and dates every answer itself; a handler's own framing
// headers would contradict it.
bool IsBridgeHeader(std::string_view name) {
  return EqualsIgnoringAsciiCase(name, "Transfer-Encoding") ||
         EqualsIgnoringAsciiCase(name, "Content-Length") ||
         EqualsIgnoringAsciiCase(name, "Connection") || EqualsIgnoringAsciiCase(name, "Date");
}

bool HasLineBreak(std::string_view text) {
  return text.find_first_of("\r\n") != std::string_view::npos;
}

// "<hex>\r\n", as snprintf's "%zx\r\n" would give it but without its cost on every piece.
void AppendChunkSizeLine(std::size_t length, std::string* out) {
  char digits[2 * sizeof length];
  std::size_t count = 0;
  do {
    digits[count++] = "0123456789abcdef"[length & 0xF];
    length >>= 4;
  } while (length != 0);
  while (count > 0) out->push_back(digits[--count]);
  out->append("\r\n");
}

// Waiting pieces go out at once when this much has gathered, and no chunk is longer: a chunk
// per piece cost a listing a third more bytes on the wire than its body.
constexpr std::size_t kSendBytes = 16 * 1024;

// One thread for the whole process sends the pieces whose delay is up, first come first
// served: every delay is the same, so the order of scheduling is the order of the deadlines.
// It never holds its own lock while it sends, so one slow client delays no other request.
class DelayedSender {
 public:
  static DelayedSender& Instance() {
    static DelayedSender* sender = new DelayedSender;  // its thread runs until the process ends
    return *sender;
  }

  void Schedule(ConnectionRequest* request) {
    MutexLock guard(lock_);
    due_.push_back(
        {request, std::chrono::steady_clock::now() + ConnectionRequest::kMostPieceDelay});
    work_.Signal();
  }

  // Once it returns, the sender neither holds nor will touch request.
  void Cancel(ConnectionRequest* request) {
    MutexLock guard(lock_);
    std::erase_if(due_, [request](const Due& due) { return due.request == request; });
    while (sending_ == request) sent_.Wait(lock_);
  }

 private:
  struct Due {
    ConnectionRequest* request;
    std::chrono::steady_clock::time_point deadline;
  };

  DelayedSender() {
    std::thread([this] { Run(); }).detach();
  }

  void Run() {
    MutexLock guard(lock_);
    while (true) {
      if (due_.empty()) {
        work_.Wait(lock_);
        continue;
      }
      if (std::chrono::steady_clock::now() < due_.front().deadline) {
        work_.WaitUntil(lock_, due_.front().deadline);
        continue;
      }
      ConnectionRequest* request = due_.front().request;
      sending_ = request;
      due_.pop_front();
      guard.Unlock();
      request->SendWaiting();
      guard.Lock();
      sending_ = nullptr;
      sent_.SignalAll();
    }
  }

  Mutex lock_;
  CondVar work_;  // something is due
  CondVar sent_;  // sending_ changed
  std::deque<Due> due_ GUARDED_BY(lock_);
  ConnectionRequest* sending_ GUARDED_BY(lock_) = nullptr;
};

}  // namespace

ConnectionRequest::ConnectionRequest(mg_connection* connection,
                                     std::optional<std::string_view> query)
    : record_{{&kVtbl}, this}, connection_(connection) {
  const mg_request_info* info = mg_get_request_info(connection);
  // HTTP/1.0 has no chunked transfer; there the end of the connection ends the body.
  chunked_ = !(info != nullptr && info->http_version != nullptr &&
               std::strcmp(info->http_version, "1.0") == 0);
  // CivetWeb would keep an HTTP/1.0 client's connection open if it asked for that.
  if (!chunked_) mg_disable_connection_keep_alive(connection);
  if (query) {
    has_query_ = true;
    query_text_ = Utf8ToUtf16(*query);
    if (query_text_.size() > kMaximumQueryUnits) query_text_.resize(kMaximumQueryUnits);
    query_.Length = static_cast<std::uint16_t>(query_text_.size() * sizeof(char16_t));
    query_.MaximumLength = static_cast<std::uint16_t>(query_.Length + sizeof(char16_t));
    query_.Buffer = query_text_.data();  // the string's own NUL ends the text
  }
}

ConnectionRequest::~ConnectionRequest() {
  if (ever_scheduled_) DelayedSender::Instance().Cancel(this);
}

ConnectionRequest* ConnectionRequest::From(zelog::IWebRequest* self) {
  return reinterpret_cast<Record*>(self)->owner;
}

// The record belongs to the bridge's request call, so counting never frees it.
std::uint32_t ConnectionRequest::AddRef(zelog::IWebRequest* self) {
  return From(self)->references_.fetch_add(1, std::memory_order_relaxed) + 1;
}

std::uint32_t ConnectionRequest::Release(zelog::IWebRequest* self) {
  return From(self)->references_.fetch_sub(1, std::memory_order_acq_rel) - 1;
}

StatusCode ConnectionRequest::GetQuery(zelog::IWebRequest* self, std::uintptr_t* word,
                                       zelog::CountedWideString** query) {
  ConnectionRequest* request = From(self);
  if (word != nullptr) *word = 0;
  if (!request->has_query_) {
    if (query != nullptr) *query = nullptr;
    return zelog::HOST_E_NOT_FOUND;
  }
  if (query != nullptr) *query = &request->query_;
  return zelog::LOG_S_OK;
}

StatusCode ConnectionRequest::SetStatus(zelog::IWebRequest* self, std::uint32_t status) {
  ConnectionRequest* request = From(self);
  if (request->headers_sent_) return zelog::HOST_E_UNAVAILABLE;
  if (status < 100 || status > 599) return zelog::HOST_E_INVALID_PARAMETER;
  request->status_ = status;
  return zelog::LOG_S_OK;
}

StatusCode ConnectionRequest::SetHeader(zelog::IWebRequest* self, const char* name,
                                        std::uintptr_t value) {
  ConnectionRequest* request = From(self);
  const auto* text = reinterpret_cast<const char*>(value);
  if (name == nullptr || text == nullptr || *name == '\0' || HasLineBreak(name) ||
      HasLineBreak(text)) {
    return zelog::HOST_E_INVALID_PARAMETER;
  }
  if (request->headers_sent_) return zelog::HOST_E_UNAVAILABLE;
  if (!IsBridgeHeader(name)) request->headers_.emplace_back(name, text);
  return zelog::LOG_S_OK;
}

StatusCode ConnectionRequest::WriteText(zelog::IWebRequest* self, const char* text) {
  ConnectionRequest* request = From(self);
  if (text == nullptr) return zelog::HOST_E_INVALID_PARAMETER;
  request->SendHeadersIfDue();
  const std::size_t length = std::strlen(text);
  // An empty chunk would end the body early.
  if (length == 0) {
    MutexLock guard(request->send_lock_);
    return request->broken_ ? zelog::HOST_E_UNAVAILABLE : zelog::LOG_S_OK;
  }
  return request->Send(text, length) ? zelog::LOG_S_OK : zelog::HOST_E_UNAVAILABLE;
}

void ConnectionRequest::SendHeadersIfDue() {
  if (headers_sent_) return;
  headers_sent_ = true;
  MutexLock guard(send_lock_);
  sent_status_ = status_ != 0 ? static_cast<int>(status_) : 500;
  if (mg_response_header_start(connection_, sent_status_) != 0) {
    broken_ = true;
    return;
  }
  for (const auto& [name, value] : headers_) {
    mg_response_header_add(connection_, name.c_str(), value.c_str(), -1);
  }
  if (chunked_) mg_response_header_add(connection_, "Transfer-Encoding", "chunked", -1);
  mg_response_header_add(connection_, "Date", HttpDate(std::chrono::system_clock::now()).c_str(),
                         -1);
  if (mg_response_header_send(connection_) != 0) broken_ = true;
}

bool ConnectionRequest::Send(const char* bytes, std::size_t length) {
  {
    MutexLock guard(send_lock_);
    if (broken_) return false;
    if (waiting_.size() + length >= kSendBytes) {
      // A piece that fills a chunk by itself goes out from where it lies, not first copied.
      if (waiting_.empty()) {
        WriteBodyLocked(std::string_view(bytes, length));
      } else {
        waiting_.append(bytes, length);
        SendWaitingLocked();
      }
      return !broken_;
    }
    waiting_.append(bytes, length);
    if (send_due_) return true;
    send_due_ = true;
  }
  ever_scheduled_ = true;
  DelayedSender::Instance().Schedule(this);
  return true;
}

void ConnectionRequest::SendWaiting() {
  MutexLock guard(send_lock_);
  send_due_ = false;
  SendWaitingLocked();
}

void ConnectionRequest::SendWaitingLocked() {
  WriteBodyLocked(waiting_);
  waiting_.clear();
}

void ConnectionRequest::WriteBodyLocked(std::string_view body) {
  if (body.empty() || broken_) return;
  if (!chunked_) {
    if (mg_write(connection_, body.data(), body.size()) <= 0) broken_ = true;
    return;
  }
  // Every chunk of the body framed one after another in one buffer, so that the whole body
  // costs the connection one write however many chunks it makes.
  framed_.clear();
  for (std::size_t at = 0; at < body.size(); at += kSendBytes) {
    const std::size_t length = std::min(kSendBytes, body.size() - at);
    AppendChunkSizeLine(length, &framed_);
    framed_.append(body.substr(at, length));
    framed_.append("\r\n");
  }
  if (mg_write(connection_, framed_.data(), framed_.size()) <= 0) broken_ = true;
}

int ConnectionRequest::Finish() {
  SendHeadersIfDue();
  if (ever_scheduled_) DelayedSender::Instance().Cancel(this);
  MutexLock guard(send_lock_);
  SendWaitingLocked();
  if (chunked_ && !broken_) {
    static constexpr char kLastChunk[] = "0\r\n\r\n";
    if (mg_write(connection_, kLastChunk, sizeof kLastChunk - 1) <= 0) broken_ = true;
  }
  // An answer cut short ends its connection: the next answer on it would be read as its rest.
  if (broken_) mg_disable_connection_keep_alive(connection_);
  return sent_status_;
}

const zelog::IWebRequestVtbl ConnectionRequest::kVtbl = MakeWebRequestVtbl({
    .AddRef = &ConnectionRequest::AddRef,
    .Release = &ConnectionRequest::Release,
    .GetQuery = &ConnectionRequest::GetQuery,
    .WriteText = &ConnectionRequest::WriteText,
    .SetStatus = &ConnectionRequest::SetStatus,
    .SetHeader = &ConnectionRequest::SetHeader,
});

}  // namespace zelto
