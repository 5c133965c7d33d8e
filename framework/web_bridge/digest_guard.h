// HTTP digest credentials (MD5, qop=auth) checked so that a captured Authorization header
// opens nothing a second time. A check that compared neither the header's uri with the request
// nor counted a nonce's uses, with nonces good while the server runs, would let one header seen
// on the wire clear the log again and again.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "framework/services/mutex.h"

namespace zelto {

struct DigestRequest {
  std::string_view method;  // "GET"
  // The request target: its path with %-escapes decoded, and the
  // query as sent, nullopt without a '?'.
  std::string_view path;
  std::optional<std::string_view> query;
  std::optional<std::string_view> authorization;  // the Authorization header
};

enum class DigestVerdict {
  kAccepted,
  kRefused,  // no credentials, wrong ones, or a header that was already used
  kStale,    // the password was right but the nonce is not one this server may accept now
};

// Thread-safe: every request thread checks through one guard.
class DigestGuard {
 public:
  using Clock = std::chrono::steady_clock;

  // The users come from password_file (htdigest: user:realm:MD5(user:realm:password)), read
  // on every check so that a changed file holds at once. A nonce is good for lifetime from
  // when it was issued.
  DigestGuard(std::string realm, std::string password_file,
              std::chrono::seconds lifetime = std::chrono::minutes(5));

  // Accepted only when the header answers a nonce this guard issued within its lifetime, for
  // this method and this target (the header's uri, its path decoded, names the same), with qop=auth
  // and a nonce count not used before with that nonce.
  DigestVerdict Check(const DigestRequest& request, Clock::time_point now);

  // A WWW-Authenticate value with a new nonce. stale=true lets a client that knows the
  // password try again without asking its user.
  std::string Challenge(bool stale, Clock::time_point now);

  // The most nonces kept at once; beyond, the oldest are forgotten (their users then get a
  // stale answer and a new nonce).
  static constexpr std::size_t kMostNonces = 4096;

 private:
  struct Nonce {
    Clock::time_point expires;
    std::uint64_t highest_count = 0;  // 0: not used yet
    std::uint64_t seen_below = 0;     // bit i: highest_count - 1 - i was used
  };
  // True and the count noted when count was not used before with this nonce.
  static bool TakeCount(Nonce* nonce, std::uint64_t count);
  std::optional<std::string> PasswordHash(std::string_view user) const;

  const std::string realm_;
  const std::string password_file_;
  const std::chrono::seconds lifetime_;
  Mutex lock_;
  std::map<std::string, Nonce, std::less<>> nonces_ GUARDED_BY(lock_);
};

}  // namespace zelto
