// The server's side of TLS, through GnuTLS as the web library uses it: the certificate and key
// checked before the server starts, the versions and suites it offers, and the one check that
// GnuTLS cannot make at the handshake.
#pragma once

#include <string>

namespace zelto {

// How to make a self-signed certificate, for the messages that ask for one.
inline constexpr const char* kMakeCertificate =
    "make a self-signed certificate with: openssl req -x509 -newkey rsa:3072 -nodes -days 825 "
    "-subj /CN=HOST -addext subjectAltName=DNS:HOST -keyout key.pem -out cert.pem; then "
    "--tls-cert cert.pem --tls-key key.pem";

// TLS 1.3 and 1.2; in 1.2 only ECDHE key exchange with AEAD ciphers (forward secrecy, no CBC, no
// RSA key exchange) and no SHA-1 signatures; the server's order of preference.
inline constexpr const char* kTlsPriorities =
    "NORMAL:-VERS-ALL:+VERS-TLS1.3:+VERS-TLS1.2:-CIPHER-ALL:+AES-256-GCM:+AES-128-GCM:"
    "+CHACHA20-POLY1305:-MAC-ALL:+AEAD:-KX-ALL:+ECDHE-ECDSA:+ECDHE-RSA:-SIGN-RSA-SHA1:"
    "-SIGN-ECDSA-SHA1:%SERVER_PRECEDENCE";

struct TlsFiles {
  std::string certificate_pem;  // the chain, the server's certificate first
  std::string key_pem;
};

// Reads both files and checks that they are a PEM certificate chain and an unencrypted PEM
// private key that belongs to its first certificate. False with a message naming the file and
// GnuTLS's reason otherwise.
bool LoadTlsFiles(const std::string& certificate, const std::string& key, TlsFiles* files,
                  std::string* error);

// Whether a TLS session may carry requests: TLS 1.3, or TLS 1.2 with the extended master secret
// (RFC 7627). GnuTLS 3.7 negotiates it with every client that offers it but cannot be told to
// insist, so a 1.2 client that leaves it out is refused here instead. session: a
// gnutls_session_t.
bool TlsSessionIsSound(void* session);

}  // namespace zelto
