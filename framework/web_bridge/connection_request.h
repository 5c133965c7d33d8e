// The IWebRequest handed to a web handler for one request on one CivetWeb connection. What each
// slot promises the module is written in host/web_request.h.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "framework/services/mutex.h"
#include "host/web_request.h"

struct mg_connection;

namespace zelto {

// Status and headers are collected until the first body piece (or the end), then go out
// before it; the body goes out as the handler writes it, with chunked transfer on HTTP/1.1.
// Pieces written in quick succession share a chunk and a system call: a piece waits
// kMostPieceDelay (or until 16 KiB are waiting, or the end) before it is handed to the
// connection, in chunks of at most 16 KiB, so a listing of many small pieces is neither one
// send nor one chunk's framing per piece, and nothing
// is held while the handler waits for something else. One thread sends the delayed pieces of
// every answer, so a client that stops reading can hold up the delayed pieces of the others
// for as long as CivetWeb waits on its connection; each handler's own sends (16 KB, the end)
// are not held up. Lives for one HandleRequest call: the handler may not keep it.
class ConnectionRequest {
 public:
  // query: the raw text after '?', or nullopt when the request has none.
  ConnectionRequest(mg_connection* connection, std::optional<std::string_view> query);
  ~ConnectionRequest();
  ConnectionRequest(const ConnectionRequest&) = delete;
  ConnectionRequest& operator=(const ConnectionRequest&) = delete;

  zelog::IWebRequest* Request() { return &record_.com; }

  // Ends the response: sends status and headers if they are still due (500 when the handler
  // set no status) and ends the body, an empty one included. Returns the status sent.
  int Finish();

  // The longest query that a CountedWideString can describe with its NUL, in UTF-16 units.
  static constexpr std::size_t kMaximumQueryUnits = 32766;

  // The longest a written piece waits for company before it is sent.
  static constexpr std::chrono::microseconds kMostPieceDelay{1000};

  // Sends what waits; called by the bridge's delayed sender once a piece's delay is up.
  void SendWaiting();

 private:
  struct Record {
    zelog::IWebRequest com;
    ConnectionRequest* owner;
  };
  static ConnectionRequest* From(zelog::IWebRequest* self);

  static std::uint32_t ZELOG_CALL AddRef(zelog::IWebRequest* self);
  static std::uint32_t ZELOG_CALL Release(zelog::IWebRequest* self);
  static zelog::StatusCode ZELOG_CALL GetQuery(zelog::IWebRequest* self, std::uintptr_t* word,
                                               zelog::CountedWideString** query);
  static zelog::StatusCode ZELOG_CALL WriteText(zelog::IWebRequest* self, const char* text);
  static zelog::StatusCode ZELOG_CALL SetStatus(zelog::IWebRequest* self, std::uint32_t status);
  static zelog::StatusCode ZELOG_CALL SetHeader(zelog::IWebRequest* self, const char* name,
                                                std::uintptr_t value);
  static const zelog::IWebRequestVtbl kVtbl;

  void SendHeadersIfDue();
  bool Send(const char* bytes, std::size_t length);
  void SendWaitingLocked() REQUIRES(send_lock_);
  // Sends body now, as chunks of at most kSendBytes when chunked.
  void WriteBodyLocked(std::string_view body) REQUIRES(send_lock_);

  Record record_;
  std::atomic<std::uint32_t> references_{1};
  mg_connection* connection_;
  bool has_query_ = false;
  std::u16string query_text_;
  zelog::CountedWideString query_{};
  bool chunked_ = true;
  std::uint32_t status_ = 0;
  std::vector<std::pair<std::string, std::string>> headers_;
  bool headers_sent_ = false;
  // The handler's thread and the delayed sender both send; send_lock_ orders them.
  Mutex send_lock_;
  std::string waiting_ GUARDED_BY(send_lock_);    // body bytes not yet sent
  std::string framed_ GUARDED_BY(send_lock_);     // the chunks being sent
  bool send_due_ GUARDED_BY(send_lock_) = false;  // the delayed sender will send waiting_
  bool ever_scheduled_ = false;                   // the handler's thread only
  bool broken_ GUARDED_BY(send_lock_) = false;    // the client went away: nothing more is sent
  int sent_status_ = 0;
};

}  // namespace zelto
