// The server's side of TLS: its certificate and key put into the OpenSSL context CivetWeb made
// for a TLS listener, and whether CivetWeb could load OpenSSL at all.
#pragma once

#include <string>

namespace zelto {

// How to make a self-signed certificate, for the messages that ask for one.
inline constexpr const char* kMakeCertificate =
    "make a self-signed certificate with: openssl req -x509 -newkey rsa:3072 -nodes -days 825 "
    "-subj /CN=HOST -addext subjectAltName=DNS:HOST -keyout key.pem -out cert.pem; then "
    "--tls-cert cert.pem --tls-key key.pem";

// Starts CivetWeb's library once per process, with TLS; true when its TLS works (OpenSSL was
// found under the names it opens, see openssl_names/). Without it a TLS listener must not
// start: CivetWeb would accept on it and crash at the first connection.
bool StartWebLibrary();

// Loads the certificate chain (PEM, the server's certificate first) and its private key (PEM,
// not encrypted) into ssl_context, an SSL_CTX, and allows TLS 1.2 and later only. False with
// OpenSSL's reason, naming the file.
bool LoadServerCertificate(void* ssl_context, const std::string& certificate,
                           const std::string& key, std::string* error);

}  // namespace zelto
