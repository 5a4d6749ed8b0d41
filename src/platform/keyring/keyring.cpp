#include "platform/keyring/keyring.h"

#include <fmt/format.h>
#include <libsecret/secret.h>

#include <memory>

namespace zelvo::platform::keyring {

namespace {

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

// A bus that cannot be reached at all is a different failure from the service refusing an
// operation; the page shows the two differently.
Error keyring_error(GError* raw) {
  ErrorPtr error(raw);
  if (error->domain == G_IO_ERROR || error->domain == G_DBUS_ERROR) {
    return err(fmt::format("Couldn't access platform secure storage: {}", error->message));
  }
  return err(fmt::format("Platform secure storage failure: {}", error->message));
}

GHashTable* attributes(const std::string& user) {
  GHashTable* table = g_hash_table_new(g_str_hash, g_str_equal);
  g_hash_table_insert(table, const_cast<char*>("service"), const_cast<char*>(kService));
  g_hash_table_insert(table, const_cast<char*>("username"), const_cast<char*>(user.c_str()));
  return table;
}

// More than one item for the same service and user cannot be told apart: refuse to guess.
Status check_unique(const std::string& user) {
  GError* error = nullptr;
  GHashTable* attrs = attributes(user);
  GList* items = secret_password_searchv_sync(schema(), attrs, SECRET_SEARCH_ALL, nullptr, &error);
  g_hash_table_unref(attrs);
  if (error != nullptr) return keyring_error(error);
  guint count = g_list_length(items);
  g_list_free_full(items, g_object_unref);
  if (count > 1) {
    return err(fmt::format("Entry is matched by {} credentials: service {} user {}", count,
                           kService, user));
  }
  return {};
}

}  // namespace

Status store(const std::string& user, const std::string& secret) {
  GError* error = nullptr;
  std::string label = fmt::format("{} {}", kService, user);
  GHashTable* attrs = attributes(user);
  secret_password_storev_sync(schema(), attrs, SECRET_COLLECTION_DEFAULT, label.c_str(),
                              secret.c_str(), nullptr, &error);
  g_hash_table_unref(attrs);
  if (error != nullptr) return keyring_error(error);
  return {};
}

Result<std::optional<std::string>> load(const std::string& user) {
  ZELVO_RETURN_IF_ERROR(check_unique(user));
  GError* error = nullptr;
  GHashTable* attrs = attributes(user);
  gchar* secret = secret_password_lookupv_sync(schema(), attrs, nullptr, &error);
  g_hash_table_unref(attrs);
  if (error != nullptr) return keyring_error(error);
  if (secret == nullptr) return std::optional<std::string>{};
  std::string value(secret);
  secret_password_free(secret);
  if (!g_utf8_validate(value.data(), static_cast<gssize>(value.size()), nullptr)) {
    return err("Data is not UTF-8 encoded");
  }
  return std::optional<std::string>(std::move(value));
}

Status remove(const std::string& user) {
  ZELVO_RETURN_IF_ERROR(check_unique(user));
  GError* error = nullptr;
  GHashTable* attrs = attributes(user);
  secret_password_clearv_sync(schema(), attrs, nullptr, &error);
  g_hash_table_unref(attrs);
  if (error != nullptr) return keyring_error(error);
  return {};
}

}  // namespace zelvo::platform::keyring
