#include "framework/web_bridge/tls_context.h"

#include <civetweb.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <mutex>

namespace zelto {

namespace {

std::string OpenSslReason() {
  char text[256] = "";
  const unsigned long code = ERR_get_error();
  ERR_error_string_n(code, text, sizeof text);
  ERR_clear_error();
  return code != 0 ? text : "unknown reason";
}

}  // namespace

// In the libraries named libssl.so and libcrypto.so (openssl_names/): calling them keeps them
// loaded before CivetWeb opens those names.
extern "C" int ZeltoOpenSslNameSsl();
extern "C" int ZeltoOpenSslNameCrypto();

bool StartWebLibrary() {
  static unsigned features = 0;
  static std::once_flag started;
  std::call_once(started, [] {
    if (ZeltoOpenSslNameSsl() + ZeltoOpenSslNameCrypto() == 2) {
      features = mg_init_library(MG_FEATURES_TLS);
    }
  });
  return (features & MG_FEATURES_TLS) != 0;
}

bool LoadServerCertificate(void* ssl_context, const std::string& certificate,
                           const std::string& key, std::string* error) {
  auto* context = static_cast<SSL_CTX*>(ssl_context);
  ERR_clear_error();
  if (SSL_CTX_use_certificate_chain_file(context, certificate.c_str()) != 1) {
    *error = "cannot use " + certificate + " as the TLS certificate: " + OpenSslReason();
    return false;
  }
  // OpenSSL compares the key with the certificate as it loads it.
  if (SSL_CTX_use_PrivateKey_file(context, key.c_str(), SSL_FILETYPE_PEM) != 1 &&
      ERR_GET_REASON(ERR_peek_error()) != X509_R_KEY_VALUES_MISMATCH) {
    *error = "cannot use " + key + " as the TLS key: " + OpenSslReason();
    return false;
  }
  if (ERR_peek_error() != 0 || SSL_CTX_check_private_key(context) != 1) {
    ERR_clear_error();
    *error = "the TLS key " + key + " does not belong to the certificate " + certificate;
    return false;
  }
  SSL_CTX_set_min_proto_version(context, TLS1_2_VERSION);
  return true;
}

}  // namespace zelto
