/*
 * Decides when an access token is due and lets one caller at a time refresh it. `refresh_mutex_`
 * is taken first and held through the refresh and the persister, while `mutex_` is taken only
 * briefly around the fields, so readers do not wait for the network.
 */
#include "dav/token_state.h"

#include <fmt/format.h>

namespace zelvo::dav {

DavTokenValues DavTokenValues::from_config(const records::AccountConfig& config) {
  return DavTokenValues{config.oauth2_token_expires_at, config.oauth2_token,
                        config.oauth2_refresh_token,    config.oauth2_client_id,
                        config.oauth2_client_secret,    config.oauth2_token_url};
}

bool token_due(const DavTokenValues& values, uint64_t now) {
  if (!values.refresh_token || !values.token_url || !values.client_id || !values.expires_at) {
    return false;
  }
  // With an expiry of 1000, the token is due from 940 on. Adding to `now` avoids the unsigned wrap
  // that subtracting from a small expiry would cause.
  return now + kTokenRefreshMargin >= *values.expires_at;
}

DavTokenValues DavTokenState::values() const {
  std::lock_guard lock(mutex_);
  return values_;
}

Status DavTokenState::ensure_fresh(const std::string& account_id,
                                   const dav::TokenRefresher& refresh,
                                   const TokenPersister& persist) {
  uint64_t attempts_seen = 0;
  {
    std::lock_guard lock(mutex_);
    if (!token_due(values_, oauth::unix_now_seconds())) return {};
    attempts_seen = attempts_;
  }
  std::lock_guard refreshing(refresh_mutex_);
  DavTokenValues current;
  {
    std::lock_guard lock(mutex_);
    // A changed count means that a refresh ended while this caller waited; its failure is shared
    // instead of asking again.
    if (attempts_ != attempts_seen && last_error_) return err(*last_error_);
    if (!token_due(values_, oauth::unix_now_seconds())) return {};
    current = values_;
  }
  auto tokens = refresh(*current.token_url, *current.client_id, current.client_secret,
                        *current.refresh_token);
  {
    std::lock_guard lock(mutex_);
    ++attempts_;
    if (!tokens) {
      last_error_ = fmt::format("token refresh: {}", tokens.error());
      return err(*last_error_);
    }
    last_error_.reset();
    values_.access_token = tokens->access_token;
    if (tokens->refresh_token) values_.refresh_token = tokens->refresh_token;
    values_.expires_at = tokens->expires_at;
    refreshed_ = true;
  }
  // Runs under `refresh_mutex_`, so a persister must not call ensure_fresh on this object.
  if (persist) persist(account_id, *tokens);
  return {};
}

std::optional<DavTokenValues> DavTokenState::take_refreshed() {
  std::lock_guard lock(mutex_);
  if (!refreshed_) return std::nullopt;
  refreshed_ = false;
  return values_;
}

}  // namespace zelvo::dav
