// Certificates that TLS trusts besides the system's store: libcurl reads neither SSL_CERT_FILE nor
// SSL_CERT_DIR, so the client adds them to every TLS context it makes.
#pragma once

#include <curl/curl.h>

namespace zelvo::platform::http {

// A CURLOPT_SSL_CTX_FUNCTION that adds the file named by SSL_CERT_FILE and the directories named
// by SSL_CERT_DIR (colon-separated) to the context's certificate store. Verification stays on.
CURLcode add_environment_trust(CURL* easy, void* ssl_ctx, void* user);

// The hint that ends the message of a certificate that names another host than the one asked for.
inline constexpr const char* kHostNameMismatchHint =
    "the server's certificate is not valid for this host name; use the name that the certificate "
    "was issued for";

// Whether a failed certificate check's text says the certificate is for another host name
// (OpenSSL's and libcurl's wording), rather than not trusted.
bool is_host_name_mismatch(const char* cause);

// The hint that ends the message of a failed certificate check.
inline constexpr const char* kUntrustedCertificateHint =
    "the server's certificate is not trusted; to reach a server whose certificate is self-signed "
    "or from a private CA, add that CA certificate to the file named by SSL_CERT_FILE or the "
    "directory named by SSL_CERT_DIR";

}  // namespace zelvo::platform::http
