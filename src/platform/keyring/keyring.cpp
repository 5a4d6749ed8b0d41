/*
 * Stores, loads and deletes secrets through libsecret's blocking calls. Each operation first
 * builds an attribute table from the user name, and stops there if the name is refused. Loading
 * and deleting then count the matching items and stop when there are several, before any secret is
 * read or removed. Failures reported by libsecret pass through one function that picks between the
 * two storage texts.
 */
#include "platform/keyring/keyring.h"

#include <fmt/format.h>
#include <libsecret/secret.h>

#include <memory>
#include <string_view>

#include "base/utf8.h"

namespace zelvo::platform::keyring {

namespace {

// The name is not compared on lookup, so items saved under another schema with the same service
// and username match too. The object is static because callers receive a pointer to it.
const SecretSchema* schema() {
  static const SecretSchema kSchema = {"org.freedesktop.Secret.Generic",
                                       SECRET_SCHEMA_DONT_MATCH_NAME,
                                       {
                                           {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {"username", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                           {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                       },
                                       0,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr,
                                       nullptr};
  return &kSchema;
}

struct ErrorFree {
  void operator()(GError* e) const { g_error_free(e); }
};
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;

struct AttributesFree {
  void operator()(GHashTable* table) const { g_hash_table_unref(table); }
};
using AttributesPtr = std::unique_ptr<GHashTable, AttributesFree>;

struct ValueFree {
  void operator()(SecretValue* value) const { secret_value_unref(value); }
};
using ValuePtr = std::unique_ptr<SecretValue, ValueFree>;

// Failures that mean the keyring cannot be used at all (no session bus, no Secret Service on it,
// a locked collection) rather than the service failing one operation.
bool is_unreachable(const GError* error) {
  // Any code in this domain counts, whichever I/O step failed; the D-Bus domain below is sorted
  // code by code.
  if (error->domain == G_IO_ERROR) return true;
  if (error->domain == G_DBUS_ERROR) {
    switch (error->code) {
      case G_DBUS_ERROR_SERVICE_UNKNOWN:
      case G_DBUS_ERROR_NAME_HAS_NO_OWNER:
      case G_DBUS_ERROR_NO_SERVER:
      case G_DBUS_ERROR_NO_REPLY:
      case G_DBUS_ERROR_TIMEOUT:
      case G_DBUS_ERROR_TIMED_OUT:
      case G_DBUS_ERROR_DISCONNECTED:
      case G_DBUS_ERROR_ACCESS_DENIED:
      case G_DBUS_ERROR_AUTH_FAILED:
      case G_DBUS_ERROR_SPAWN_SERVICE_NOT_FOUND:
      case G_DBUS_ERROR_SPAWN_EXEC_FAILED:
      case G_DBUS_ERROR_SPAWN_FAILED:
        return true;
      // The service was reached and answered with some other error, so this is reported as a
      // failed operation.
      default:
        return false;
    }
  }
  return error->domain == SECRET_ERROR && error->code == SECRET_ERROR_IS_LOCKED;
}

// Takes ownership of `raw`, which must not be null. The message is copied into the formatted text
// before the GError is freed on return.
Unexpected<Error> keyring_error(GError* raw) {
  ErrorPtr error(raw);
  if (is_unreachable(error.get())) {
    return err(fmt::format("Couldn't access platform secure storage: {}", error->message));
  }
  return err(fmt::format("Platform secure storage failure: {}", error->message));
}

// D-Bus carries attributes as UTF-8 strings without NUL: a key that is not one would name a
// different entry (cut at the NUL) or be refused by the bus, so refuse it here.
Status check_attribute(const char* name, const std::string& value) {
  if (value.find('\0') != std::string::npos) {
    return err(fmt::format("Attribute {} is invalid: contains a NUL character", name));
  }
  if (!base::is_utf8(value)) {
    return err(fmt::format("Attribute {} is invalid: not valid UTF-8", name));
  }
  return {};
}

// The table has no destroy functions and borrows its keys and values: `user` must outlive it and
// stay unchanged, since the table points into its buffer.
Result<AttributesPtr> attributes(const std::string& user) {
  ZELVO_RETURN_IF_ERROR(check_attribute("username", user));
  AttributesPtr table(g_hash_table_new(g_str_hash, g_str_equal));
  g_hash_table_insert(table.get(), const_cast<char*>("service"), const_cast<char*>(kService));
  g_hash_table_insert(table.get(), const_cast<char*>("username"), const_cast<char*>(user.c_str()));
  return table;
}

// More than one item for the same service and user cannot be told apart: refuse to guess.
Status check_unique(const std::string& user, GHashTable* attrs) {
  GError* error = nullptr;
  // Without SECRET_SEARCH_ALL the search would stop at one match and duplicates would go
  // unnoticed. Secrets are not requested, since only the number of items matters.
  GList* items = secret_password_searchv_sync(schema(), attrs, SECRET_SEARCH_ALL, nullptr, &error);
  if (error != nullptr) return keyring_error(error);
  // No match gives a null list, whose length is 0, so a missing entry passes this check.
  guint count = g_list_length(items);
  g_list_free_full(items, g_object_unref);
  if (count > 1) {
    return err(fmt::format("Entry is matched by {} credentials: service {} user {}", count,
                           kService, user));
  }
  return {};
}

}  // namespace

// Matches are not counted first, unlike in load and remove: this call writes a value and has no
// existing one to choose.
Status store(const std::string& user, const std::string& secret) {
  ZELVO_ASSIGN_OR_RETURN(AttributesPtr attrs, attributes(user));
  // The label is for people browsing the keyring, as in "zelvo-desktop alice" for user alice;
  // lookups go by the attributes.
  std::string label = fmt::format("{} {}", kService, user);
  // Stored with its length, so a value holding a NUL character comes back whole.
  ValuePtr value(secret_value_new(secret.data(), static_cast<gssize>(secret.size()), "text/plain"));
  GError* error = nullptr;
  secret_password_storev_binary_sync(schema(), attrs.get(), SECRET_COLLECTION_DEFAULT,
                                     label.c_str(), value.get(), nullptr, &error);
  if (error != nullptr) return keyring_error(error);
  return {};
}

Result<std::optional<std::string>> load(const std::string& user) {
  ZELVO_ASSIGN_OR_RETURN(AttributesPtr attrs, attributes(user));
  ZELVO_RETURN_IF_ERROR(check_unique(user, attrs.get()));
  GError* error = nullptr;
  ValuePtr value(secret_password_lookupv_binary_sync(schema(), attrs.get(), nullptr, &error));
  // A null value means either a failure or no entry, so the error has to be examined first;
  // otherwise a locked keyring would look like a missing password.
  if (error != nullptr) return keyring_error(error);
  if (!value) return std::optional<std::string>{};
  gsize length = 0;
  const gchar* data = secret_value_get(value.get(), &length);
  // The bytes belong to `value`, so they are copied out, by length rather than up to the first
  // NUL.
  std::string text(data, length);
  if (!base::is_utf8(text)) return err("Data is not UTF-8 encoded");
  return std::optional<std::string>(std::move(text));
}

Status remove(const std::string& user) {
  ZELVO_ASSIGN_OR_RETURN(AttributesPtr attrs, attributes(user));
  // Clearing works on whatever matches the attributes, not on one chosen item, so duplicates must
  // be ruled out beforehand.
  ZELVO_RETURN_IF_ERROR(check_unique(user, attrs.get()));
  GError* error = nullptr;
  // The boolean result is ignored because it is also false when nothing matched, which counts as
  // success here; only `error` tells a failure.
  secret_password_clearv_sync(schema(), attrs.get(), nullptr, &error);
  if (error != nullptr) return keyring_error(error);
  return {};
}

}  // namespace zelvo::platform::keyring
