/*
 * Submits finished messages to an SMTP server through libcurl. SmtpTransport::create checks the
 * host and builds the URL once; each submit then takes an easy handle from the pool, sets its
 * options afresh, runs the transfer and gives the handle back. Settings and URL stay as they were
 * at construction, so the pool is the one member that concurrent submissions change.
 * SmtpTransportSlot shares one transport between callers under a mutex.
 */
#include "mail/smtp/transport.h"

#include <fmt/format.h>

#include <curl/curl.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <climits>
#include <tuple>

#include "platform/http/trust_store.h"

namespace zelvo::mail {

namespace http = platform::http;

namespace {

constexpr size_t kIdleConnections = 2;
constexpr std::chrono::seconds kIdleLimit{60};

// curl_global_init has to run before the first handle is made. The static flag makes concurrent
// calls wait for the first, and create comes through here before a transport exists.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

bool names_tls_peer(std::string_view host) {
  if (host.empty()) {
    return false;
  }
  for (char ch : host) {
    auto byte = static_cast<unsigned char>(ch);
    if (byte <= 0x20 || byte == 0x7f) {
      return false;
    }
  }
  return true;
}

// What the client greets the server with: the local host name.
std::string greeting_name() {
  // The array starts zeroed and gethostname is told one byte less, so the name ends in NUL even
  // when it is cut short.
  std::array<char, HOST_NAME_MAX + 1> name{};
  if (gethostname(name.data(), name.size() - 1) != 0 || name[0] == '\0') {
    return "localhost";
  }
  return name.data();
}

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

Result<std::string> smtp_url(const std::string& host, uint16_t port) {
  std::unique_ptr<CURLU, UrlDeleter> url(curl_url());
  if (!url) {
    return err("out of memory");
  }
  std::string bracketed =
      host.find(':') != std::string::npos && host.front() != '[' ? "[" + host + "]" : host;
  std::string path = "/" + greeting_name();
  std::string port_text = std::to_string(port);
  for (auto [part, value, flags] :
       {std::tuple{CURLUPART_SCHEME, "smtp", 0u}, std::tuple{CURLUPART_HOST, bracketed.c_str(), 0u},
        std::tuple{CURLUPART_PORT, port_text.c_str(), 0u},
        std::tuple{CURLUPART_PATH, path.c_str(), static_cast<unsigned>(CURLU_URLENCODE)}}) {
    if (CURLUcode rc = curl_url_set(url.get(), part, value, flags); rc != CURLUE_OK) {
      return err(curl_url_strerror(rc));
    }
  }
  char* text = nullptr;
  if (CURLUcode rc = curl_url_get(url.get(), CURLUPART_URL, &text, 0); rc != CURLUE_OK) {
    return err(curl_url_strerror(rc));
  }
  std::string out(text);
  curl_free(text);
  return out;
}

struct Upload {
  std::string_view text;
  size_t offset = 0;
};

// libcurl's read callback: copies the next piece and moves the offset. With 20 bytes of text and
// room for 16 it returns 16, then 4, then 0, which means the end.
size_t read_upload(char* buffer, size_t size, size_t count, void* user) {
  auto* upload = static_cast<Upload*>(user);
  size_t n = std::min(size * count, upload->text.size() - upload->offset);
  std::copy_n(upload->text.data() + upload->offset, n, buffer);
  upload->offset += n;
  return n;
}

struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

}  // namespace

Result<std::shared_ptr<SmtpTransport>> SmtpTransport::create(SmtpSettings settings) {
  if (!names_tls_peer(settings.host)) {
    return err("SMTP TLS: `" + settings.host + "` is no host name to check a certificate against");
  }
  init_curl_once();
  auto url = smtp_url(settings.host, settings.port);
  if (!url.ok()) {
    return err("SMTP relay: " + url.error());
  }
  // The constructor is private, so std::make_shared could not call it.
  return std::shared_ptr<SmtpTransport>(new SmtpTransport(std::move(settings), std::move(*url)));
}

SmtpTransport::SmtpTransport(SmtpSettings settings, std::string url)
    : settings_(std::move(settings)),
      url_(std::move(url)),
      connections_(kIdleConnections, kIdleLimit) {}

Status SmtpTransport::submit(const SmtpEnvelope& envelope, std::string_view text) {
  http::EasyHandle easy = connections_.take(url_);
  if (!easy) {
    return err("out of memory");
  }
  CURL* e = easy.get();
  std::unique_ptr<curl_slist, ListDeleter> recipients;
  for (const auto& address : envelope.recipients) {
    // curl_slist_append copies the string, so the temporary may go. When it fails, the old list is
    // untouched and still owned by recipients.
    curl_slist* grown = curl_slist_append(recipients.get(), ("<" + address + ">").c_str());
    if (grown == nullptr) {
      return err("out of memory");
    }
    // curl_slist_append has grown the list that `recipients` holds and returned its head.
    recipients.release();  // NOLINT(bugprone-unused-return-value)
    recipients.reset(grown);
  }
  std::array<char, CURL_ERROR_SIZE> error{};
  Upload upload{text};
  const std::string sender = "<" + envelope.sender + ">";

  // The reset clears the options of the previous submission but keeps the open connection, so
  // every option has to be set again below.
  curl_easy_reset(e);
  // Submissions may run on several threads, where libcurl must not use signals for its timeouts.
  curl_easy_setopt(e, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(e, CURLOPT_URL, url_.c_str());
  curl_easy_setopt(e, CURLOPT_PROTOCOLS_STR, "smtp");
  // An empty proxy also turns off the proxies libcurl would read from the environment.
  curl_easy_setopt(e, CURLOPT_PROXY, "");
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, error.data());
  // An smtp URL starts in clear text; with this level libcurl gives up when STARTTLS does not
  // succeed, before it sends the login.
  curl_easy_setopt(e, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
  curl_easy_setopt(e, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYPEER, 1L);
  curl_easy_setopt(e, CURLOPT_SSL_VERIFYHOST, 2L);
  curl_easy_setopt(e, CURLOPT_SSL_CTX_FUNCTION, &http::add_environment_trust);
  curl_easy_setopt(e, CURLOPT_USERNAME, settings_.username.c_str());
  curl_easy_setopt(e, CURLOPT_PASSWORD, settings_.password.c_str());
  curl_easy_setopt(e, CURLOPT_CONNECTTIMEOUT_MS,
                   static_cast<long>(settings_.connect_limit.count()));
  // A limit of 0 would mean no limit at all to libcurl.
  curl_easy_setopt(e, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.submit_limit.count()));
  curl_easy_setopt(e, CURLOPT_MAIL_FROM, sender.c_str());
  // The list, the error buffer and the upload are kept as pointers, not copied, so these locals
  // must live until the transfer is over.
  curl_easy_setopt(e, CURLOPT_MAIL_RCPT, recipients.get());
  curl_easy_setopt(e, CURLOPT_UPLOAD, 1L);
  curl_easy_setopt(e, CURLOPT_READFUNCTION, &read_upload);
  curl_easy_setopt(e, CURLOPT_READDATA, &upload);
  curl_easy_setopt(e, CURLOPT_INFILESIZE_LARGE, static_cast<curl_off_t>(text.size()));
  CURLcode rc = curl_easy_perform(e);
  // The handle keeps no pointer into this call's data once it goes back.
  curl_easy_setopt(e, CURLOPT_MAIL_RCPT, nullptr);
  curl_easy_setopt(e, CURLOPT_ERRORBUFFER, nullptr);
  curl_easy_setopt(e, CURLOPT_READDATA, nullptr);
  // Only after success does the handle go back under url_, the key that take is given above.
  connections_.give_back(std::move(easy), rc == CURLE_OK ? url_ : std::string());
  if (rc != CURLE_OK) {
    // The buffer holds the more exact text but can stay empty, in which case the general text for
    // the code is used.
    std::string cause = error[0] != '\0' ? std::string(error.data()) : curl_easy_strerror(rc);
    if (rc == CURLE_PEER_FAILED_VERIFICATION) {
      cause += fmt::format(" ({})", http::is_host_name_mismatch(cause.c_str())
                                        ? http::kHostNameMismatchHint
                                        : http::kUntrustedCertificateHint);
    }
    return err(std::move(cause));
  }
  return {};
}

// Null until fill has stored a transport. The caller gets a share of its own, which stays valid
// after the lock is gone.
std::shared_ptr<SmtpTransport> SmtpTransportSlot::get() const {
  std::lock_guard lock(mutex_);
  return transport_;
}

// Two sends may each build a transport before either gets here. The first one stored wins, and the
// later caller must go on with the returned one, not with its own.
std::shared_ptr<SmtpTransport> SmtpTransportSlot::fill(std::shared_ptr<SmtpTransport> made) {
  std::lock_guard lock(mutex_);
  if (!transport_) {
    transport_ = std::move(made);
  }
  return transport_;
}

}  // namespace zelvo::mail
