#include "framework/web_bridge/tls_settings.h"

#include <sys/stat.h>

#include <cstdio>

#include <gnutls/gnutls.h>
#include <gnutls/x509.h>

#include <fstream>
#include <memory>
#include <sstream>

namespace zelto {

namespace {

bool ReadFile(const std::string& path, const char* what, std::string* text, std::string* error) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  if (!in) {
    *error = "cannot read the TLS " + std::string(what) + " " + path;
    return false;
  }
  *text = bytes.str();
  return true;
}

gnutls_datum_t Datum(const std::string& text) {
  return {reinterpret_cast<unsigned char*>(const_cast<char*>(text.data())),
          static_cast<unsigned>(text.size())};
}

std::string Reason(int code) { return gnutls_strerror(code); }

bool CheckCertificate(const std::string& path, const std::string& pem, std::string* error) {
  gnutls_x509_crt_t certificates[16];
  unsigned count = 16;
  const gnutls_datum_t data = Datum(pem);
  const int imported = gnutls_x509_crt_list_import(certificates, &count, &data, GNUTLS_X509_FMT_PEM,
                                                   GNUTLS_X509_CRT_LIST_IMPORT_FAIL_IF_EXCEED);
  if (imported < 0) {
    *error = "cannot use " + path + " as the TLS certificate: " + Reason(imported) +
             " (a PEM certificate, or a chain with the server's first, is needed)";
    return false;
  }
  for (unsigned i = 0; i < count; ++i) gnutls_x509_crt_deinit(certificates[i]);
  return true;
}

bool CheckKey(const std::string& path, const std::string& pem, std::string* error) {
  if (pem.find("-----BEGIN ENCRYPTED PRIVATE KEY-----") != std::string::npos ||
      pem.find("Proc-Type: 4,ENCRYPTED") != std::string::npos) {
    *error = "cannot use " + path +
             " as the TLS key: it is encrypted; zelto-host starts unattended, so it needs the "
             "key without a password: (umask 077; openssl pkey -in " +
             path + " -out KEY.pem)";
    return false;
  }
  gnutls_x509_privkey_t key = nullptr;
  gnutls_x509_privkey_init(&key);
  const gnutls_datum_t data = Datum(pem);
  const int imported = gnutls_x509_privkey_import2(key, &data, GNUTLS_X509_FMT_PEM, nullptr, 0);
  gnutls_x509_privkey_deinit(key);
  if (imported < 0) {
    *error = "cannot use " + path + " as the TLS key: " + Reason(imported) +
             " (a PEM private key is needed)";
    return false;
  }
  return true;
}

// A key that others may read is no secret: refused as a password file like it is.
bool CheckKeyMode(const std::string& path, std::string* error) {
  struct stat status = {};
  if (::stat(path.c_str(), &status) != 0 || (status.st_mode & 077) == 0) return true;
  char mode[8];
  std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(status.st_mode & 07777));
  *error = "the TLS key " + path + " is readable by group or others (mode " + mode +
           "); expected mode 0600: chmod 600 " + path;
  return false;
}

}  // namespace

bool LoadTlsFiles(const std::string& certificate, const std::string& key, TlsFiles* files,
                  std::string* error) {
  TlsFiles loaded;
  if (!ReadFile(certificate, "certificate", &loaded.certificate_pem, error) ||
      !ReadFile(key, "key", &loaded.key_pem, error) || !CheckKeyMode(key, error) ||
      !CheckCertificate(certificate, loaded.certificate_pem, error) ||
      !CheckKey(key, loaded.key_pem, error)) {
    return false;
  }
  gnutls_certificate_credentials_t credentials = nullptr;
  if (gnutls_certificate_allocate_credentials(&credentials) < 0) {
    *error = "cannot check the TLS certificate: GnuTLS has no memory";
    return false;
  }
  const gnutls_datum_t chain = Datum(loaded.certificate_pem);
  const gnutls_datum_t secret = Datum(loaded.key_pem);
  const int paired = gnutls_certificate_set_x509_key_mem2(credentials, &chain, &secret,
                                                          GNUTLS_X509_FMT_PEM, nullptr, 0);
  gnutls_certificate_free_credentials(credentials);
  if (paired == GNUTLS_E_CERTIFICATE_KEY_MISMATCH) {
    *error = "the TLS key " + key + " does not belong to the certificate " + certificate;
    return false;
  }
  if (paired < 0) {
    *error = "cannot use " + certificate + " with " + key + " for TLS: " + Reason(paired);
    return false;
  }
  *files = std::move(loaded);
  return true;
}

bool TlsSessionIsSound(void* session) {
  auto* tls = static_cast<gnutls_session_t>(session);
  if (tls == nullptr) return false;
  return gnutls_protocol_get_version(tls) != GNUTLS_TLS1_2 ||
         gnutls_session_ext_master_secret_status(tls) != 0;
}

}  // namespace zelto
