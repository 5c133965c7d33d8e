// The host's web server: serves each module's IWebHandler at the path its Describe hands out,
// and the host's own POST routes, over CivetWeb.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/web_handler.h"

namespace zelto {

struct WebServerOptions {
  // HOST:PORT (see listen_address.h); port 0 lets the system choose, Port() tells which.
  std::string listen = "127.0.0.1:8080";
  // A digest-authentication password file (CivetWeb's htdigest format). When set, every
  // request needs its credentials; a listener outside loopback is refused without one.
  std::string password_file;
  std::string realm = "zelto-host";
  // PEM files of the server's certificate (chain) and its private key. When both are set the
  // listener speaks HTTPS only. A listener outside loopback is refused without them: digest
  // credentials are safe from replay, but the log and every request would be readable and a
  // request could be changed on the way.
  std::string tls_certificate;
  std::string tls_key;
  // POST bodies longer than this are answered 413 without being read.
  std::size_t body_limit = 1 << 20;
  // Each connection holds one worker thread from its first byte to its end, so a slow client
  // holds one too: the pool is large (an idle thread costs a stack's address space and a few
  // pages), and every stage of a request has a deadline.
  int threads = 1024;
  // The request line and headers must all be in within this time; a blocked send that makes
  // no progress for this long ends the connection; a body read waits this long for each
  // piece (CivetWeb's request_timeout_ms).
  int request_timeout_ms = 5000;
  // The whole body must be in within this time, however slowly it trickles.
  int body_deadline_ms = 10000;
  // Requests one client address may have past their headers at once; more wait for a slot
  // for up to request_timeout_ms and are then answered 503. Browsers open at most 6
  // connections to a server. A request that sleeps through IHostServices::Sleep (a reader
  // waiting for new entries) gives its slot back meanwhile (services/request_slots.h).
  std::size_t requests_per_address = 16;
  // When set, files under this directory are served as they are, for comparison runs.
  std::string static_root;
};

// What one of the host's own routes answers; sent with a Content-Length.
struct RouteAnswer {
  int status = 200;
  std::string content_type = "text/plain; charset=utf-8";
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
};
// Runs on one of the server's threads, several at once. A GET route gets an empty body.
using HostRoute = std::function<RouteAnswer(std::string_view body)>;

class WebServer {
 public:
  WebServer();
  ~WebServer();  // stops the server first
  WebServer(const WebServer&) = delete;
  WebServer& operator=(const WebServer&) = delete;

  // Starts listening. False with a message naming the address when it cannot (a port taken, an
  // address that is not this machine's, a non-loopback address without a password file and
  // TLS, a certificate or key that cannot be used).
  bool Start(const WebServerOptions& options, std::string* error);

  // Routes GET on the path that handler's Describe hands out to its HandleRequest, with one
  // IWebRequest per request. Holds a reference on handler until the server stops. Other
  // methods on that path answer 405. False with a message when Describe fails or hands out
  // no path. Call after Start.
  bool AddWebHandler(zelog::IWebHandler* handler, std::string* error);

  // Routes POST on path (exactly) to route; the body is read whole first, up to body_limit.
  void AddPostRoute(const std::string& path, HostRoute route);
  // Routes GET on path (exactly) to route. Both kinds pass the same origin and credential
  // checks as the handlers' paths.
  void AddGetRoute(const std::string& path, HostRoute route);

  // Ends every request in progress and stops listening. Safe to call twice.
  void Stop();

  bool Running() const;
  // The port listened on; 0 before Start.
  int Port() const;
  // The address a person types: http://HOST:PORT, or https:// with TLS
  std::string BaseUrl() const;

  struct State;  // the CivetWeb context, the routes and the settings every request reads

 private:
  void AddHostRoute(const std::string& path, const char* method, HostRoute answer);

  std::unique_ptr<State> state_;
};

}  // namespace zelto
