#include "framework/web_bridge/digest_guard.h"

#include <gnutls/crypto.h>

#include <fstream>
#include <random>
#include <vector>

#include "framework/web_bridge/ascii_text.h"
#include "framework/web_bridge/request_target.h"

namespace zelto {

namespace {

struct Parameter {
  std::string name;  // lower case
  std::string value;
};

bool IsSpace(char c) { return c == ' ' || c == '\t'; }

// The name=value pairs after "Digest ", values as tokens or quoted strings. nullopt when the
// header is not a digest answer or cannot be read, or names a parameter twice.
std::optional<std::vector<Parameter>> ParseDigestHeader(std::string_view header) {
  constexpr std::string_view kScheme = "digest";
  if (header.size() <= kScheme.size() ||
      !EqualsIgnoringAsciiCase(header.substr(0, kScheme.size()), kScheme) ||
      !IsSpace(header[kScheme.size()])) {
    return std::nullopt;
  }
  std::vector<Parameter> parameters;
  std::size_t at = kScheme.size();
  while (true) {
    while (at < header.size() && (IsSpace(header[at]) || header[at] == ',')) ++at;
    if (at == header.size()) break;
    Parameter parameter;
    while (at < header.size() && header[at] != '=' && !IsSpace(header[at]) && header[at] != ',') {
      parameter.name.push_back(AsciiLower(header[at++]));
    }
    while (at < header.size() && IsSpace(header[at])) ++at;
    if (parameter.name.empty() || at == header.size() || header[at] != '=') return std::nullopt;
    ++at;
    while (at < header.size() && IsSpace(header[at])) ++at;
    if (at < header.size() && header[at] == '"') {
      ++at;
      while (at < header.size() && header[at] != '"') {
        if (header[at] == '\\' && at + 1 < header.size()) ++at;
        parameter.value.push_back(header[at++]);
      }
      if (at == header.size()) return std::nullopt;  // no closing quote
      ++at;
    } else {
      while (at < header.size() && header[at] != ',' && !IsSpace(header[at])) {
        parameter.value.push_back(header[at++]);
      }
    }
    for (const Parameter& seen : parameters) {
      if (seen.name == parameter.name) return std::nullopt;
    }
    parameters.push_back(std::move(parameter));
  }
  return parameters;
}

const std::string* Find(const std::vector<Parameter>& parameters, std::string_view name) {
  for (const Parameter& parameter : parameters) {
    if (parameter.name == name) return &parameter.value;
  }
  return nullptr;
}

// An 8-digit hexadecimal nonce count; nullopt for anything else or 0.
std::optional<std::uint64_t> ParseNonceCount(std::string_view text) {
  if (text.size() != 8) return std::nullopt;
  std::uint64_t count = 0;
  for (const char c : text) {
    const char lower = AsciiLower(c);
    int digit;
    if (lower >= '0' && lower <= '9') {
      digit = lower - '0';
    } else if (lower >= 'a' && lower <= 'f') {
      digit = lower - 'a' + 10;
    } else {
      return std::nullopt;
    }
    count = count * 16 + static_cast<std::uint64_t>(digit);
  }
  if (count == 0) return std::nullopt;
  return count;
}

// Compares every byte whatever the first difference, so the time taken tells nothing.
bool SameSecret(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  unsigned char difference = 0;
  for (std::size_t i = 0; i < a.size(); ++i) {
    difference |= static_cast<unsigned char>(AsciiLower(a[i]) ^ AsciiLower(b[i]));
  }
  return difference == 0;
}

// Lower-case hex, as htdigest files and digest headers write it; empty if GnuTLS fails.
std::string Md5(std::initializer_list<std::string_view> parts) {
  std::string joined;
  for (std::string_view part : parts) joined.append(part);
  unsigned char digest[16];
  if (gnutls_hash_fast(GNUTLS_DIG_MD5, joined.data(), joined.size(), digest) < 0) return {};
  std::string hex;
  for (const unsigned char byte : digest) {
    hex.push_back("0123456789abcdef"[byte >> 4]);
    hex.push_back("0123456789abcdef"[byte & 0xF]);
  }
  return hex;
}

// The header's uri is the target as the client sent it, escapes and all.
bool NamesTarget(std::string_view uri, const DigestRequest& request) {
  RequestTarget target;
  std::string reason;
  if (!ParseRequestTarget(uri, &target, &reason)) return false;
  const std::optional<std::string_view> query =
      target.query ? std::optional<std::string_view>(*target.query) : std::nullopt;
  return query == request.query && target.path == request.path;
}

std::string RandomNonce() {
  static std::mutex lock;
  static std::random_device source;  // the kernel's random bytes
  std::lock_guard guard(lock);
  std::string nonce;
  for (int word = 0; word < 4; ++word) {
    const std::uint32_t bits = source();
    for (int shift = 28; shift >= 0; shift -= 4)
      nonce.push_back("0123456789abcdef"[(bits >> shift) & 0xF]);
  }
  return nonce;
}

}  // namespace

DigestGuard::DigestGuard(std::string realm, std::string password_file,
                         std::chrono::seconds lifetime)
    : realm_(std::move(realm)), password_file_(std::move(password_file)), lifetime_(lifetime) {}

std::optional<std::string> DigestGuard::PasswordHash(std::string_view user) const {
  std::ifstream file(password_file_);
  std::string line;
  const std::string prefix = std::string(user) + ":" + realm_ + ":";
  while (std::getline(file, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.size() == prefix.size() + 32 && line.compare(0, prefix.size(), prefix) == 0) {
      return line.substr(prefix.size());
    }
  }
  return std::nullopt;
}

bool DigestGuard::TakeCount(Nonce* nonce, std::uint64_t count) {
  // Counts may arrive out of order when a client sends on several connections, so the 64
  // below the highest are remembered one by one; older ones are refused.
  if (count > nonce->highest_count) {
    const std::uint64_t shift = count - nonce->highest_count;
    if (nonce->highest_count == 0) {
      nonce->seen_below = 0;
    } else if (shift > 64) {
      nonce->seen_below = 0;
    } else if (shift == 64) {
      nonce->seen_below = std::uint64_t{1} << 63;  // only the old highest is still in reach
    } else {
      nonce->seen_below = (nonce->seen_below << shift) | (std::uint64_t{1} << (shift - 1));
    }
    nonce->highest_count = count;
    return true;
  }
  const std::uint64_t below = nonce->highest_count - count;  // 0: the highest itself
  if (below == 0 || below > 64) return false;
  const std::uint64_t bit = std::uint64_t{1} << (below - 1);
  if ((nonce->seen_below & bit) != 0) return false;
  nonce->seen_below |= bit;
  return true;
}

DigestVerdict DigestGuard::Check(const DigestRequest& request, Clock::time_point now) {
  if (!request.authorization) return DigestVerdict::kRefused;
  const auto parameters = ParseDigestHeader(*request.authorization);
  if (!parameters) return DigestVerdict::kRefused;
  const std::string* user = Find(*parameters, "username");
  const std::string* realm = Find(*parameters, "realm");
  const std::string* nonce_text = Find(*parameters, "nonce");
  const std::string* uri = Find(*parameters, "uri");
  const std::string* response = Find(*parameters, "response");
  const std::string* qop = Find(*parameters, "qop");
  const std::string* count_text = Find(*parameters, "nc");
  const std::string* cnonce = Find(*parameters, "cnonce");
  const std::string* algorithm = Find(*parameters, "algorithm");
  if (user == nullptr || realm == nullptr || nonce_text == nullptr || uri == nullptr ||
      response == nullptr || qop == nullptr || count_text == nullptr || cnonce == nullptr) {
    return DigestVerdict::kRefused;
  }
  if (*realm != realm_ || *qop != "auth" || !NamesTarget(*uri, request) ||
      (algorithm != nullptr && !EqualsIgnoringAsciiCase(*algorithm, "MD5"))) {
    return DigestVerdict::kRefused;
  }
  const std::optional<std::uint64_t> count = ParseNonceCount(*count_text);
  if (!count) return DigestVerdict::kRefused;
  const std::optional<std::string> password_hash = PasswordHash(*user);
  if (!password_hash) return DigestVerdict::kRefused;
  const std::string method_hash = Md5({request.method, ":", *uri});
  const std::string expected = Md5({*password_hash, ":", *nonce_text, ":", *count_text, ":",
                                    *cnonce, ":", *qop, ":", method_hash});
  if (expected.empty() || !SameSecret(expected, *response)) return DigestVerdict::kRefused;

  MutexLock guard(lock_);
  const auto found = nonces_.find(*nonce_text);
  if (found == nonces_.end()) return DigestVerdict::kStale;
  if (found->second.expires <= now) {
    nonces_.erase(found);
    return DigestVerdict::kStale;
  }
  // A count used before is a replay; the client that knows the password gets a new nonce.
  return TakeCount(&found->second, *count) ? DigestVerdict::kAccepted : DigestVerdict::kStale;
}

std::string DigestGuard::Challenge(bool stale, Clock::time_point now) {
  std::string nonce = RandomNonce();
  {
    MutexLock guard(lock_);
    if (nonces_.size() >= kMostNonces) {
      std::erase_if(nonces_, [now](const auto& entry) { return entry.second.expires <= now; });
    }
    if (nonces_.size() >= kMostNonces) {
      auto oldest = nonces_.begin();
      for (auto it = nonces_.begin(); it != nonces_.end(); ++it) {
        if (it->second.expires < oldest->second.expires) oldest = it;
      }
      nonces_.erase(oldest);
    }
    nonces_[nonce] = Nonce{.expires = now + lifetime_};
  }
  return "Digest realm=\"" + realm_ + "\", qop=\"auth\", algorithm=MD5, nonce=\"" + nonce + "\"" +
         (stale ? ", stale=true" : "");
}

}  // namespace zelto
