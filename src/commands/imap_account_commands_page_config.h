// An account's settings as the page sends them to imap_add_account and imap_update_account: a
// JSON object with the AccountConfig field names, read key by key. Reading never fails: a key that
// is missing or holds a value of another kind falls back to its default.
#pragma once

#include <nlohmann/json.hpp>

#include <string>

#include "records/account_config.h"

namespace zelvo::commands {

// `config` need not be an object: anything else counts as an object without keys.
// - id: `id` (the key "id" of the page is not read); account_type: always standard;
// - name, email, username, password: the string, else empty;
// - imap_host, smtp_host, smime_p12_path, smime_p12_password: the string (also empty), else none;
// - caldav_url, carddav_url and the OAuth texts: a non-empty string, else none;
// - imap_port, smtp_port: an integer from 0 to 65535, else none (the backend's default port);
// - oauth2_token_expires_at: an integer of 0 or more, else none;
// - imap_tls, smtp_tls: always true; vexmo_url: always none.
records::AccountConfig account_config_from_page(const nlohmann::json& config, std::string id);

}  // namespace zelvo::commands
