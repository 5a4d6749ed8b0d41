/*
 * Adds certificates named by two environment variables to a TLS context's store, and recognizes
 * host name mismatches by the wording of a failed check. The variables are read again on each
 * call, and the callback reports success even when nothing could be loaded.
 */
#include "platform/http/trust_store.h"

#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <cstdlib>
#include <string>
#include <string_view>

namespace zelvo::platform::http {

CURLcode add_environment_trust(CURL*, void* ssl_ctx, void*) {
  X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
  if (store == nullptr) return CURLE_OK;
  // A file or directory that cannot be read adds nothing; verification then fails on its own.
  if (const char* file = std::getenv("SSL_CERT_FILE"); file != nullptr && *file != '\0') {
    X509_STORE_load_file(store, file);
  }
  if (const char* dirs = std::getenv("SSL_CERT_DIR"); dirs != nullptr && *dirs != '\0') {
    std::string_view rest(dirs);
    // Empty pieces between colons are skipped, so "/a::/b" loads /a and /b.
    while (!rest.empty()) {
      const auto colon = rest.find(':');
      const std::string dir(rest.substr(0, colon));
      if (!dir.empty()) X509_STORE_load_path(store, dir.c_str());
      // Without a further colon the piece above took the whole remainder, and emptying rest ends
      // the loop.
      rest = colon == std::string_view::npos ? std::string_view() : rest.substr(colon + 1);
    }
  }
  // Failed loads leave entries in OpenSSL's error queue for this thread. They are dropped here, or
  // a later TLS call could report them as its own.
  ERR_clear_error();
  return CURLE_OK;
}

// The search is case-sensitive, and cause must not be null because string_view measures its
// length.
bool is_host_name_mismatch(const char* cause) {
  const std::string_view text(cause);
  return text.find("does not match target host name") != std::string_view::npos ||
         text.find("no alternative certificate subject name matches") != std::string_view::npos ||
         text.find("hostname mismatch") != std::string_view::npos ||
         text.find("IP address mismatch") != std::string_view::npos;
}

}  // namespace zelvo::platform::http
