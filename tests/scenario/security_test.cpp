// zelto-host's refusals end to end, for the routes and headers the other end-to-end tests do
// not reach: every route, DNS rebinding through POST, the listing itself, and a browser that
// holds the administrator's credentials. What a program on this machine sends still passes.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "tests/e2e/command_output.h"
#include "tests/e2e/host_process.h"
#include "tests/e2e/http_client.h"
#include "tests/support/xml_document.h"

namespace zelto::testing {
namespace {

struct Request {
  const char* Name;
  const char* Method;  // GET or POST
  std::string Target;
  std::vector<std::string> Headers;  // {port} is replaced; a Host header replaces the usual one
  int Status;
};

std::string WithPort(std::string text, int port) {
  for (std::size_t at; (at = text.find("{port}")) != std::string::npos;) {
    text.replace(at, 6, std::to_string(port));
  }
  return text;
}

std::vector<std::string> Credentials(const std::string& user) {
  return user.empty() ? std::vector<std::string>{}
                      : std::vector<std::string>{"--digest", "-u", user};
}

// The status of the request, with digest credentials when user is not empty.
int CurlStatus(int port, const std::string& user, const Request& request) {
  std::vector<std::string> words = Credentials(user);
  words.insert(words.end(), {"-o", "/dev/null", "-w", "%{http_code}"});
  if (std::string(request.Method) == "POST")
    words.insert(words.end(), {"--data-binary", "0\tforged\tentry"});
  for (const std::string& header : request.Headers)
    words.insert(words.end(), {"-H", WithPort(header, port)});
  words.push_back("http://127.0.0.1:" + std::to_string(port) + request.Target);
  return std::atoi(Curl(words).c_str());
}

class SecurityTest : public ::testing::Test {
 protected:
  void Start(std::vector<std::string> extra = {}) {
    std::vector<std::string> arguments = {"--listen", "127.0.0.1:0", "--state-dir",
                                          state_.Path().string()};
    arguments.insert(arguments.end(), extra.begin(), extra.end());
    host_ = std::make_unique<HostProcess>(arguments);
    ASSERT_TRUE(host_->WaitUntilListening()) << host_->ErrorOutput();
    port_ = host_->Port();
  }
  // A password file of one user, admin with password secret, readable by its owner only as
  // zelto-host requires.
  std::string WritePasswordFile() {
    const std::string passwords = (state_.Path() / "passwords").string();
    const CommandRun made = MakePasswordFile(passwords, "admin", "secret");
    EXPECT_EQ(made.exit, 0) << made.output;
    std::filesystem::permissions(
        passwords, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    return passwords;
  }
  // The sources of the entries in the log, read by a program on this machine.
  std::vector<std::string> Sources(const std::string& user = "") {
    std::vector<std::string> words = Credentials(user);
    words.push_back("http://127.0.0.1:" + std::to_string(port_) + "/zelto-log");
    const std::string body = Curl(words);
    const XmlParse parse = ParseXml(body);
    EXPECT_TRUE(parse.WellFormed) << parse.Error << "\n" << body;
    std::vector<std::string> sources;
    for (const XmlElement* entry : parse.Root.ChildrenNamed("z:entry"))
      sources.push_back(*entry->TextOf("z:source-component"));
    return sources;
  }
  TemporaryDirectory state_;
  std::unique_ptr<HostProcess> host_;
  int port_ = 0;
};

const std::vector<Request> kRequests = {
    {"listing from another site", "GET", "/zelto-log", {"Sec-Fetch-Site: cross-site"}, 403},
    {"clear from another port of this host",
     "GET",
     "/zelto-log?x=Clear",
     {"Sec-Fetch-Site: same-site"},
     403},
    {"clear with an opaque origin", "GET", "/zelto-log?x=Clear", {"Origin: null"}, 403},
    {"clear rebound to a name that starts like localhost",
     "GET",
     "/zelto-log?x=Clear",
     {"Host: localhost.evil.example:{port}"},
     403},
    {"clear rebound to a name that starts like 127.0.0.1",
     "GET",
     "/zelto-log?x=Clear",
     {"Host: 127.0.0.1.evil.example:{port}"},
     403},
    {"post rebound", "POST", "/entries", {"Host: evil.example:{port}"}, 403},
    {"post from another site", "POST", "/entries", {"Sec-Fetch-Site: cross-site"}, 403},
    {"viewer from another origin", "GET", "/", {"Origin: http://evil.example"}, 403},
    {"viewer rebound", "GET", "/", {"Host: evil.example"}, 403},
    {"listing by localhost", "GET", "/zelto-log", {"Host: localhost:{port}"}, 200},
    {"listing from its own page",
     "GET",
     "/zelto-log",
     {"Origin: http://127.0.0.1:{port}", "Sec-Fetch-Site: same-origin"},
     200},
    {"listing typed into the address bar", "GET", "/zelto-log", {"Sec-Fetch-Site: none"}, 200},
};

TEST_F(SecurityTest, RefusalsOnEveryRouteLeaveTheLogAsItWas) {
  Start();
  ASSERT_EQ(HttpPost(port_, "/entries", "0\tkeep\tme\n").status, 200);
  for (const Request& request : kRequests) {
    EXPECT_EQ(CurlStatus(port_, "", request), request.Status) << request.Name;
  }
  EXPECT_EQ(Sources(), std::vector<std::string>{"keep"});
}

// The page on another site reaches the server through the administrator's browser, which
// sends the credentials it holds: they must not open the door.
TEST_F(SecurityTest, CredentialsDoNotLetAnotherSiteIn) {
  const std::string passwords = WritePasswordFile();
  Start({"--password-file", passwords});
  const Request post{"post", "POST", "/entries", {}, 200};
  ASSERT_EQ(CurlStatus(port_, "admin:secret", post), 200);
  for (const Request& request : kRequests) {
    EXPECT_EQ(CurlStatus(port_, "admin:secret", request), request.Status) << request.Name;
  }
  const Request clear{"clear from another origin",
                      "GET",
                      "/zelto-log?x=Clear",
                      {"Origin: http://evil.example"},
                      403};
  EXPECT_EQ(CurlStatus(port_, "admin:secret", clear), 403);
  EXPECT_EQ(Sources("admin:secret"), std::vector<std::string>{"forged"});
}

// The Authorization header that curl sent for one request with the administrator's
// credentials, as someone on the wire would have seen it.
std::string CapturedAuthorization(int port, const std::string& target,
                                  const std::string& body = "") {
  std::vector<std::string> words = {"-v",        "--stderr", "-",  "-o",
                                    "/dev/null", "--digest", "-u", "admin:secret"};
  if (!body.empty()) words.insert(words.end(), {"--data-binary", body});
  words.push_back("http://127.0.0.1:" + std::to_string(port) + target);
  const std::string trace = Curl(words);
  const std::string mark = "> Authorization: ";
  const std::size_t at = trace.find(mark);
  if (at == std::string::npos) return "";
  const std::size_t end = trace.find_first_of("\r\n", at);
  return trace.substr(at + mark.size(), end - at - mark.size());
}

HttpResponse Replay(int port, const std::string& method, const std::string& target,
                    const std::string& authorization, const std::string& body = "") {
  HttpConnection connection(port);
  std::string request = method + " " + target +
                        " HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) +
                        "\r\nAuthorization: " + authorization + "\r\nConnection: close\r\n";
  if (method == "POST") request += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  connection.Send(request + "\r\n" + body);
  connection.ReadToEnd();
  return ParseHttpResponse(connection.Received());
}

// A captured header is good for the one request it was made for, once.
TEST_F(SecurityTest, CapturedCredentialsOpenNothingAgain) {
  const std::string passwords = WritePasswordFile();
  Start({"--password-file", passwords});
  const std::string listing = CapturedAuthorization(port_, "/zelto-log");
  const std::string posted = CapturedAuthorization(port_, "/entries", "0\tcaptured\tpost");
  ASSERT_NE(listing.find("Digest "), std::string::npos) << listing;
  ASSERT_NE(posted.find("Digest "), std::string::npos) << posted;

  struct Case {
    const char* name;
    const char* method;
    std::string target;
    const std::string& header;
    std::string body;
  };
  const Case cases[] = {
      {"the same listing", "GET", "/zelto-log", listing, ""},
      {"a clear", "GET", "/zelto-log?x=Clear", listing, ""},
      {"an enumeration", "GET", "/zelto-log?x=Enum&path=*", listing, ""},
      {"the same post", "POST", "/entries", posted, "0\tcaptured\tpost"},
      {"the post with a forged body", "POST", "/entries", posted,
       "0\tforged\tentry\n3\tforged\ttoo"},
  };
  for (const Case& c : cases) {
    const HttpResponse replayed = Replay(port_, c.method, c.target, c.header, c.body);
    EXPECT_EQ(replayed.status, 401) << c.name;
    EXPECT_NE(replayed.Header("WWW-Authenticate").value_or("").find("qop=\"auth\""),
              std::string::npos)
        << c.name;
  }
  EXPECT_EQ(Sources("admin:secret"), std::vector<std::string>{"captured"});

  // A nonce from the host's earlier run: it never issued it.
  const std::string before_restart = CapturedAuthorization(port_, "/zelto-log?x=Enum");
  host_.reset();
  Start({"--password-file", passwords});
  EXPECT_EQ(Replay(port_, "GET", "/zelto-log?x=Clear", before_restart).status, 401);
  EXPECT_EQ(Replay(port_, "GET", "/zelto-log?x=Enum", before_restart).status, 401);
  // This start writes another file; the first run's is as it was.
  std::ifstream first(state_.Path() / "root" / "Windows" / "System32" / "LogFiles" / "Zelto" /
                      "zeerror1.log");
  const std::string kept((std::istreambuf_iterator<char>(first)), std::istreambuf_iterator<char>());
  EXPECT_NE(kept.find("captured"), std::string::npos) << kept;
}

}  // namespace
}  // namespace zelto::testing
