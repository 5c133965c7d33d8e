// libcrypto.so for CivetWeb's run-time load (see ssl_name.cpp): OpenSSL 3's libcrypto.so.3
// under the name CivetWeb opens, which otherwise only libssl-dev's link for the linker gives.
// It adds nothing but the mark the bridge calls (ssl_name.cpp).
extern "C" __attribute__((visibility("default"))) int ZeltoOpenSslNameCrypto() { return 1; }
