// The OAuth data that one account's CalDAV and CardDAV requests share, and its refresh: an access
// token that expires within 60 s is refreshed before a request, the new token replaces the old one
// here and is written to the accounts database, and concurrent requests that find it due wait for
// one refresh instead of each starting their own.
#pragma once

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/expected.h"
#include "oauth/tokens.h"
#include "records/account_config.h"

namespace zelvo::dav {

struct DavTokenValues {
  std::optional<uint64_t> expires_at;  // Unix seconds
  std::optional<std::string> access_token;
  std::optional<std::string> refresh_token;
  std::optional<std::string> client_id;
  std::optional<std::string> client_secret;
  std::optional<std::string> token_url;

  static DavTokenValues from_config(const records::AccountConfig& config);
  bool operator==(const DavTokenValues&) const = default;
};

// How long before its expiry a token is refreshed.
inline constexpr uint64_t kTokenRefreshMargin = 60;

// Whether the values can be refreshed (refresh token, token URL, client id and expiry present)
// and are due at `now`.
bool token_due(const DavTokenValues& values, uint64_t now);

// The refresh-token grant (refresh_access_token in production).
using TokenRefresher = std::function<Result<oauth::OAuthTokens>(
    const std::string& token_url, const std::string& client_id,
    const std::optional<std::string>& client_secret, const std::string& refresh_token)>;

// Stores refreshed tokens for the account (the accounts database in production); failures are
// the persister's own business.
using TokenPersister =
    std::function<void(const std::string& account_id, const oauth::OAuthTokens& tokens)>;

class DavTokenState {
 public:
  explicit DavTokenState(DavTokenValues values) : values_(std::move(values)) {}
  DavTokenState(const DavTokenState&) = delete;
  DavTokenState& operator=(const DavTokenState&) = delete;

  DavTokenValues values() const;

  // Refreshes the token when it is due: the refresher's error becomes "token refresh: {}" and
  // changes nothing. A caller that finds another refresh running waits for it and takes its
  // outcome. The persister runs after the values are replaced, before this returns.
  Status ensure_fresh(const std::string& account_id, const dav::TokenRefresher& refresh,
                      const TokenPersister& persist);

  // The current values when a refresh happened since the last call, once.
  std::optional<DavTokenValues> take_refreshed();

 private:
  mutable std::mutex mutex_;  // guards the fields below; never held across a network request
  DavTokenValues values_;
  bool refreshed_ = false;
  uint64_t attempts_ = 0;
  std::optional<std::string> last_error_;

  std::mutex refresh_mutex_;  // one refresh at a time
};

}  // namespace zelvo::dav
