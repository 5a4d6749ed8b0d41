/*
 * Lets the page store, load and remove secrets by key in the keyring. Each handler reads its
 * arguments, makes one keyring call and passes on any error; no secret is kept here between
 * commands.
 */
#include "commands/credential_commands.h"

#include "platform/keyring/keyring.h"

namespace zelvo::commands {

namespace {

namespace keyring = platform::keyring;

// The keyring calls block on the session bus; the commands run as pool tasks.

Result<nlohmann::json> store_credential(app::CommandContext& context) {
  ZELVO_ASSIGN_OR_RETURN(std::string key, context.args.text("key"));
  ZELVO_ASSIGN_OR_RETURN(std::string value, context.args.text("value"));
  ZELVO_RETURN_IF_ERROR(keyring::store(key, value));
  return nlohmann::json(true);
}

Result<nlohmann::json> get_credential(app::CommandContext& context) {
  ZELVO_ASSIGN_OR_RETURN(std::string key, context.args.text("key"));
  ZELVO_ASSIGN_OR_RETURN(std::optional<std::string> value, keyring::load(key));
  // No stored value is answered with "", so the page cannot tell it from a stored empty string; a
  // keyring failure is still an error.
  return nlohmann::json(value.value_or(""));
}

Result<nlohmann::json> delete_credential(app::CommandContext& context) {
  ZELVO_ASSIGN_OR_RETURN(std::string key, context.args.text("key"));
  ZELVO_RETURN_IF_ERROR(keyring::remove(key));
  return nlohmann::json(true);
}

}  // namespace

// kAsync matters here: the calls wait on the session bus and would otherwise hold up the
// dispatcher's caller.
void register_credential_commands(app::CommandTable& table) {
  table.add("store_credential", app::Mode::kAsync, store_credential);
  table.add("get_credential", app::Mode::kAsync, get_credential);
  table.add("delete_credential", app::Mode::kAsync, delete_credential);
}

}  // namespace zelvo::commands
