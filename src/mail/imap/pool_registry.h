// The process-wide map from pool key to session pool. Every adapter of one account finds the
// same pool by the account id; a pool keeps the parameters it was created with, so a changed
// account replaces its pool and a removed account closes it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "mail/imap/conn_params.h"
#include "mail/imap/pool.h"

namespace zelvo::mail {

// The pool of `key`, created with `params` (and its keep-alive started) when there is none; an
// existing pool is answered as it is and `params` are dropped.
std::shared_ptr<ImapPool> pool_for_key(const std::string& key, const ImapConnParams& params);

// Closes the pool of `key`, if any, and puts a new one with `params` in its place: for an account
// whose settings changed, so that its next sessions use them.
std::shared_ptr<ImapPool> replace_pool(const std::string& key, const ImapConnParams& params);

// Closes and forgets the pool of `key`, if any: for a removed account. Its sessions are closed,
// those in use as soon as their holders let go.
void close_pool(const std::string& key);

// "zqk-direct:{host}:{port}:{user}", the key of the one-shot append's pools.
std::string direct_pool_key(std::string_view host, uint16_t port, std::string_view username);

}  // namespace zelvo::mail
