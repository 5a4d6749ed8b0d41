/*
 * Stores account settings in a SQLite table and their secrets in the keyring, one entry per
 * account and field. save_account_config offers the secrets to the keyring first and then writes
 * the row, leaving in it those the keyring refused; a load reads the row and fills the gaps from
 * the keyring. A non-empty secret in a row therefore wins over the keyring's. Deleting an account
 * takes the row first and the secrets after. Callers pass in the database, which open_accounts_db
 * opens with its table in place.
 */
#include "core/accounts_db.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <vector>

#include "core/app_log.h"
#include "core/data_dir.h"
#include "platform/keyring/keyring.h"

namespace zelvo::core {

namespace {

using records::AccountConfig;
using SecretField = std::optional<std::string> AccountConfig::*;

constexpr const char* kCreateTable =
    "CREATE TABLE IF NOT EXISTS accounts (\n"
    "                id TEXT PRIMARY KEY,\n"
    "                config_json TEXT NOT NULL\n"
    "            );";

// Pairs a keyring field name with the config member it belongs to, so that the loops below treat
// the optional secrets alike. The password is not optional and is handled apart.
struct OptionalSecret {
  const char* name;
  SecretField field;
};

// delete_account_secrets spells out these names again, so a new secret has to be added there too.
// Changing a name would cut off entries already stored under it.
constexpr std::array<OptionalSecret, 4> kOptionalSecrets{{
    {"oauth2_token", &AccountConfig::oauth2_token},
    {"oauth2_refresh_token", &AccountConfig::oauth2_refresh_token},
    {"oauth2_client_secret", &AccountConfig::oauth2_client_secret},
    {"smime_p12_password", &AccountConfig::smime_p12_password},
}};

// Account "7" and field "password" give "zelvo-account:7:password".
std::string entry_name(const std::string& account_id, const char* field) {
  return fmt::format("zelvo-account:{}:{}", account_id, field);
}

// An empty value counts as stored without touching the keyring, so an existing entry stays as it
// is.
Status store_secret(const std::string& account_id, const char* field, const std::string& value) {
  if (value.empty()) return {};
  Status stored = platform::keyring::store(entry_name(account_id, field), value);
  if (!stored) {
    app_log("BRIDGE", fmt::format("keyring: could not store {} of account {}: {}", field,
                                  account_id, stored.error()));
  }
  return stored;
}

// An entry that does not exist and one that cannot be read both give nullopt; only the second is
// logged.
std::optional<std::string> secret_from_keyring(const std::string& account_id, const char* field) {
  auto loaded = platform::keyring::load(entry_name(account_id, field));
  if (!loaded) {
    app_log("BRIDGE", fmt::format("keyring: could not read {} of account {}: {}", field, account_id,
                                  loaded.error()));
    return std::nullopt;
  }
  return *loaded;
}

}  // namespace

std::optional<platform::sqlite::Database> open_accounts_db() {
  std::error_code ec;
  const std::filesystem::path dir = imap_cache_dir();
  std::filesystem::create_directories(dir, ec);
  if (ec) return std::nullopt;
  ::chmod(dir.c_str(), 0700);
  const std::filesystem::path file = dir / "accounts.db";
  auto db = platform::sqlite::Database::open(file.string());
  if (!db) return std::nullopt;
  // Its journal takes the file's mode. A row may hold a secret no keyring took.
  ::chmod(file.c_str(), 0600);
  // A database whose table cannot be made (a file that is no database, a full disk) is not open.
  if (auto made = db->exec(kCreateTable); !made) {
    app_log(log_category::bridge, fmt::format("accounts.db: {}", made.error()));
    return std::nullopt;
  }
  return std::move(db).value();
}

Status store_account_secrets(const AccountConfig& config) {
  Status first_failure;
  // A failure does not keep the remaining secrets from being stored; the first error is the one
  // returned.
  auto keep_first = [&first_failure](Status s) {
    if (!s && first_failure) first_failure = std::move(s);
  };
  keep_first(store_secret(config.id, "password", config.password));
  for (const auto& secret : kOptionalSecrets) {
    const auto& value = config.*secret.field;
    if (value) keep_first(store_secret(config.id, secret.name, *value));
  }
  return first_failure;
}

namespace {

// The row as written: `row` is the record whose secret fields are already what the row keeps.
Status write_row(platform::sqlite::Database& db, const AccountConfig& row) {
  auto stmt = db.prepare("INSERT OR REPLACE INTO accounts (id, config_json) VALUES (?1, ?2)");
  if (!stmt) return std::move(stmt).take_error();
  Status written = stmt->bind(1, row.id).bind(2, records::account_config_to_json(row)).run();
  if (!written) {
    app_log("BRIDGE",
            fmt::format("accounts.db: could not save account {}: {}", row.id, written.error()));
  }
  return written;
}

}  // namespace

// The secret fields are blanked whether or not the keyring holds them, so they have to be stored
// beforehand, as store_account_secrets does.
Status write_account_row(platform::sqlite::Database& db, const AccountConfig& config) {
  AccountConfig blanked = config;
  blanked.password.clear();
  for (const auto& secret : kOptionalSecrets) blanked.*secret.field = std::nullopt;
  return write_row(db, blanked);
}

Status save_account_config(platform::sqlite::Database& db, const AccountConfig& config) {
  AccountConfig row = config;
  // A secret leaves the row once the keyring has taken it. If the keyring refuses the password but
  // takes the tokens, the row keeps the password alone, and the save can still succeed.
  if (store_secret(config.id, "password", config.password)) row.password.clear();
  for (const auto& secret : kOptionalSecrets) {
    const auto& value = config.*secret.field;
    if (!value || store_secret(config.id, secret.name, *value)) row.*secret.field = std::nullopt;
  }
  return write_row(db, row);
}

Status replace_account_config(platform::sqlite::Database& db, const AccountConfig& config) {
  // What the keyring holds now under each entry the save will write (none: no entry). An entry
  // that cannot be read is not written either: the keyring is out of reach.
  struct Prior {
    const char* field;
    std::optional<std::string> value;
  };
  std::vector<Prior> prior;
  auto note = [&](const char* field, const std::string& value) {
    if (value.empty()) return;
    if (auto loaded = platform::keyring::load(entry_name(config.id, field))) {
      prior.push_back({field, *loaded});
    }
  };
  note("password", config.password);
  for (const auto& secret : kOptionalSecrets) {
    if (const auto& value = config.*secret.field) note(secret.name, *value);
  }
  Status saved = save_account_config(db, config);
  if (saved) return saved;
  // The row was not replaced, but the keyring may already hold the new secrets; putting the old
  // ones back makes the two match again. An entry that did not exist before is removed. A failure
  // here is logged, and the caller still gets the save's own error.
  for (const Prior& p : prior) {
    const std::string entry = entry_name(config.id, p.field);
    Status put_back =
        p.value ? platform::keyring::store(entry, *p.value) : platform::keyring::remove(entry);
    if (!put_back) {
      app_log("BRIDGE", fmt::format("keyring: could not put back {} of account {}: {}", p.field,
                                    config.id, put_back.error()));
    }
  }
  return saved;
}

void fill_secrets_from_keyring(AccountConfig& config) {
  if (config.password.empty()) {
    if (auto value = secret_from_keyring(config.id, "password")) config.password = *value;
  }
  for (const auto& secret : kOptionalSecrets) {
    auto& value = config.*secret.field;
    // A value still in the row can be one the keyring refused, so an older keyring entry must not
    // replace it.
    if (value && !value->empty()) continue;
    if (auto stored = secret_from_keyring(config.id, secret.name)) value = *stored;
  }
}

// False also covers a failed query, so it does not prove that the account is absent.
bool has_account_row(platform::sqlite::Database& db, const std::string& account_id) {
  auto stmt = db.prepare("SELECT 1 FROM accounts WHERE id = ?1");
  if (!stmt) return false;
  stmt->bind(1, account_id);
  auto row = stmt->step();
  return row.ok() && *row;
}

Status delete_account(platform::sqlite::Database& db, const std::string& account_id) {
  auto stmt = db.prepare("DELETE FROM accounts WHERE id = ?1");
  if (!stmt) return std::move(stmt).take_error();
  // If the row cannot be deleted, the secrets stay and the account remains usable. If the keyring
  // fails afterwards, the error is returned although the row is already gone.
  ZELVO_RETURN_IF_ERROR(stmt->bind(1, account_id).run());
  return delete_account_secrets(account_id);
}

Status delete_account_secrets(const std::string& account_id) {
  Status result;
  for (const char* field : {"password", "oauth2_token", "oauth2_refresh_token",
                            "oauth2_client_secret", "smime_p12_password"}) {
    // Removal goes on after a failure, so one stuck entry does not leave the others behind.
    Status removed = platform::keyring::remove(entry_name(account_id, field));
    if (!removed && result) result = removed;
  }
  return result;
}

Result<AccountConfig> load_account_config(platform::sqlite::Database& db,
                                          const std::string& account_id) {
  ZELVO_ASSIGN_OR_RETURN(auto stmt, db.prepare("SELECT config_json FROM accounts WHERE id = ?1"));
  stmt.bind(1, account_id);
  ZELVO_ASSIGN_OR_RETURN(bool row, stmt.step());
  if (!row) return err(fmt::format("account {} is not saved", account_id));
  ZELVO_ASSIGN_OR_RETURN(AccountConfig config,
                         records::account_config_from_json(stmt.column_text(0)));
  fill_secrets_from_keyring(config);
  return config;
}

}  // namespace zelvo::core
