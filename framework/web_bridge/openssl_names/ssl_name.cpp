// Debian's CivetWeb 1.15 loads OpenSSL at run time by the names libssl.so and libcrypto.so
// and resolves a table of OpenSSL 1.1 functions in them. OpenSSL 3 no longer exports one of
// those, SSL_get_peer_certificate (it became SSL_get1_peer_certificate, the same function
// under its new name); CivetWeb leaves its slot empty and its first TLS connection calls
// through it and crashes. This library is named libssl.so (its soname), needs OpenSSL 3's
// libssl.so.3 and adds that one function: zelto-host is linked with it, so when CivetWeb opens
// "libssl.so" the dynamic linker hands it this library, already loaded, and every other name
// resolves in libssl.so.3 behind it.
#include <openssl/ssl.h>

#undef SSL_get_peer_certificate

// OpenSSL 1.1's function took a reference on the certificate, as the new name says; CivetWeb
// frees it.
extern "C" __attribute__((visibility("default"))) X509* SSL_get_peer_certificate(const SSL* ssl) {
  return SSL_get1_peer_certificate(ssl);
}

// Called by the bridge before CivetWeb loads OpenSSL, so that linkers that drop unused
// libraries keep this one.
extern "C" __attribute__((visibility("default"))) int ZeltoOpenSslNameSsl() { return 1; }
