// The host's web server: serves each module's IWebHandler at the path its Describe hands out,
// and the host's own routes, over GNU libmicrohttpd.
//
// A few event threads read requests and send answers, each for its share of the connections;
// handlers run on a small pool of threads (handler_pool.h), since they block. A connection that
// waits (idle between requests, a follower parked until the log changes, an answer waiting for its
// handler) costs its socket and a little memory, never a thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/web_handler.h"

namespace zelto {

// The threads that read and answer connections by default: three per four processors, one to
// sixteen. Answering ten thousand followers at once costs some 30 us of processor time each,
// most of it the kernel's sending: 10,000 followers of an entry every 100 ms were answered
// within 54 ms (p99) by 12 threads, 152 ms by 7 and 520 ms by 3. An idle one costs nothing.
std::size_t DefaultEventThreads();
// The handler threads by default: one per processor, at least four (handlers mostly wait, on
// the module's worker and the log file), at most sixteen, less the event threads past the first,
// so that zelto-host's threads stay within the processors and eight.
std::size_t DefaultWebThreads(std::size_t event_threads = DefaultEventThreads());

struct WebServerOptions {
  // HOST:PORT (see listen_address.h); port 0 lets the system choose, Port() tells which.
  std::string listen = "127.0.0.1:8080";
  // A digest-authentication password file (htdigest format). When set, every request needs its
  // credentials; a listener outside loopback is refused without one.
  std::string password_file;
  std::string realm = "zelto-host";
  // PEM files of the server's certificate (chain) and its private key. When both are set the
  // listener speaks HTTPS only. A listener outside loopback is refused without them: digest
  // credentials are safe from replay, but the log and every request would be readable and a
  // request could be changed on the way.
  std::string tls_certificate;
  std::string tls_key;
  // POST bodies longer than this are answered 413.
  std::size_t body_limit = 1 << 20;
  // Handler calls that run at once (a call waiting on a slow client does not count).
  std::size_t threads = DefaultWebThreads();
  // The library's threads, each reading and answering its share of the connections.
  std::size_t event_threads = DefaultEventThreads();
  // An idle connection stays open this long for the client's next request, and every answer
  // says so (Keep-Alive: timeout=N); the server closes it one second later, so that a client
  // that keeps to the header never sends on a connection being closed. A connection that sends
  // nothing and takes nothing for keep_alive + 1 s is closed whatever it is doing.
  std::chrono::seconds keep_alive{5};
  // The whole body must be in within this time, however slowly it trickles.
  std::chrono::milliseconds body_deadline{10000};
  // Open connections at most, and from one client address at most; more are closed unanswered
  // (the process's file limit is raised to allow them, see zelto_host/).
  std::size_t connections = 16384;
  std::size_t connections_per_address = 1024;
  // Handler calls one client address may have in progress at once; more wait for a turn up to
  // queue_wait and are then answered 503. Browsers open at most 6 connections to a server. A
  // parked follower holds no turn.
  std::size_t requests_per_address = 16;
  std::chrono::milliseconds queue_wait{5000};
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
// Runs on a handler thread, several at once. A GET route gets an empty body.
using HostRoute = std::function<RouteAnswer(std::string_view body)>;

// What the server holds now, for figures and tests.
struct WebServerLoad {
  std::size_t handler_threads = 0;
  std::size_t parked_followers = 0;
};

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
  // no path. Call before requests come, from one thread.
  bool AddWebHandler(zelog::IWebHandler* handler, std::string* error);

  // Routes POST on path (exactly) to route; the body is read whole first, up to body_limit.
  void AddPostRoute(const std::string& path, HostRoute route);
  // Routes GET on path (exactly) to route. Both kinds pass the same origin and credential
  // checks as the handlers' paths.
  void AddGetRoute(const std::string& path, HostRoute route);

  // The first half of a stop, which the server keeps serving through: every new request, and
  // every POST whose body is not in yet, is answered 503 with Retry-After and Connection:
  // close; every parked follower is answered at once with what it has. Requests already with a
  // handler go on. Then waits up to grace for every POST that reached its route to be answered
  // whole (its entries may be written: its client must learn so), and says whether all were.
  // Stop then ends what is left, such as a listing sent to a slow reader.
  bool BeginStop(std::chrono::milliseconds grace);

  // Ends every request in progress and stops listening. Safe to call twice.
  void Stop();

  bool Running() const;
  // The port listened on; 0 before Start.
  int Port() const;
  // The address a person types: http://HOST:PORT, or https:// with TLS
  std::string BaseUrl() const;

  WebServerLoad Load() const;

  struct State;  // the library's daemon, the routes and the settings every request reads

 private:
  void AddHostRoute(const std::string& path, const char* method, HostRoute answer);

  std::unique_ptr<State> state_;
};

}  // namespace zelto
