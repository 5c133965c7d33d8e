#include "framework/web_bridge/web_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <microhttpd.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <optional>
#include <thread>

#include "framework/services/mutex.h"
#include "framework/web_bridge/answer_sink.h"
#include "framework/web_bridge/ascii_text.h"
#include "framework/web_bridge/bind_failure.h"
#include "framework/web_bridge/digest_guard.h"
#include "framework/web_bridge/exchange.h"
#include "framework/web_bridge/follower_groups.h"
#include "framework/web_bridge/handler_pool.h"
#include "framework/web_bridge/handler_request.h"
#include "framework/web_bridge/header_checks.h"
#include "framework/web_bridge/listen_address.h"
#include "framework/web_bridge/request_guard.h"
#include "framework/web_bridge/response_stream.h"
#include "framework/web_bridge/timer_thread.h"
#include "framework/web_bridge/tls_settings.h"
#include "framework/web_bridge/utf16_text.h"

namespace zelto {

std::size_t DefaultEventThreads() {
  return std::clamp<std::size_t>(std::thread::hardware_concurrency() * 3 / 4, 1, 16);
}

std::size_t DefaultWebThreads(std::size_t event_threads) {
  const std::size_t handlers = std::clamp<std::size_t>(std::thread::hardware_concurrency(), 4, 16);
  return std::max<std::size_t>(handlers - std::min(handlers, event_threads - 1), 4);
}

namespace {

struct Route {
  std::string path;
  zelog::IWebHandler* handler = nullptr;  // a module's GET route
  HostRoute answer;                       // one of the host's own routes
  const char* method = "GET";             // the method the route answers
};

// The library's connection memory: the request head, the answer's head and the buffer the body
// is sent from. The library zeroes all of it between requests, so every kept-alive connection
// holds all of it: 16 KiB is 160 MB for ten thousand followers. kMostHeaderBytes leaves room
// in it for an answer's head.
constexpr std::size_t kConnectionMemory = 16 * 1024;

// What the system may hold of one connection's answers before they are sent. Left to itself a
// loopback connection takes 2.8 MB from a client that reads nothing (its receive buffer 4 KB),
// and a listing reads its file for that long; 128 KiB (the system doubles it) still keeps a
// fast client's pages flowing at once.
constexpr int kSendBufferBytes = 128 * 1024;

// How long a stop lets answers already made go out before it ends their connections.
constexpr std::chrono::milliseconds kStopGrace{1000};

// A chunk of a streamed answer; the library asks for no more at once.
constexpr std::size_t kStreamBlock = ResponseStream::kSendBytes;

FixedAnswer RefusalAnswer(int status, std::string reason, bool close = false,
                          std::vector<std::pair<std::string, std::string>> headers = {}) {
  FixedAnswer answer;
  answer.status = status;
  answer.body = std::move(reason) + "\n";
  answer.headers = std::move(headers);
  answer.close = close;
  return answer;
}

FixedAnswer Stopping() {
  return RefusalAnswer(503, "zelto-host is stopping; nothing of this request was taken", true,
                       {{"Retry-After", "5"}});
}

std::string ClientAddress(MHD_Connection* connection) {
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
  if (info == nullptr || info->client_addr == nullptr) return "?";
  char text[INET6_ADDRSTRLEN] = "";
  const sockaddr* address = info->client_addr;
  if (address->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text,
              sizeof text);
  } else {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  }
  return text;
}

std::optional<std::string_view> Header(MHD_Connection* connection, const char* name) {
  const char* value = MHD_lookup_connection_value(connection, MHD_HEADER_KIND, name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

// Whether a comma-separated header value holds token, in any case.
bool HasToken(std::optional<std::string_view> value, std::string_view token) {
  if (!value) return false;
  std::string_view rest = *value;
  while (!rest.empty()) {
    const std::size_t comma = rest.find(',');
    std::string_view item = rest.substr(0, comma);
    while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
    while (!item.empty() && (item.back() == ' ' || item.back() == '\t')) item.remove_suffix(1);
    if (EqualsIgnoringAsciiCase(item, token)) return true;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  return false;
}

MHD_Result CollectField(void* list, MHD_ValueKind, const char* name, std::size_t name_size,
                        const char* value, std::size_t value_size) {
  static_cast<std::vector<HeaderLine>*>(list)->push_back(
      {std::string_view(name, name_size),
       std::string_view(value != nullptr ? value : name + name_size, value_size)});
  return MHD_YES;
}

std::string ContentTypeOfFile(const std::filesystem::path& path) {
  const std::string extension = path.extension().string();
  if (extension == ".xml") return "text/xml";
  if (extension == ".json") return "application/json";
  if (extension == ".html") return "text/html; charset=utf-8";
  if (extension == ".txt" || extension == ".log") return "text/plain";
  return "application/octet-stream";
}

}  // namespace

struct WebServer::State {
  MHD_Daemon* daemon = nullptr;
  WebServerOptions options;
  ListenAddress address;
  int port = 0;
  bool tls = false;
  TlsFiles tls_files;  // kept while the daemon runs
  std::unique_ptr<DigestGuard> digest;
  // Routes may be added while requests come; each stays where it is until the server stops.
  SharedMutex routes_lock;
  std::vector<std::unique_ptr<Route>> routes GUARDED_BY(routes_lock);
  std::atomic<std::uint32_t> request_number{0};
  // The library's last complaint while it starts; later ones are dropped.
  std::atomic<bool> starting{false};
  Mutex message_lock;
  std::string library_message GUARDED_BY(message_lock);

  Exchange::Shared shared;
  std::unique_ptr<TimerThread> timer;
  std::unique_ptr<HandlerPool> pool;
  std::unique_ptr<FollowerGroups> followers;

  // Every exchange whose request line came, for the stop; the requests that reached their
  // route and are not answered whole yet, and the POSTs among them.
  Mutex lock;
  CondVar answered;
  std::map<Exchange*, std::weak_ptr<Exchange>> live GUARDED_BY(lock);
  std::size_t in_progress GUARDED_BY(lock) = 0;
  std::size_t posts_in_progress GUARDED_BY(lock) = 0;

  // Waits until no request of count's kind is in progress; false when deadline came first.
  bool WaitForAnswers(const std::size_t& count, std::chrono::steady_clock::time_point deadline)
      REQUIRES(lock) {
    while (count > 0) {
      if (!answered.WaitUntil(lock, deadline)) return count == 0;
    }
    return true;
  }

  const Route* FindRoute(const std::string& path) {
    ReaderLock guard(routes_lock);
    for (const auto& route : routes) {
      if (route->path == path) return route.get();
    }
    return nullptr;
  }

  std::uint32_t NextContextWord() {
    // The handler refuses a request whose context words are both 0.
    std::uint32_t number = request_number.fetch_add(1, std::memory_order_relaxed) + 1;
    return number == 0 ? 1 : number;
  }

  MHD_Result Begin(const std::shared_ptr<Exchange>& exchange, const char* method,
                   const char* version);
  MHD_Result TakeBody(Exchange& exchange, const char* bytes, std::size_t size);
  MHD_Result Work(const std::shared_ptr<Exchange>& exchange);
  MHD_Result Queue(Exchange& exchange, Answer answer);
  MHD_Result RefuseEarly(Exchange& exchange, FixedAnswer refusal);
  std::optional<FixedAnswer> Check(Exchange& exchange, const char* method, const char* version);
  std::optional<Answer> StaticFile(const Exchange& exchange) const;
  // Hands a request to a handler thread; decides: requests alike wait for its answer.
  void Submit(const std::shared_ptr<Exchange>& exchange, const Route& route, bool decides);
  void CallAlone(const std::vector<std::shared_ptr<Exchange>>& exchanges, const Route& route);
  void RunHandler(const std::shared_ptr<Exchange>& exchange, const Route& route, bool decides);
  void CallGroup(FollowerGroups::DueGroup group);
  void AddKeepAlive(MHD_Response* response, const Exchange& exchange, bool close) const;
};

namespace {

using State = WebServer::State;

// Deferral for a follower group's call: granted unless it is the members' last call.
class GroupOffer final : public DeferralOffer {
 public:
  explicit GroupOffer(bool may_defer) : may_defer_(may_defer) {}
  bool Defer(const DeferredWait& wait) override {
    if (!may_defer_) return false;
    wait_ = wait;
    return true;
  }
  const DeferredWait& Wait() const { return wait_; }

 private:
  bool may_defer_;
  DeferredWait wait_;
};

// A handler's answer streamed to its own connection and, when the handler says it may be
// shared, copied for the requests alike that wait for it, up to kMostSharedBytes: a longer
// one is not shared (they are then called on their own).
constexpr std::size_t kMostSharedBytes = 16 * 1024 * 1024;

class TeeAnswer final : public AnswerSink {
 public:
  // Hands the head on; true when a copy is to be kept.
  using HeadReady = std::function<bool(AnswerHead)>;
  TeeAnswer(std::shared_ptr<ResponseStream> stream, std::shared_ptr<SharedAnswer> copy,
            HeadReady ready)
      : stream_(std::move(stream)), copy_(std::move(copy)), ready_(std::move(ready)) {}

  void Begin(AnswerHead head) override {
    if (copy_ != nullptr && head.shareable) copy_->head = head;
    if (!ready_(std::move(head))) copy_ = nullptr;
  }
  bool Write(std::string_view piece) override {
    const bool sent = stream_->Write(piece);
    // A copy is whole or none: a piece its own client did not take ends it too.
    if (copy_ != nullptr && (!sent || copy_->body.size() + piece.size() > kMostSharedBytes)) {
      copy_ = nullptr;
    }
    if (copy_ != nullptr) copy_->body.append(piece);
    return sent;
  }
  void Finish() override { stream_->Finish(); }
  std::shared_ptr<const SharedAnswer> Copy() const { return copy_; }

 private:
  std::shared_ptr<ResponseStream> stream_;
  std::shared_ptr<SharedAnswer> copy_;
  HeadReady ready_;
};

// A handler's answer collected whole, for every member of a group.
class CapturedAnswer final : public AnswerSink {
 public:
  explicit CapturedAnswer(SharedAnswer* answer) : answer_(answer) {}
  void Begin(AnswerHead head) override { answer_->head = std::move(head); }
  bool Write(std::string_view piece) override {
    answer_->body.append(piece);
    return true;
  }
  void Finish() override {}

 private:
  SharedAnswer* answer_;
};

// The library's callbacks. Each request's exchange lives in its context word from its request
// line to its end: a shared pointer, which the handler threads and follower groups share.
using ExchangeHolder = std::shared_ptr<Exchange>;

void* NoteRequestLine(void* cls, const char* uri, MHD_Connection*) {
  auto& state = *static_cast<State*>(cls);
  auto* holder = new ExchangeHolder(std::make_shared<Exchange>(uri, &state.shared));
  MutexLock guard(state.lock);
  state.live.emplace(holder->get(), *holder);
  return holder;
}

void NoteConnection(void*, MHD_Connection* connection, void**,
                    MHD_ConnectionNotificationCode code) {
  if (code != MHD_CONNECTION_NOTIFY_STARTED) return;
  const MHD_ConnectionInfo* info =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
  if (info == nullptr) return;
  ::setsockopt(info->connect_fd, SOL_SOCKET, SO_SNDBUF, &kSendBufferBytes, sizeof kSendBufferBytes);
}

void EndRequest(void* cls, MHD_Connection*, void** context, MHD_RequestTerminationCode) {
  auto& state = *static_cast<State*>(cls);
  auto* holder = static_cast<ExchangeHolder*>(*context);
  if (holder == nullptr) return;
  *context = nullptr;
  const std::shared_ptr<Exchange> exchange = std::move(*holder);
  delete holder;
  exchange->Gone();
  MutexLock guard(state.lock);
  state.live.erase(exchange.get());
  if (exchange->working) {
    --state.in_progress;
    if (exchange->takes_body) --state.posts_in_progress;
    state.answered.SignalAll();
  }
}

MHD_Result Serve(void* cls, MHD_Connection* connection, const char*, const char* method,
                 const char* version, const char* upload, std::size_t* upload_size,
                 void** context) {
  auto& state = *static_cast<State*>(cls);
  auto* holder = static_cast<ExchangeHolder*>(*context);
  if (holder == nullptr) return MHD_NO;
  const std::shared_ptr<Exchange>& exchange = *holder;
  if (!exchange->started) {
    exchange->started = true;
    exchange->connection = connection;
    return state.Begin(exchange, method, version);
  }
  if (*upload_size != 0) {
    const MHD_Result taken = state.TakeBody(*exchange, upload, *upload_size);
    *upload_size = 0;
    return taken;
  }
  if (std::optional<Answer> answer = exchange->TakeAnswer()) {
    return state.Queue(*exchange, std::move(*answer));
  }
  // Woken without an answer: the server stops under the request.
  if (exchange->working) return MHD_NO;
  return state.Work(exchange);
}

ssize_t ReadStream(void* cls, std::uint64_t, char* buffer, std::size_t most) {
  const auto& stream = *static_cast<std::shared_ptr<ResponseStream>*>(cls);
  const ssize_t read = stream->Read(buffer, most);
  if (read == ResponseStream::kEnded) return MHD_CONTENT_READER_END_OF_STREAM;
  if (read == ResponseStream::kBroken) return MHD_CONTENT_READER_END_WITH_ERROR;
  return read;
}

void FreeStream(void* cls) { delete static_cast<std::shared_ptr<ResponseStream>*>(cls); }

void FreeSharedAnswer(void* cls) { delete static_cast<std::shared_ptr<const SharedAnswer>*>(cls); }

// The library's own complaints matter only while it starts; a client's broken request is
// answered, not logged.
void NoteLibraryMessage(void* cls, const char* format, va_list arguments) {
  char text[512];
  std::vsnprintf(text, sizeof text, format, arguments);
  auto& state = *static_cast<State*>(cls);
  if (!state.starting.load(std::memory_order_acquire)) return;
  MutexLock guard(state.message_lock);
  state.library_message = text;
}

}  // namespace

std::optional<FixedAnswer> State::Check(Exchange& exchange, const char* method,
                                        const char* version) {
  MHD_Connection* connection = exchange.connection;
  if (tls) {
    const MHD_ConnectionInfo* info =
        MHD_get_connection_info(connection, MHD_CONNECTION_INFO_GNUTLS_SESSION);
    if (info == nullptr || !TlsSessionIsSound(info->tls_session)) {
      return RefusalAnswer(400, "TLS 1.2 without the extended master secret is refused", true);
    }
  }
  std::vector<HeaderLine> fields;
  MHD_get_connection_values_n(connection, MHD_HEADER_KIND, CollectField, &fields);
  const MHD_ConnectionInfo* size =
      MHD_get_connection_info(connection, MHD_CONNECTION_INFO_REQUEST_HEADER_SIZE);
  const RequestHead head{method, size != nullptr ? size->header_size : 0, version, fields};
  if (const Refusal refused = CheckRequestHead(head); refused.status != 0) {
    return RefusalAnswer(refused.status, refused.reason, true);
  }
  exchange.http10 = std::strcmp(version, MHD_HTTP_VERSION_1_0) == 0;
  const std::optional<std::string_view> host = Header(connection, "Host");
  if (!exchange.http10 && !host)
    return RefusalAnswer(400, "an HTTP/1.1 request without Host", true);
  std::string reason;
  if (!ParseRequestTarget(exchange.RawTarget(), &exchange.target, &reason)) {
    return RefusalAnswer(400, reason, true);
  }
  // An absolute-form target's authority stands for the Host header (RFC 9112 section 3.2.2).
  std::optional<std::string_view> authority = host;
  if (exchange.target.authority) authority = *exchange.target.authority;
  const Refusal refusal = CheckRequest({.host = authority,
                                        .origin = Header(connection, "Origin"),
                                        .fetch_site = Header(connection, "Sec-Fetch-Site")},
                                       {.loopback = address.loopback, .tls = tls});
  if (refusal.status != 0) return RefusalAnswer(refusal.status, refusal.reason);
  if (digest != nullptr) {
    const auto now = DigestGuard::Clock::now();
    const DigestVerdict verdict =
        digest->Check({.method = method,
                       .path = exchange.target.path,
                       .query = exchange.target.query,
                       .authorization = Header(connection, "Authorization")},
                      now);
    if (verdict != DigestVerdict::kAccepted) {
      return RefusalAnswer(
          401, "credentials needed", false,
          {{"WWW-Authenticate", digest->Challenge(verdict == DigestVerdict::kStale, now)}});
    }
  }
  if (shared.stopping.load(std::memory_order_acquire)) return Stopping();
  const Route* route = FindRoute(exchange.target.path);
  if (route == nullptr) {
    if (std::strcmp(method, "GET") == 0 && !options.static_root.empty()) return std::nullopt;
    return RefusalAnswer(404, "not found");
  }
  if (std::strcmp(method, route->method) != 0) {
    return RefusalAnswer(405, std::string("only ") + route->method + " is served here", false,
                         {{"Allow", route->method}});
  }
  if (route->handler != nullptr && exchange.target.query &&
      Utf8ToUtf16(*exchange.target.query).size() > HandlerRequest::kMaximumQueryUnits) {
    // A longer query cannot be handed over whole, and a cut one could name another method.
    return RefusalAnswer(414, "query too long");
  }
  exchange.route = route;
  exchange.takes_body = route->handler == nullptr && std::strcmp(route->method, "POST") == 0;
  return std::nullopt;
}

MHD_Result State::Begin(const std::shared_ptr<Exchange>& exchange, const char* method,
                        const char* version) {
  MHD_Connection* connection = exchange->connection;
  exchange->address = ClientAddress(connection);
  if (const MHD_ConnectionInfo* info =
          MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD)) {
    exchange->socket = info->connect_fd;
  }
  const std::optional<std::string_view> length = Header(connection, "Content-Length");
  const bool announced = (length && *length != "0") || Header(connection, "Transfer-Encoding");
  std::optional<FixedAnswer> refusal = Check(*exchange, method, version);
  exchange->unread_body = announced && !exchange->takes_body;
  if (refusal) return RefuseEarly(*exchange, std::move(*refusal));
  if (exchange->takes_body && length &&
      std::strtoull(std::string(*length).c_str(), nullptr, 10) > options.body_limit) {
    return RefuseEarly(
        *exchange,
        RefusalAnswer(413, "body longer than " + std::to_string(options.body_limit) + " bytes",
                      true));
  }
  exchange->body_deadline = std::chrono::steady_clock::now() + options.body_deadline;
  // A body nothing reads is left unread: the answer goes out now and ends the connection, so
  // that the body is never taken for the next request. Otherwise the answer comes once the
  // request is in (the body read, for a POST route), which keeps the connection for the next.
  if (exchange->unread_body) return Work(exchange);
  return MHD_YES;
}

MHD_Result State::RefuseEarly(Exchange& exchange, FixedAnswer refusal) {
  // Answering before the body is read ends the connection; without a body the answer waits for
  // the request's last call, which keeps the connection.
  if (exchange.unread_body || refusal.close) {
    refusal.close = true;
    return Queue(exchange, std::move(refusal));
  }
  exchange.SetAnswer(std::move(refusal));
  return MHD_YES;
}

MHD_Result State::TakeBody(Exchange& exchange, const char* bytes, std::size_t size) {
  if (std::chrono::steady_clock::now() > exchange.body_deadline) return MHD_NO;
  if (!exchange.takes_body || exchange.body_too_long) return MHD_YES;
  if (exchange.body.size() + size > options.body_limit) {
    exchange.body_too_long = true;
    exchange.body.clear();
    return MHD_YES;
  }
  exchange.body.append(bytes, size);
  return MHD_YES;
}

MHD_Result State::Work(const std::shared_ptr<Exchange>& exchange) {
  if (exchange->takes_body && shared.stopping.load(std::memory_order_acquire)) {
    return Queue(*exchange, Stopping());
  }
  if (exchange->body_too_long) {
    return Queue(
        *exchange,
        RefusalAnswer(413, "body longer than " + std::to_string(options.body_limit) + " bytes",
                      true));
  }
  const auto* route = static_cast<const Route*>(exchange->route);
  if (route == nullptr) {
    std::optional<Answer> file = StaticFile(*exchange);
    return Queue(*exchange, file ? std::move(*file) : Answer(RefusalAnswer(404, "not found")));
  }
  exchange->working = true;
  {
    MutexLock guard(lock);
    ++in_progress;
    if (exchange->takes_body) ++posts_in_progress;
  }
  if (!exchange->Park()) return MHD_NO;
  if (route->handler == nullptr) {
    Submit(exchange, *route, false);
    return MHD_YES;
  }
  switch (followers->Arrive(exchange)) {
    case FollowerGroups::Arrival::kParked:
    case FollowerGroups::Arrival::kWaits:
      break;
    case FollowerGroups::Arrival::kDecides:
      Submit(exchange, *route, true);
      break;
    case FollowerGroups::Arrival::kAlone:
      Submit(exchange, *route, false);
      break;
  }
  return MHD_YES;
}

void State::Submit(const std::shared_ptr<Exchange>& exchange, const Route& route, bool decides) {
  pool->Submit(
      exchange->address,
      [this, exchange, &route, decides] { RunHandler(exchange, route, decides); },
      [this, exchange, &route, decides] {
        exchange->SetAnswer(RefusalAnswer(503, "too many requests in progress from this address",
                                          true, {{"Retry-After", "1"}}));
        if (decides)
          CallAlone(followers->Decided(FollowerGroups::KeyOf(*exchange), nullptr, {}), route);
      });
}

void State::CallAlone(const std::vector<std::shared_ptr<Exchange>>& exchanges, const Route& route) {
  for (const auto& exchange : exchanges) Submit(exchange, route, false);
}

void State::RunHandler(const std::shared_ptr<Exchange>& exchange, const Route& route,
                       bool decides) {
  if (route.handler == nullptr) {
    const RouteAnswer made = route.answer(exchange->body);
    FixedAnswer answer;
    answer.status = made.status;
    answer.content_type = made.content_type;
    answer.body = made.body;
    answer.headers = made.headers;
    exchange->SetAnswer(std::move(answer));
    return;
  }
  auto stream = std::make_shared<ResponseStream>(exchange.get(), timer.get());
  exchange->SetStream(stream);
  const FollowerGroups::Key key = FollowerGroups::KeyOf(*exchange);
  // The deciding call keeps a copy of a shareable answer for the requests that wait for it.
  std::shared_ptr<SharedAnswer> copy = decides ? std::make_shared<SharedAnswer>() : nullptr;
  TeeAnswer sink(stream, copy, [this, exchange, stream, &key, &route, decides](AnswerHead head) {
    const bool shareable = head.shareable;
    exchange->SetAnswer(StreamedHead{std::move(head), stream});
    if (!decides) return false;
    if (!shareable) {
      CallAlone(followers->NotShared(key), route);
      return false;
    }
    return followers->Waited(key);
  });
  HandlerRequest request(exchange->target.query, &sink, exchange.get());
  route.handler->Vtbl->HandleRequest(route.handler, request.Request(), NextContextWord(), 0, 0);
  request.Finish();
  if (request.Deferred()) {
    const DeferredWait wait = exchange->DeferredFor();
    followers->Park(exchange, wait);
    if (decides) followers->Decided(key, &wait, {});
    return;
  }
  if (decides) CallAlone(followers->Decided(key, nullptr, sink.Copy()), route);
}

void State::CallGroup(FollowerGroups::DueGroup group) {
  auto due = std::make_shared<FollowerGroups::DueGroup>(std::move(group));
  pool->Submit(
      {},
      [this, due] {
        const auto* route = static_cast<const Route*>(due->route);
        const FollowerGroups::Key key{due->route, due->query};
        auto answer = std::make_shared<SharedAnswer>();
        CapturedAnswer sink(answer.get());
        GroupOffer offer(!due->last_call && !shared.stopping.load(std::memory_order_acquire));
        std::optional<std::string_view> query;
        if (due->query) query = *due->query;
        HandlerRequest request(query, &sink, &offer);
        route->handler->Vtbl->HandleRequest(route->handler, request.Request(), NextContextWord(), 0,
                                            0);
        request.Finish();
        if (request.Deferred()) {
          followers->Repark(std::move(*due), offer.Wait());
          followers->Decided(key, &offer.Wait(), {});
        } else {
          FollowerGroups::Answer(*due, answer);
          CallAlone(followers->Decided(key, nullptr, answer), *route);
        }
      },
      [this, due] {
        for (const auto& member : due->members) member->SetAnswer(Stopping());
        const auto* route = static_cast<const Route*>(due->route);
        CallAlone(followers->Decided({due->route, due->query}, nullptr, {}), *route);
      });
}

std::optional<Answer> State::StaticFile(const Exchange& exchange) const {
  const std::filesystem::path relative =
      std::filesystem::path(exchange.target.path).relative_path().lexically_normal();
  if (relative.empty() || *relative.begin() == "..") return std::nullopt;
  const std::filesystem::path file = std::filesystem::path(options.static_root) / relative;
  const int descriptor = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
  if (descriptor < 0) return std::nullopt;
  struct stat status = {};
  if (::fstat(descriptor, &status) != 0 || !S_ISREG(status.st_mode)) {
    ::close(descriptor);
    return std::nullopt;
  }
  return FileAnswer{descriptor, static_cast<std::uint64_t>(status.st_size),
                    ContentTypeOfFile(file)};
}

void State::AddKeepAlive(MHD_Response* response, const Exchange& exchange, bool close) const {
  // An HTTP/1.0 client keeps nothing; one that said close is closed.
  if (close || exchange.unread_body || exchange.http10 || options.keep_alive.count() == 0 ||
      HasToken(Header(exchange.connection, "Connection"), "close")) {
    MHD_add_response_header(response, "Connection", "close");
    return;
  }
  const std::string timeout = "timeout=" + std::to_string(options.keep_alive.count());
  MHD_add_response_header(response, "Keep-Alive", timeout.c_str());
}

MHD_Result State::Queue(Exchange& exchange, Answer answer) {
  MHD_Response* response = nullptr;
  int status = 200;
  bool close = false;
  const std::vector<std::pair<std::string, std::string>>* headers = nullptr;
  if (auto* fixed = std::get_if<FixedAnswer>(&answer)) {
    response = MHD_create_response_from_buffer(fixed->body.size(), fixed->body.data(),
                                               MHD_RESPMEM_MUST_COPY);
    if (response != nullptr) {
      MHD_add_response_header(response, "Content-Type", fixed->content_type.c_str());
    }
    status = fixed->status;
    close = fixed->close;
    headers = &fixed->headers;
  } else if (auto* shared_answer = std::get_if<std::shared_ptr<const SharedAnswer>>(&answer)) {
    const SharedAnswer& made = **shared_answer;
    response = MHD_create_response_from_buffer_with_free_callback_cls(
        made.body.size(), const_cast<char*>(made.body.data()), FreeSharedAnswer,
        new std::shared_ptr<const SharedAnswer>(*shared_answer));
    status = made.head.status;
    headers = &made.head.headers;
  } else if (auto* streamed = std::get_if<StreamedHead>(&answer)) {
    response = MHD_create_response_from_callback(
        MHD_SIZE_UNKNOWN, kStreamBlock, ReadStream,
        new std::shared_ptr<ResponseStream>(streamed->stream), FreeStream);
    status = streamed->head.status;
    headers = &streamed->head.headers;
  } else if (auto* file = std::get_if<FileAnswer>(&answer)) {
    response = MHD_create_response_from_fd64(file->size, file->descriptor);
    if (response == nullptr) {
      ::close(file->descriptor);
    } else {
      MHD_add_response_header(response, "Content-Type", file->content_type.c_str());
    }
  } else {
    return MHD_NO;
  }
  if (response == nullptr) return MHD_NO;
  if (headers != nullptr) {
    for (const auto& [name, value] : *headers) {
      MHD_add_response_header(response, name.c_str(), value.c_str());
    }
  }
  AddKeepAlive(response, exchange, close);
  const MHD_Result queued =
      MHD_queue_response(exchange.connection, static_cast<unsigned>(status), response);
  MHD_destroy_response(response);
  return queued;
}

WebServer::WebServer() : state_(std::make_unique<State>()) {}

WebServer::~WebServer() { Stop(); }

bool WebServer::Running() const { return state_->daemon != nullptr; }

int WebServer::Port() const { return state_->port; }

namespace {

// host:port as a URL spells it, an IPv6 address in brackets.
std::string HostAndPort(const std::string& host, int port) {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace

std::string WebServer::BaseUrl() const {
  return (state_->tls ? "https://" : "http://") + HostAndPort(state_->address.host, state_->port);
}

bool WebServer::Start(const WebServerOptions& options, std::string* error) {
  State& state = *state_;
  if (Running()) {
    *error = "the web server is already running";
    return false;
  }
  ListenAddress address;
  if (!ParseListenAddress(options.listen, &address, error)) return false;
  const bool tls = !options.tls_certificate.empty();
  if (tls != !options.tls_key.empty()) {
    *error = "TLS needs both a certificate and its key";
    return false;
  }
  if (!address.loopback && (options.password_file.empty() || !tls)) {
    *error = "refusing to listen on " + options.listen + " without " +
             (options.password_file.empty() ? "a password file" : "TLS") +
             ": outside loopback it needs a password file (else anyone who reaches it could read "
             "and clear the log) and TLS (else anyone who sees the traffic could read it and "
             "change requests on the way); " +
             kMakeCertificate;
    return false;
  }
  std::error_code unreadable;
  if (!options.password_file.empty() &&
      !std::filesystem::is_regular_file(options.password_file, unreadable)) {
    *error = "password file " + options.password_file + " does not exist";
    return false;
  }
  TlsFiles files;
  if (tls && !LoadTlsFiles(options.tls_certificate, options.tls_key, &files, error)) return false;
  sockaddr_storage socket_address = {};
  socklen_t socket_address_size = 0;
  if (!SocketAddressOf(address, &socket_address, &socket_address_size)) {
    *error = "cannot listen on " + options.listen + ": not a numeric address";
    return false;
  }

  state.options = options;
  state.address = address;
  state.tls = tls;
  state.tls_files = std::move(files);
  state.digest = options.password_file.empty()
                     ? nullptr
                     : std::make_unique<DigestGuard>(options.realm, options.password_file);
  state.timer = std::make_unique<TimerThread>();
  state.pool = std::make_unique<HandlerPool>(
      HandlerPoolOptions{.threads = std::max<std::size_t>(options.threads, 1),
                         .per_address = std::max<std::size_t>(options.requests_per_address, 1),
                         .most_wait = options.queue_wait},
      state.timer.get());
  state.followers = std::make_unique<FollowerGroups>(
      state.timer.get(),
      [&state](FollowerGroups::DueGroup group) { state.CallGroup(std::move(group)); });

  unsigned flags =
      MHD_USE_EPOLL_INTERNAL_THREAD | MHD_USE_ITC | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG;
  if (socket_address.ss_family == AF_INET6) flags |= MHD_USE_IPv6;
  if (tls) flags |= MHD_USE_TLS;
  // The connection's time-out is the one second longer than what answers announce.
  const unsigned idle_seconds = static_cast<unsigned>(options.keep_alive.count()) + 1;
  std::vector<MHD_OptionItem> settings = {
      {MHD_OPTION_SOCK_ADDR, 0, &socket_address},
      {MHD_OPTION_URI_LOG_CALLBACK, reinterpret_cast<intptr_t>(NoteRequestLine), &state},
      {MHD_OPTION_NOTIFY_COMPLETED, reinterpret_cast<intptr_t>(EndRequest), &state},
      {MHD_OPTION_NOTIFY_CONNECTION, reinterpret_cast<intptr_t>(NoteConnection), &state},
      {MHD_OPTION_EXTERNAL_LOGGER, reinterpret_cast<intptr_t>(NoteLibraryMessage), &state},
      {MHD_OPTION_CONNECTION_TIMEOUT, idle_seconds, nullptr},
      {MHD_OPTION_CONNECTION_LIMIT, static_cast<intptr_t>(options.connections), nullptr},
      {MHD_OPTION_PER_IP_CONNECTION_LIMIT, static_cast<intptr_t>(options.connections_per_address),
       nullptr},
      {MHD_OPTION_CONNECTION_MEMORY_LIMIT, static_cast<intptr_t>(kConnectionMemory), nullptr},
      {MHD_OPTION_THREAD_POOL_SIZE,
       static_cast<intptr_t>(std::max<std::size_t>(options.event_threads, 1)), nullptr},
  };
  if (tls) {
    settings.push_back(
        {MHD_OPTION_HTTPS_MEM_CERT, 0, const_cast<char*>(state.tls_files.certificate_pem.c_str())});
    settings.push_back(
        {MHD_OPTION_HTTPS_MEM_KEY, 0, const_cast<char*>(state.tls_files.key_pem.c_str())});
    settings.push_back({MHD_OPTION_HTTPS_PRIORITIES, 0, const_cast<char*>(kTlsPriorities)});
  }
  settings.push_back({MHD_OPTION_END, 0, nullptr});
  {
    MutexLock guard(state.message_lock);
    state.library_message.clear();
  }
  state.starting.store(true, std::memory_order_release);
  state.daemon = MHD_start_daemon(flags, static_cast<std::uint16_t>(address.port), nullptr, nullptr,
                                  Serve, &state, MHD_OPTION_ARRAY, settings.data(), MHD_OPTION_END);
  state.starting.store(false, std::memory_order_release);
  if (state.daemon == nullptr) {
    std::string reason = BindFailureReason(address);
    if (reason.empty()) {
      MutexLock guard(state.message_lock);
      reason = !state.library_message.empty() ? state.library_message
                                              : std::string("the web server did not start");
      while (!reason.empty() && (reason.back() == '\n' || reason.back() == '.')) reason.pop_back();
    }
    *error = "cannot listen on " + options.listen + ": " + reason;
    state.followers.reset();
    state.pool.reset();
    state.timer.reset();
    return false;
  }
  const MHD_DaemonInfo* bound = MHD_get_daemon_info(state.daemon, MHD_DAEMON_INFO_BIND_PORT);
  state.port = bound != nullptr ? bound->port : address.port;
  return true;
}

bool WebServer::AddWebHandler(zelog::IWebHandler* handler, std::string* error) {
  if (handler == nullptr) {
    *error = "no web handler";
    return false;
  }
  char16_t buffer[128] = {};
  zelog::CountedWideString path{0, sizeof buffer, buffer};
  std::uint32_t flags = 0;
  GUID kind{};
  const zelog::StatusCode described = handler->Vtbl->Describe(handler, 0, 0, &flags, &path, &kind);
  if (zelog::IsFailure(described)) {
    *error = "the web handler's Describe failed";
    return false;
  }
  const std::size_t units = std::min<std::size_t>(path.Length / sizeof(char16_t), 127);
  const std::string served = Utf16ToUtf8(std::u16string_view(buffer, units));
  if (served.empty() || served.front() != '/') {
    *error = "the web handler describes no path to serve ('" + served + "')";
    return false;
  }
  handler->Vtbl->AddRef(handler);
  auto route = std::make_unique<Route>();
  route->path = served;
  route->handler = handler;
  WriterLock guard(state_->routes_lock);
  state_->routes.push_back(std::move(route));
  return true;
}

void WebServer::AddPostRoute(const std::string& path, HostRoute answer) {
  AddHostRoute(path, "POST", std::move(answer));
}

void WebServer::AddGetRoute(const std::string& path, HostRoute answer) {
  AddHostRoute(path, "GET", std::move(answer));
}

void WebServer::AddHostRoute(const std::string& path, const char* method, HostRoute answer) {
  auto route = std::make_unique<Route>();
  route->path = path;
  route->method = method;
  route->answer = std::move(answer);
  WriterLock guard(state_->routes_lock);
  state_->routes.push_back(std::move(route));
}

bool WebServer::BeginStop(std::chrono::milliseconds grace) {
  State& state = *state_;
  if (!Running()) return true;
  state.shared.stopping.store(true, std::memory_order_release);
  state.followers->StopAll();
  MutexLock guard(state.lock);
  return state.WaitForAnswers(state.posts_in_progress, std::chrono::steady_clock::now() + grace);
}

void WebServer::Stop() {
  State& state = *state_;
  if (state.daemon != nullptr) {
    state.shared.stopping.store(true, std::memory_order_release);
    state.followers->StopAll();
    // What is answered by now (a follower's last page, a short listing) goes out whole; what is
    // not, such as a listing sent to a slow reader, is cut.
    {
      MutexLock guard(state.lock);
      state.WaitForAnswers(state.in_progress, std::chrono::steady_clock::now() + kStopGrace);
    }
    // Every connection that waits for something is woken to end, and none parks again; the
    // library must find none parked when it stops. A handler still writing finds its stream
    // closed and ends soon.
    bool pool_stopped = false;
    while (true) {
      std::vector<std::shared_ptr<Exchange>> live;
      {
        MutexLock guard(state.lock);
        for (const auto& [pointer, weak] : state.live) {
          if (auto exchange = weak.lock()) live.push_back(std::move(exchange));
        }
      }
      for (const auto& exchange : live) exchange->Abandon();
      if (!pool_stopped) {
        state.pool->Stop();  // later jobs are refused at once
        pool_stopped = true;
        continue;  // the pool's last jobs may have woken exchanges since
      }
      if (state.shared.parked.load(std::memory_order_acquire) == 0) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    MHD_stop_daemon(state.daemon);
    state.daemon = nullptr;
    state.followers.reset();
    state.pool.reset();
    state.timer.reset();
  }
  WriterLock guard(state.routes_lock);
  for (auto& route : state.routes) {
    if (route->handler != nullptr) route->handler->Vtbl->Release(route->handler);
  }
  state.routes.clear();
}

WebServerLoad WebServer::Load() const {
  WebServerLoad load;
  if (state_->pool != nullptr) load.handler_threads = state_->pool->Threads();
  if (state_->followers != nullptr) load.parked_followers = state_->followers->Parked();
  return load;
}

}  // namespace zelto
