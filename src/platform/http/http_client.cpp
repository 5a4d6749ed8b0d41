/*
 * Carries out a request over libcurl and follows redirects itself, so that each target is checked
 * before it is contacted. Client::exchange runs Impl::exchange, which loops: take a handle for the
 * origin from the pool, let perform set it up and run it, then return the reply or build the next
 * hop. The callbacks fill a Transfer that lives for one hop, while one deadline spans them all.
 * Threads share the pool and a libcurl share guarded by the mutexes in `locks`.
 */
#include "platform/http/http_client.h"

#include <curl/curl.h>
#include <fmt/format.h>

#include <array>
#include <mutex>

#include "platform/http/easy_pool.h"
#include "platform/http/proxy_env.h"
#include "platform/http/redirect.h"
#include "platform/http/request_check.h"
#include "platform/http/trust_store.h"
#include "platform/http/url_mask.h"

namespace zelvo::platform::http {
namespace {

using Clock = std::chrono::steady_clock;

// curl_global_init has to run before other libcurl calls; call_once makes Clients built in
// parallel wait until it is done.
void init_curl_once() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct ShareDeleter {
  void operator()(CURLSH* share) const { curl_share_cleanup(share); }
};
struct ListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What one exchange on the wire collects.
struct Transfer {
  std::string body;
  Headers headers;
  long status = 0;
  bool head_complete = false;  // the final reply's head has been read
};

// libcurl takes a returned count other than the one it passed as a failed write and aborts the
// transfer, so the full size goes back.
size_t on_body(char* data, size_t size, size_t count, void* user) {
  static_cast<Transfer*>(user)->body.append(data, size * count);
  return size * count;
}

size_t on_header(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t length = size * count;
  std::string_view line(data, length);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (t->head_complete) return length;  // trailers after the body are not kept
  if (line.starts_with("HTTP/")) {
    // A new head: an interim 1xx reply is followed by the final one.
    t->headers.clear();
    const auto space = line.find(' ');
    // In "HTTP/1.1 200 OK" the three characters after the first space give 200. A line without a
    // space gives 0.
    t->status = space == std::string_view::npos
                    ? 0
                    : std::strtol(std::string(line.substr(space + 1, 3)).c_str(), nullptr, 10);
    return length;
  }
  if (line.empty()) {
    // The blank line after a 100 leaves the head open, so the next status line can clear it and
    // start again; from 200 on the head is closed.
    if (t->status >= 200) t->head_complete = true;
    return length;
  }
  const auto colon = line.find(':');
  if (colon == std::string_view::npos) return length;
  std::string_view value = line.substr(colon + 1);
  while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
  while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
  t->headers.push_back(Header{std::string(line.substr(0, colon)), std::string(value)});
  return length;
}

std::string origin_of(const UrlParts& url) {
  return fmt::format("{}://{}:{}", url.scheme, url.host, url.port);
}

// The failures of exchange are all worded here, so the URL argument enters a message only after
// masked_url.
Failure failure(FailureKind kind, const std::string& url, std::string_view cause) {
  return Failure{
      kind, fmt::format("{} for url ({}): {}", failure_kind_text(kind), masked_url(url), cause)};
}

}  // namespace

Result<Response> Outcome::into_result() && {
  if (ok()) return std::move(std::get<0>(v_));
  return err(std::get<1>(v_).message);
}

struct Client::Impl {
  explicit Impl(ClientOptions opts)
      : options(opts), pool(opts.max_idle_per_host, opts.idle_timeout) {
    init_curl_once();
    share.reset(curl_share_init());
    if (share) {
      // libcurl does not lock a share by itself; without these callbacks, handles on different
      // threads would race on the DNS and TLS session data. They get `this`, so the Impl must not
      // move, which holding it by unique_ptr ensures.
      curl_share_setopt(share.get(), CURLSHOPT_LOCKFUNC, &Impl::lock);
      curl_share_setopt(share.get(), CURLSHOPT_UNLOCKFUNC, &Impl::unlock);
      curl_share_setopt(share.get(), CURLSHOPT_USERDATA, this);
      curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
      curl_share_setopt(share.get(), CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
    }
  }

  static void lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Impl*>(user)->locks[static_cast<size_t>(data) % kLocks].lock();
  }
  static void unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Impl*>(user)->locks[static_cast<size_t>(data) % kLocks].unlock();
  }

  // One request on the wire, without following a redirect.
  CURLcode perform(CURL* easy, const Hop& hop, const UrlParts& url, Clock::duration remaining,
                   Transfer& transfer, std::array<char, CURL_ERROR_SIZE>& error) {
    // The reset wipes the options of the handle's last request but keeps its live connection, so
    // each option needed must be set again below.
    curl_easy_reset(easy);
    error[0] = '\0';
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_URL, hop.url.c_str());
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, error.data());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &on_body);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &transfer);
    // Without this, a proxy's reply to CONNECT would reach on_header, and its 200 would complete
    // the head before the server's own headers arrive.
    curl_easy_setopt(easy, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS,
                     static_cast<long>(options.connect_timeout.count()));
    const auto remaining_ms =
        std::chrono::duration_cast<std::chrono::milliseconds>(remaining).count();
    // Zero means no limit to libcurl, so 400 microseconds left, which truncate to 0 ms, become 1
    // ms.
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS,
                     static_cast<long>(std::max<int64_t>(1, remaining_ms)));
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPALIVE, 1L);
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPIDLE, static_cast<long>(options.tcp_keepalive.count()));
    curl_easy_setopt(easy, CURLOPT_TCP_KEEPINTVL, static_cast<long>(options.tcp_keepalive.count()));
    curl_easy_setopt(easy, CURLOPT_MAXAGE_CONN, static_cast<long>(options.idle_timeout.count()));
    curl_easy_setopt(easy, CURLOPT_MAXCONNECTS, 1L);
    if (share) curl_easy_setopt(easy, CURLOPT_SHARE, share.get());
    curl_easy_setopt(easy, CURLOPT_SSLVERSION, CURL_SSLVERSION_TLSv1_2);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, &add_environment_trust);
    const ProxyChoice proxy = proxy_for_scheme(url.scheme, &process_env);
    // Both are set even when empty: an empty proxy turns proxying off, whereas leaving the option
    // unset would make libcurl read the environment itself.
    curl_easy_setopt(easy, CURLOPT_PROXY, proxy.proxy.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, proxy.no_proxy.c_str());

    // A POST or PUT without a body is sent with an explicit length of zero, while a DELETE without
    // one gets only its method word.
    const bool empty_body_needed = !hop.body && (hop.method == "POST" || hop.method == "PUT");
    if (hop.method == "HEAD") {
      curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    } else if (hop.method == "GET" && !hop.body) {
      curl_easy_setopt(easy, CURLOPT_HTTPGET, 1L);
    } else {
      curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, hop.method.c_str());
      if (hop.body || empty_body_needed) {
        // The pointer must not be null, or libcurl would ask the read callback for the data.
        // POSTFIELDS does not copy either, so the body in `hop` must outlive the transfer.
        static const char kNothing[] = "";
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, hop.body ? hop.body->data() : kNothing);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE,
                         static_cast<curl_off_t>(hop.body ? hop.body->size() : 0));
      }
    }

    curl_slist* list = nullptr;
    auto add = [&list](const std::string& line) {
      if (auto* grown = curl_slist_append(list, line.c_str())) list = grown;
    };
    for (const auto& h : hop.headers) {
      // "Name;" is how libcurl sends a header with an empty value.
      add(h.value.empty() ? h.name + ";" : h.name + ": " + h.value);
    }
    const bool sends_body = (hop.body || empty_body_needed) && hop.method != "HEAD";
    // A name with nothing after the colon removes a header libcurl would add: here the form
    // Content-Type that comes with POSTFIELDS, below the Expect that can hold a large body back
    // until a 100 reply.
    if (sends_body && !find_header(hop.headers, "Content-Type")) add("Content-Type:");
    add("Expect:");
    std::unique_ptr<curl_slist, ListDeleter> headers(list);
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers.get());

    const CURLcode code = curl_easy_perform(easy);
    // The handle outlives both the header list and the caller's error buffer, and libcurl keeps
    // bare pointers to them, so they are detached before it returns to the pool.
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, nullptr);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, nullptr);
    return code;
  }

  Outcome exchange(const Request& request) {
    const std::string target = normalize_url(request.url);
    auto first = check_url(target);
    if (!first.ok()) return failure(FailureKind::kBuilder, target, first.error());
    if (auto head = check_request_head(request); !head.ok()) {
      return failure(FailureKind::kBuilder, target, head.error());
    }
    const auto deadline = Clock::now() + request.timeout;
    Hop hop{request.method, target, request.headers, request.body};
    UrlParts url = std::move(first).value();
    for (int redirects = 0;; ++redirects) {
      const auto remaining = deadline - Clock::now();
      if (remaining <= Clock::duration::zero()) {
        return failure(FailureKind::kSend, hop.url, "operation timed out");
      }
      const std::string origin = origin_of(url);
      EasyHandle easy = pool.take(origin);
      if (!easy) return failure(FailureKind::kSend, hop.url, "out of memory");
      Transfer transfer;
      std::array<char, CURL_ERROR_SIZE> error{};
      const CURLcode code = perform(easy.get(), hop, url, remaining, transfer, error);
      if (code != CURLE_OK) {
        pool.give_back(std::move(easy), "");
        std::string cause = error[0] != '\0' ? std::string(error.data()) : curl_easy_strerror(code);
        if (code == CURLE_PEER_FAILED_VERIFICATION) {
          cause += fmt::format(" ({})", is_host_name_mismatch(cause.c_str())
                                            ? kHostNameMismatchHint
                                            : kUntrustedCertificateHint);
        }
        // A failure after the complete head counts as a body failure, for example a timeout
        // halfway through the body.
        return failure(transfer.head_complete ? FailureKind::kBody : FailureKind::kSend, hop.url,
                       cause);
      }
      long status = 0;
      curl_easy_getinfo(easy.get(), CURLINFO_RESPONSE_CODE, &status);
      // A redirect status without a Location is treated as an ordinary reply and goes back to the
      // caller.
      const bool redirect = is_redirect_status(status) && find_header(transfer.headers, "Location");
      std::string next;
      if (redirect) {
        char* location = nullptr;
        // libcurl resolves a relative Location against the current URL. The string belongs to the
        // handle, so it has to be used before give_back.
        curl_easy_getinfo(easy.get(), CURLINFO_REDIRECT_URL, &location);
        if (location != nullptr) next = normalize_url(location);
      }
      // Returned before the next round, so a redirect within the same origin can take this very
      // connection again.
      pool.give_back(std::move(easy), origin);
      if (!redirect) {
        return Response{status, std::move(transfer.headers), std::move(transfer.body), hop.url};
      }
      if (next.empty()) {
        return failure(FailureKind::kRedirect, hop.url, "the Location header is not a valid URL");
      }
      // With a limit of 10, `redirects` 0 to 9 go on, and a redirect in answer to the eleventh
      // request fails.
      if (redirects >= options.max_redirects) {
        return failure(FailureKind::kRedirect, hop.url, "too many redirects");
      }
      auto to = check_url(next);
      if (!to.ok()) return failure(FailureKind::kRedirect, hop.url, to.error());
      // next_hop is given the old and the new address side by side, so `url` is replaced only
      // afterwards.
      hop = next_hop(hop, url, status, std::move(next), to.value());
      url = std::move(to).value();
    }
  }

  static constexpr size_t kLocks = CURL_LOCK_DATA_LAST;
  ClientOptions options;
  // Declared before `share` and so destroyed after it, because cleaning up the handles and the
  // share still calls the lock callbacks.
  std::array<std::mutex, kLocks> locks;
  // Declared before the pool so that it is destroyed after it: a share still attached to pooled
  // handles cannot be cleaned up and would leak.
  std::unique_ptr<CURLSH, ShareDeleter> share;
  EasyPool pool;
};

Client::Client(ClientOptions options) : impl_(std::make_unique<Impl>(options)) {}
Client::~Client() = default;

Outcome Client::exchange(const Request& request) {
  return impl_->exchange(request);
}

size_t Client::idle_connections() const {
  return impl_->pool.idle_count();
}

}  // namespace zelvo::platform::http
