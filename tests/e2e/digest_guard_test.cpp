// Digest credentials that a listener on the wire could capture: each one opens one request.
#include <gtest/gtest.h>

#include <gnutls/crypto.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "framework/web_bridge/digest_guard.h"
#include "tests/e2e/host_process.h"

namespace zelto::testing {
namespace {

using namespace std::chrono_literals;

// Lowercase hex, two digits a byte with the high half first, so 16 bytes give 32 characters.
std::string Md5(const std::string& text) {
  unsigned char digest[16];
  EXPECT_EQ(gnutls_hash_fast(GNUTLS_DIG_MD5, text.data(), text.size(), digest), 0);
  std::string hex;
  for (const unsigned char byte : digest) {
    hex.push_back("0123456789abcdef"[byte >> 4]);
    hex.push_back("0123456789abcdef"[byte & 0xF]);
  }
  return hex;
}

// What a client that knows the password sends for one request.
struct DigestAnswer {
  std::string user = "admin";
  std::string password = "secret";
  std::string nonce;
  std::string method = "GET";
  std::string uri = "/zelto-log";
  std::string nc = "00000001";
  std::string qop = "auth";

  // Computes the response from the current fields, so a test can change one and still get a header
  // that agrees with itself. The method goes into the hash but not into the header's text, so the
  // guard can notice a different method only through the response.
  std::string Header() const {
    const std::string ha1 = Md5(user + ":zelto-host:" + password);
    const std::string ha2 = Md5(method + ":" + uri);
    const std::string response = Md5(ha1 + ":" + nonce + ":" + nc + ":c0ffee:" + qop + ":" + ha2);
    return "Digest username=\"" + user + "\", realm=\"zelto-host\", nonce=\"" + nonce +
           "\", uri=\"" + uri + "\", algorithm=MD5, response=\"" + response + "\", qop=" + qop +
           ", nc=" + nc + ", cnonce=\"c0ffee\"";
  }
};

// Takes the text between the quotes after nonce=, whose opening part is 7 characters long. Expects
// a challenge that carries a quoted nonce.
std::string NonceOf(const std::string& challenge) {
  const std::size_t at = challenge.find("nonce=\"") + 7;
  return challenge.substr(at, challenge.find('"', at) - at);
}

// Gives each test a new guard over a password file with one user, admin. Time is passed in as an
// argument, so expiry is tested by adding to now_ instead of sleeping.
class DigestGuardTest : public ::testing::Test {
 protected:
  void SetUp() override {
    passwords_ = (directory_.Path() / "passwords").string();
    // The stored hash is the same value as ha1 in DigestAnswer::Header. The temporary stream
    // closes at the end of this statement, so the line is in the file before the guard is given
    // its path.
    std::ofstream(passwords_) << "admin:zelto-host:" << Md5("admin:zelto-host:secret") << "\n";
    guard_ = std::make_unique<DigestGuard>("zelto-host", passwords_);
  }
  // target as the bridge hands it over: the path decoded, the query as sent.
  DigestVerdict Check(const DigestAnswer& answer, const std::string& method,
                      const std::string& target, DigestGuard::Clock::time_point at) {
    return CheckHeader(answer.Header(), method, target, at);
  }
  DigestVerdict CheckHeader(const std::string& header, const std::string& method,
                            const std::string& target, DigestGuard::Clock::time_point at) {
    // "/zelto-log?" gives an empty query and "/zelto-log" gives none; the guard has to tell the
    // two apart. The views point into target, which outlives the call.
    const std::size_t mark = target.find('?');
    std::optional<std::string_view> query;
    if (mark != std::string::npos) query = std::string_view(target).substr(mark + 1);
    return guard_->Check({.method = method,
                          .path = std::string_view(target).substr(0, mark),
                          .query = query,
                          .authorization = header},
                         at);
  }

  // Declared before guard_, so it is destroyed after it.
  TemporaryDirectory directory_;
  std::string passwords_;
  std::unique_ptr<DigestGuard> guard_;
  const DigestGuard::Clock::time_point now_ = DigestGuard::Clock::now();
};

TEST_F(DigestGuardTest, AHeaderOpensItsOwnRequestOnceAndNothingElse) {
  const std::string challenge = guard_->Challenge(false, now_);
  EXPECT_NE(challenge.find("qop=\"auth\""), std::string::npos) << challenge;
  EXPECT_EQ(challenge.find("stale"), std::string::npos);
  DigestAnswer answer{.nonce = NonceOf(challenge)};

  // Another target, another method, the query added: the same header opens none of them.
  EXPECT_EQ(Check(answer, "GET", "/zelto-log?x=Clear", now_), DigestVerdict::kRefused);
  EXPECT_EQ(Check(answer, "GET", "/zelto-log?", now_), DigestVerdict::kRefused);
  EXPECT_EQ(Check(answer, "GET", "/", now_), DigestVerdict::kRefused);
  EXPECT_EQ(Check(answer, "POST", "/zelto-log", now_), DigestVerdict::kRefused);
  // Still the first use of count 1: the four refusals above did not spend it.
  EXPECT_EQ(Check(answer, "GET", "/zelto-log", now_), DigestVerdict::kAccepted);
  // Sent again: a replay. The password was right, so the client is told to take a new nonce.
  EXPECT_EQ(Check(answer, "GET", "/zelto-log", now_), DigestVerdict::kStale);

  answer.nc = "00000002";
  EXPECT_EQ(Check(answer, "GET", "/zelto-log", now_), DigestVerdict::kAccepted);
  // A later count does not make an earlier one usable again.
  answer.nc = "00000001";
  EXPECT_EQ(Check(answer, "GET", "/zelto-log", now_), DigestVerdict::kStale);
}

// %2D in the path decodes to "-" and matches, while %2A in the query is not treated as equal to
// "*". The refused try comes first and leaves the count free for the accepted one.
TEST_F(DigestGuardTest, AnEscapedPathNamesTheDecodedOneButAQueryMustMatchAsSent) {
  DigestAnswer answer{.nonce = NonceOf(guard_->Challenge(false, now_)),
                      .uri = "/zelto%2Dlog?x=Enum&path=%2A"};
  EXPECT_EQ(Check(answer, "GET", "/zelto-log?x=Enum&path=*", now_), DigestVerdict::kRefused);
  EXPECT_EQ(Check(answer, "GET", "/zelto-log?x=Enum&path=%2A", now_), DigestVerdict::kAccepted);
}

TEST_F(DigestGuardTest, CountsOutOfOrderAreEachTakenOnceWithinReach) {
  DigestAnswer answer{.nonce = NonceOf(guard_->Challenge(false, now_))};
  // Signs a new answer for the given count, so a stale verdict comes from the count and not from a
  // bad response. The count is written in hexadecimal: 70 is sent as 00000046. Eight digits and
  // the NUL fill text.
  const auto check = [&](int count) {
    char text[9];
    std::snprintf(text, sizeof text, "%08x", count);
    answer.nc = text;
    return Check(answer, "GET", "/zelto-log", now_);
  };
  EXPECT_EQ(check(5), DigestVerdict::kAccepted);
  EXPECT_EQ(check(3), DigestVerdict::kAccepted);
  EXPECT_EQ(check(3), DigestVerdict::kStale);
  EXPECT_EQ(check(4), DigestVerdict::kAccepted);
  EXPECT_EQ(check(5), DigestVerdict::kStale);
  // Moves the highest count from 5 to 70, which decides what is in reach below.
  EXPECT_EQ(check(70), DigestVerdict::kAccepted);
  EXPECT_EQ(check(6), DigestVerdict::kAccepted);  // 64 below the highest: still in reach
  EXPECT_EQ(check(5), DigestVerdict::kStale);     // 65 below: out of reach
  EXPECT_EQ(check(6), DigestVerdict::kStale);
  EXPECT_EQ(check(1000), DigestVerdict::kAccepted);
  // 1000 - 936 is 64, the furthest distance still taken.
  EXPECT_EQ(check(936), DigestVerdict::kAccepted);
  // Now 930 below the highest, so it is stale by distance as well as by earlier use.
  EXPECT_EQ(check(70), DigestVerdict::kStale);
}

TEST_F(DigestGuardTest, NoncesExpireAndOnlyIssuedOnesCount) {
  DigestAnswer answer{.nonce = NonceOf(guard_->Challenge(false, now_))};
  // Together with the accepted answer at four minutes below, this places a nonce's end of life
  // after 4 minutes and no later than 5 minutes and 1 second.
  EXPECT_EQ(Check(answer, "GET", "/zelto-log", now_ + 5min + 1s), DigestVerdict::kStale);

  // The password is right here, so an unknown nonce counts as stale, not refused.
  answer.nonce = "00000000000000000000000000000000";  // never issued
  EXPECT_EQ(Check(answer, "GET", "/zelto-log", now_), DigestVerdict::kStale);
  const std::string fresh = NonceOf(guard_->Challenge(true, now_));
  EXPECT_NE(fresh, answer.nonce);
  answer.nonce = fresh;
  EXPECT_EQ(Check(answer, "GET", "/zelto-log", now_ + 4min), DigestVerdict::kAccepted);
}

TEST_F(DigestGuardTest, WrongOrIncompleteAnswersAreRefused) {
  // Shared by all the cases; since none of them may spend a count, the valid answer at the end can
  // still use count 1.
  const std::string nonce = NonceOf(guard_->Challenge(false, now_));
  struct Case {
    const char* name;
    DigestAnswer answer;
  };
  // Fields not named keep their defaults. The odd qop and nc values are hashed as well as sent, so
  // those responses are consistent and the refusal has to come from the value itself.
  const Case cases[] = {
      {"wrong password", {.password = "guess", .nonce = nonce}},
      {"unknown user", {.user = "root", .nonce = nonce}},
      {"without qop=auth", {.nonce = nonce, .qop = "auth-int"}},
      {"nonce count 0", {.nonce = nonce, .nc = "00000000"}},
      {"nonce count not hexadecimal", {.nonce = nonce, .nc = "0000000g"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Check(c.answer, "GET", "/zelto-log", now_), DigestVerdict::kRefused) << c.name;
  }
  // No header, another scheme, a scheme without fields, an unclosed quote, and a field given
  // twice.
  for (const char* header : {"", "Basic YWRtaW46c2VjcmV0", "Digest", "Digest username=\"admin",
                             "Digest username=admin, username=admin"}) {
    EXPECT_EQ(CheckHeader(header, "GET", "/zelto-log", now_), DigestVerdict::kRefused) << header;
  }
  // Without qop the answer leaves out the count, so a replay could not be told apart.
  const DigestAnswer valid{.nonce = nonce};
  std::string without_qop = valid.Header();
  // Removes the 10 characters of ", qop=auth" and leaves nc, cnonce and the response as they were.
  without_qop.erase(without_qop.find(", qop=auth"), 10);
  EXPECT_EQ(CheckHeader(without_qop, "GET", "/zelto-log", now_), DigestVerdict::kRefused);
  // Shows that the nonce was good throughout, so the refusals above were not caused by it.
  EXPECT_EQ(Check(valid, "GET", "/zelto-log", now_), DigestVerdict::kAccepted);
}

}  // namespace
}  // namespace zelto::testing
