#include "framework/web_bridge/web_server.h"

#include <civetweb.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <optional>

#include "framework/services/request_slots.h"
#include "framework/web_bridge/address_slots.h"
#include "framework/web_bridge/bind_failure.h"
#include "framework/web_bridge/connection_request.h"
#include "framework/web_bridge/digest_guard.h"
#include "framework/web_bridge/http_date.h"
#include "framework/web_bridge/listen_address.h"
#include "framework/web_bridge/request_framing.h"
#include "framework/web_bridge/request_guard.h"
#include "framework/web_bridge/tls_context.h"
#include "framework/web_bridge/utf16_text.h"

namespace zelto {

struct WebServer::State {
  mg_context* context = nullptr;
  WebServerOptions options;
  ListenAddress address;
  int port = 0;
  std::atomic<std::uint32_t> request_number{0};
  std::string tls_error;  // why the certificate or key could not be loaded, during Start
  std::unique_ptr<DigestGuard> digest;  // set when a password file is
  std::unique_ptr<AddressSlots> slots;

  struct Route {
    State* state = nullptr;
    std::string path;
    zelog::IWebHandler* handler = nullptr;  // a GET route
    HostRoute answer;                       // one of the host's own routes
    const char* method = "POST";            // the method that route answers
  };
  std::vector<std::unique_ptr<Route>> routes;
};

namespace {

using State = WebServer::State;
using Route = WebServer::State::Route;

std::optional<std::string_view> Header(mg_connection* connection, const char* name) {
  const char* value = mg_get_header(connection, name);
  if (value == nullptr) return std::nullopt;
  return std::string_view(value);
}

void SendPlain(mg_connection* connection, int status, std::string_view body,
               const std::vector<std::pair<std::string, std::string>>& headers = {},
               const char* content_type = "text/plain; charset=utf-8") {
  mg_response_header_start(connection, status);
  mg_response_header_add(connection, "Content-Type", content_type, -1);
  mg_response_header_add(connection, "Content-Length", std::to_string(body.size()).c_str(), -1);
  mg_response_header_add(connection, "Date", HttpDate(std::chrono::system_clock::now()).c_str(),
                         -1);
  for (const auto& [name, value] : headers) {
    mg_response_header_add(connection, name.c_str(), value.c_str(), -1);
  }
  mg_response_header_send(connection);
  if (!body.empty()) mg_write(connection, body.data(), body.size());
}

// A connection stays open for the client's next request (HTTP/1.1 keep-alive): a client that
// reads page after page pays for a new connection and a worker thread's hand-over on each
// otherwise (about 0.5 ms, as long as a 1,000-entry page takes to send). An idle connection
// holds one of the server's threads, so it waits for the next request no longer than this; a
// request that follows on the connection has this long, not request_timeout_ms, for its headers.
constexpr int kKeepAliveTimeoutMs = 1000;

// Ends the connection after the answer being made; called before its headers go out, so that
// CivetWeb's Connection header says so.
void CloseAfterAnswer(mg_connection* connection) { mg_disable_connection_keep_alive(connection); }

// A request's body is read only by a POST route that takes the request; every other answer to
// a request that announces one ends the connection. CivetWeb would otherwise read the rest and
// throw it away, past the body deadline and for as long as a client trickles it, and bytes it
// cannot frame as that body would be taken for the next request.
void CloseIfBodyUnread(mg_connection* connection) {
  const mg_request_info* request = mg_get_request_info(connection);
  if (request->content_length > 0 || mg_get_header(connection, "Transfer-Encoding") != nullptr) {
    CloseAfterAnswer(connection);
  }
}

// A refusal: the request's body, if any, stays unread.
void SendRefusal(mg_connection* connection, int status, std::string_view body,
                 const std::vector<std::pair<std::string, std::string>>& headers = {}) {
  CloseIfBodyUnread(connection);
  SendPlain(connection, status, body, headers);
}

// The checks every route shares: where the request comes from, and who sends it. Returns the
// status already answered, or 0 when the request may go on.
int Refuse(mg_connection* connection, const State& state) {
  const mg_request_info* request = mg_get_request_info(connection);
  std::vector<HeaderLine> lines;
  for (int i = 0; i < request->num_headers; ++i) {
    lines.push_back({request->http_headers[i].name, request->http_headers[i].value});
  }
  if (const Refusal framing = CheckFraming(lines); framing.status != 0) {
    CloseAfterAnswer(connection);
    SendPlain(connection, framing.status, framing.reason + "\n");
    return framing.status;
  }
  const Refusal refusal = CheckRequest({.host = Header(connection, "Host"),
                                        .origin = Header(connection, "Origin"),
                                        .fetch_site = Header(connection, "Sec-Fetch-Site")},
                                       state.address.loopback);
  if (refusal.status != 0) {
    SendRefusal(connection, refusal.status, refusal.reason + "\n");
    return refusal.status;
  }
  if (state.digest != nullptr) {
    const mg_request_info* info = mg_get_request_info(connection);
    std::optional<std::string_view> query;
    if (info->query_string != nullptr) query = info->query_string;
    const auto now = DigestGuard::Clock::now();
    const DigestVerdict verdict =
        state.digest->Check({.method = info->request_method,
                             .path = info->request_uri != nullptr ? info->request_uri : "",
                             .query = query,
                             .authorization = Header(connection, "Authorization")},
                            now);
    if (verdict != DigestVerdict::kAccepted) {
      SendRefusal(
          connection, 401, "credentials needed\n",
          {{"WWW-Authenticate", state.digest->Challenge(verdict == DigestVerdict::kStale, now)}});
      return 401;
    }
  }
  return 0;
}

// CivetWeb routes by prefix; a route answers its own path only.
bool IsExactPath(mg_connection* connection, const Route& route) {
  const mg_request_info* info = mg_get_request_info(connection);
  return info->local_uri != nullptr && route.path == info->local_uri;
}

bool IsMethod(mg_connection* connection, const char* method) {
  return std::strcmp(mg_get_request_info(connection)->request_method, method) == 0;
}

std::uint32_t NextContextWord(State& state) {
  // The handler refuses a request whose context words are both 0.
  std::uint32_t number = state.request_number.fetch_add(1, std::memory_order_relaxed) + 1;
  return number == 0 ? 1 : number;
}

// A path below a route but not its own: a static file when the server has a root for them.
int AnswerOtherPath(mg_connection* connection, const State& state) {
  if (!state.options.static_root.empty()) return 0;  // CivetWeb serves it from its root
  SendRefusal(connection, 404, "not found\n");
  return 404;
}

int ServeWebHandler(mg_connection* connection, void* data) {
  auto* route = static_cast<Route*>(data);
  if (const int refused = Refuse(connection, *route->state)) return refused;
  if (!IsExactPath(connection, *route)) return AnswerOtherPath(connection, *route->state);
  if (!IsMethod(connection, "GET")) {
    SendRefusal(connection, 405, "only GET is served here\n", {{"Allow", "GET"}});
    return 405;
  }
  const char* raw_query = mg_get_request_info(connection)->query_string;
  std::optional<std::string_view> query;
  if (raw_query != nullptr) query = std::string_view(raw_query);
  // A longer query cannot be handed over whole, and a cut one could name another method.
  if (query && query->size() > ConnectionRequest::kMaximumQueryUnits) {
    SendRefusal(connection, 414, "query too long\n");
    return 414;
  }
  CloseIfBodyUnread(connection);  // a web handler reads none
  ConnectionRequest request(connection, query);
  route->handler->Vtbl->HandleRequest(route->handler, request.Request(),
                                      NextContextWord(*route->state), 0, 0);
  return request.Finish();
}

enum class BodyRead { kWhole, kTooLong, kBroken };

// Reads the whole body. CivetWeb's mg_read ends with -1 when the client closed or stalled
// (past request_timeout_ms) before the announced length, or sent chunks it cannot decode;
// such a body is not taken in part, nor is one still coming at the deadline.
BodyRead ReadBody(mg_connection* connection, const WebServerOptions& options, std::string* body) {
  const std::size_t limit = options.body_limit;
  const auto deadline =
      std::chrono::steady_clock::now() + std::chrono::milliseconds(options.body_deadline_ms);
  const long long announced = mg_get_request_info(connection)->content_length;
  if (announced > static_cast<long long>(limit)) return BodyRead::kTooLong;
  char buffer[16384];
  while (true) {
    if (std::chrono::steady_clock::now() > deadline) return BodyRead::kBroken;
    const int got = mg_read(connection, buffer, sizeof buffer);
    if (got < 0) return BodyRead::kBroken;
    if (got == 0) {
      const bool whole = announced < 0 || body->size() == static_cast<std::size_t>(announced);
      return whole ? BodyRead::kWhole : BodyRead::kBroken;
    }
    if (body->size() + static_cast<std::size_t>(got) > limit) return BodyRead::kTooLong;
    body->append(buffer, static_cast<std::size_t>(got));
  }
}

int ServeHostRoute(mg_connection* connection, void* data) {
  auto* route = static_cast<Route*>(data);
  if (const int refused = Refuse(connection, *route->state)) return refused;
  if (!IsExactPath(connection, *route)) return AnswerOtherPath(connection, *route->state);
  if (!IsMethod(connection, route->method)) {
    SendRefusal(connection, 405, std::string("only ") + route->method + " is served here\n",
                {{"Allow", route->method}});
    return 405;
  }
  std::string body;
  BodyRead read = BodyRead::kWhole;
  if (std::strcmp(route->method, "POST") == 0) {
    read = ReadBody(connection, route->state->options, &body);
  } else {
    CloseIfBodyUnread(connection);  // a GET route reads none
  }
  if (read == BodyRead::kTooLong) {
    CloseAfterAnswer(connection);
    SendPlain(connection, 413,
              "body longer than " + std::to_string(route->state->options.body_limit) + " bytes\n");
    return 413;
  }
  if (read == BodyRead::kBroken) {
    // Whoever is still there learns that none of it was taken. CivetWeb 1.15 decodes the
    // chunks and refuses a chunk extension (";name=value" after the size) like a broken size,
    // so the text names that too: the client can send the body again without one.
    CloseAfterAnswer(connection);
    SendPlain(connection, 400,
              "the body ended before its announced length, or its chunks could not be read "
              "(chunk extensions are not taken); nothing of it was taken\n");
    return 400;
  }
  const RouteAnswer answer = route->answer(body);
  SendPlain(connection, answer.status, answer.body, answer.headers, answer.content_type.c_str());
  return answer.status;
}

// Start-up failures come back through mg_start2's error text; nothing else is worth printing.
int QuietLog(const mg_connection*, const char*) { return 1; }

// Marks a connection whose request holds a slot of its address.
char slot_taken;

// The slot of the request this worker thread serves, which the request gives back while it
// sleeps (a reader waiting for new entries) and takes again before it goes on.
class AddressSlotOfThread final : public RequestSlot {
 public:
  void Hold(AddressSlots* slots, std::string_view address) {
    slots_ = slots;
    address_ = address;
  }
  void GiveBack() override { slots_->Give(address_); }
  void TakeAgain() override {
    while (!slots_->Take(address_, std::chrono::hours(1))) {
    }
  }

 private:
  AddressSlots* slots_ = nullptr;
  std::string address_;
};
thread_local AddressSlotOfThread thread_address_slot;

int BeginRequest(mg_connection* connection) {
  auto* state = static_cast<State*>(mg_get_user_data(mg_get_context(connection)));
  const char* address = mg_get_request_info(connection)->remote_addr;
  if (!state->slots->Take(address, std::chrono::milliseconds(state->options.request_timeout_ms))) {
    CloseAfterAnswer(connection);
    SendPlain(connection, 503, "too many requests in progress from this address\n",
              {{"Retry-After", "1"}});
    return 503;
  }
  mg_set_user_connection_data(connection, &slot_taken);
  thread_address_slot.Hold(state->slots.get(), address);
  SetThreadRequestSlot(&thread_address_slot);
  return 0;
}

void GiveSlot(const mg_connection* connection) {
  if (mg_get_user_connection_data(connection) != &slot_taken) return;
  mg_set_user_connection_data(connection, nullptr);
  SetThreadRequestSlot(nullptr);
  auto* state = static_cast<State*>(mg_get_user_data(mg_get_context(connection)));
  state->slots->Give(mg_get_request_info(connection)->remote_addr);
}

void EndRequest(const mg_connection* connection, int) { GiveSlot(connection); }

// CivetWeb's own error answers (a header past its deadline, a malformed request line) date
// themselves with gmtime, whose one buffer two workers then write at once (ThreadSanitizer
// saw it when many slow clients were cut together). The bridge writes them itself instead.
int AnswerError(mg_connection* connection, int status, const char* message) {
  CloseAfterAnswer(connection);  // as its Connection header says; CivetWeb would keep it open
  const std::string body = std::string(message != nullptr ? message : "") + "\n";
  const std::string answer =
      "HTTP/1.1 " + std::to_string(status) + " " + mg_get_response_code_text(connection, status) +
      "\r\nContent-Type: text/plain; charset=utf-8\r\nContent-Length: " +
      std::to_string(body.size()) + "\r\nDate: " + HttpDate(std::chrono::system_clock::now()) +
      "\r\nConnection: close\r\n\r\n" + body;
  mg_write(connection, answer.data(), answer.size());
  return 0;
}

void RegisterRoute(State& state, Route* route) {
  mg_set_request_handler(state.context, route->path.c_str(),
                         route->handler != nullptr ? ServeWebHandler : ServeHostRoute, route);
}

// CivetWeb's init_ssl: 1 when the context is ready, so it loads no certificate itself.
int LoadCertificate(void* ssl_context, void* data) {
  auto* state = static_cast<WebServer::State*>(data);
  return LoadServerCertificate(ssl_context, state->options.tls_certificate, state->options.tls_key,
                               &state->tls_error)
             ? 1
             : -1;
}

// host:port as a URL and CivetWeb's listening_ports spell it, an IPv6 address in brackets.
std::string HostAndPort(const std::string& host, int port) {
  const bool v6 = host.find(':') != std::string::npos;
  return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

}  // namespace

WebServer::WebServer() : state_(std::make_unique<State>()) {}

WebServer::~WebServer() { Stop(); }

bool WebServer::Running() const { return state_->context != nullptr; }

int WebServer::Port() const { return state_->port; }

std::string WebServer::BaseUrl() const {
  const bool tls = !state_->options.tls_certificate.empty();
  return (tls ? "https://" : "http://") + HostAndPort(state_->address.host, state_->port);
}

bool WebServer::Start(const WebServerOptions& options, std::string* error) {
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
  const bool tls_loaded = StartWebLibrary();
  if (tls && !tls_loaded) {
    *error =
        "cannot serve TLS: the web server could not load OpenSSL (libssl.so and "
        "libcrypto.so beside zelto-host's libraries)";
    return false;
  }
  std::error_code unreadable;
  if (!options.password_file.empty() &&
      !std::filesystem::is_regular_file(options.password_file, unreadable)) {
    *error = "password file " + options.password_file + " does not exist";
    return false;
  }
  state_->options = options;
  state_->address = address;
  if (!options.password_file.empty()) {
    state_->digest = std::make_unique<DigestGuard>(options.realm, options.password_file);
  }
  const std::string ports = HostAndPort(address.host, address.port) + (tls ? "s" : "");
  state_->slots = std::make_unique<AddressSlots>(options.requests_per_address);
  const std::string threads = std::to_string(options.threads > 0 ? options.threads : 1);
  const std::string timeout = std::to_string(options.request_timeout_ms);
  // Never longer than the first request's wait for its headers.
  const std::string keep_alive =
      std::to_string(std::min(kKeepAliveTimeoutMs, options.request_timeout_ms));
  // Without TCP_NODELAY an answer's last small write (its last chunk) waits on a kept-alive
  // connection until the client acknowledges the one before, which a client delays by up to
  // 40 ms: pages of 1,000 entries came at 44,000-560,000 entries/s, slower than before.
  std::vector<const char*> settings = {
      "listening_ports",       ports.c_str(),      "num_threads",       threads.c_str(),
      "request_timeout_ms",    timeout.c_str(),    "enable_keep_alive", "yes",
      "keep_alive_timeout_ms", keep_alive.c_str(), "tcp_nodelay",       "1"};
  if (!options.static_root.empty()) {
    settings.insert(settings.end(), {"document_root", options.static_root.c_str(),
                                     "enable_directory_listing", "no"});
  }
  settings.push_back(nullptr);

  mg_callbacks callbacks{};
  callbacks.log_message = QuietLog;
  callbacks.begin_request = BeginRequest;
  callbacks.end_request = EndRequest;
  callbacks.connection_close = GiveSlot;
  callbacks.http_error = AnswerError;
  callbacks.init_ssl = LoadCertificate;
  char text[256] = "";
  unsigned code = 0;
  mg_error_data failure{&code, text, sizeof text};
  mg_init_data init{&callbacks, state_.get(), settings.data()};
  state_->context = mg_start2(&init, &failure);
  if (state_->context == nullptr) {
    std::string reason = BindFailureReason(address);
    if (!state_->tls_error.empty()) reason = state_->tls_error;
    if (reason.empty()) {
      reason = text[0] != '\0' ? std::string(text) : std::string("the web server did not start");
    }
    *error = "cannot listen on " + options.listen + ": " + reason;
    return false;
  }
  mg_server_port bound[4] = {};
  if (mg_get_server_ports(state_->context, 4, bound) > 0) state_->port = bound[0].port;
  for (auto& route : state_->routes) RegisterRoute(*state_, route.get());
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
  route->state = state_.get();
  route->path = served;
  route->handler = handler;
  if (Running()) RegisterRoute(*state_, route.get());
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
  route->state = state_.get();
  route->path = path;
  route->method = method;
  route->answer = std::move(answer);
  if (Running()) RegisterRoute(*state_, route.get());
  state_->routes.push_back(std::move(route));
}

void WebServer::Stop() {
  if (state_->context != nullptr) {
    mg_stop(state_->context);
    state_->context = nullptr;
  }
  for (auto& route : state_->routes) {
    if (route->handler != nullptr) route->handler->Vtbl->Release(route->handler);
  }
  state_->routes.clear();
}

}  // namespace zelto
